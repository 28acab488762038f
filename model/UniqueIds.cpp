#include "model/UniqueIds.h"

#include "model/IDs.h"

#include <map>
#include <set>

namespace
{
juce::String freshId (const std::set<juce::String>& taken)
{
    for (;;)
        if (auto id = juce::Uuid().toString(); taken.count (id) == 0)
            return id;
}

/** A later slot of the owner's chain with an id an earlier slot holds (or without one, as an
    earlier one) gets a fresh id. */
void renewDuplicateSlots (const juce::ValueTree& owner)
{
    std::set<juce::String> held;
    for (auto effect : owner.getChildWithName (IDs::fxChain))
    {
        if (! effect.hasType (IDs::effect))
            continue;

        if (const auto id = effect[IDs::fxSlotUuid].toString(); ! held.insert (id).second)
        {
            const auto fresh = freshId (held);
            effect.setProperty (IDs::fxSlotUuid, fresh, nullptr);
            held.insert (fresh);
        }
    }
}
} // namespace

void UniqueIds::renewDuplicates (juce::ValueTree composition)
{
    std::set<juce::String> taken; // by an object met earlier, in any space

    for (auto space : composition.getChildWithName (IDs::spaces))
    {
        if (! space.hasType (IDs::space))
            continue;

        auto objects = space.getChildWithName (IDs::objects);
        std::set<juce::String> inSpace;
        std::map<juce::String, juce::String> moved; // the space's first holder of an id taken before it

        for (auto object : objects)
        {
            if (! object.hasType (IDs::spaceObject))
                continue;

            const auto id = object[IDs::uuid].toString();
            const bool firstInSpace = inSpace.insert (id).second;

            if (taken.count (id) > 0)
            {
                const auto fresh = freshId (taken);
                object.setProperty (IDs::uuid, fresh, nullptr);
                taken.insert (fresh);
                if (firstInSpace)
                    moved[id] = fresh;
            }
            else
            {
                taken.insert (id);
            }

            renewDuplicateSlots (object);
        }

        // A link names an object of its own space: it follows the holder it named there.
        for (auto object : objects)
            if (const auto link = moved.find (object[IDs::linkedPathUUID].toString()); link != moved.end() && link->first.isNotEmpty())
                object.setProperty (IDs::linkedPathUUID, link->second, nullptr);

        renewDuplicateSlots (space);
    }
}
