/*
 * Turns one object's document node into a plain ObjectMirror value, so that its user needs no tree
 * lookups. ObjectMirror::read takes the object's own values first, then the path points, the axis
 * bindings and the effect chain, with readEffectSlot building each slot. Most numbers pass through
 * readBounded, which clamps by property key; effect values go through readFloat as they stand. The
 * two find methods search the finished mirror.
 */
#include "audio/ObjectMirror.h"

#include "audio/Modulation.h"
#include "model/IDs.h"
#include "model/ParameterRanges.h"
#include "model/SpaceObject.h"

int EffectSlotMirror::findExposed (int paramIndex) const noexcept
{
    // Returns a position, not the parameter number: with paramIndex values 7 and 3 stored in that
    // order, findExposed (3) gives 1.
    for (size_t i = 0; i < exposedParams.size(); ++i)
        if (exposedParams[i].paramIndex == paramIndex)
            return (int) i;

    return -1;
}

int ObjectMirror::findSlot (const juce::String& fxSlotUuid) const noexcept
{
    // With duplicate ids the first slot in chain order wins.
    for (size_t i = 0; i < effectSlots.size(); ++i)
        if (effectSlots[i].fxSlotUuid == fxSlotUuid)
            return (int) i;

    return -1;
}

namespace
{
float readFloat (const juce::ValueTree& node, const juce::Identifier& key, float fallback = 0.0f)
{
    return (float) static_cast<double> (node.getProperty (key, fallback));
}

/** An object value as the render may use it: within what the controls allow. */
float readBounded (const juce::ValueTree& node, const juce::Identifier& key, float fallback = 0.0f)
{
    return (float) ParameterRanges::clamp (key, static_cast<double> (node.getProperty (key, fallback)));
}

EffectSlotMirror readEffectSlot (const juce::ValueTree& effectNode)
{
    EffectSlotMirror slot;
    slot.fxSlotUuid = effectNode[IDs::fxSlotUuid].toString();
    slot.effectType = (int) effectNode[IDs::effectType];

    for (int k = 0; k < EffectSlotMirror::numBuiltInParams; ++k)
    {
        // Dereferenced unchecked, so the registry must have an entry for every k below
        // numBuiltInParams.
        const auto& info = *ParameterRegistry::effectParam (k);
        // Kept apart from the value, since a stored value equal to info.absent would otherwise
        // look like a missing one.
        slot.present[(size_t) k] = effectNode.hasProperty (info.getKey());
        slot.values[(size_t) k] = readFloat (effectNode, info.getKey(), (float) info.absent);
        slot.gravityModes[(size_t) k] = SpaceObject::gravityModeOf (effectNode[modulation::fxGravRecvForIndex (k)]);
    }

    // A node without this child gives an invalid tree, which iterates as empty, so the list stays
    // empty.
    for (const auto& param : effectNode.getChildWithName (IDs::exposedParams))
    {
        if (! param.hasType (IDs::exposedParam))
            continue;

        ExposedParamMirror p;
        p.paramIndex = (int) param[IDs::paramIndex];
        p.paramValue = readFloat (param, IDs::paramValue);
        p.paramMin = readFloat (param, IDs::paramMin);
        p.paramMax = readFloat (param, IDs::paramMax);
        p.gravRecvMode = SpaceObject::gravityModeOf (param[IDs::gravRecvMode]);
        slot.exposedParams.push_back (p);
    }

    return slot;
}
} // namespace

ObjectMirror ObjectMirror::read (const juce::ValueTree& node)
{
    ObjectMirror m;
    m.gain = readBounded (node, IDs::gain);
    m.muted = (bool) node.getProperty (IDs::muted, false);
    m.soloed = (bool) node.getProperty (IDs::soloed, false);

    // A missing property reads as 0 before clamping, so only the present flag tells it from a
    // stored 0.
    for (const auto& info : ParameterRegistry::all())
        if (info.engine == EngineUse::source)
            m.sourceBaseValues[sourceIndex (info.slot)] = { info.clamp ((double) node[info.getKey()]), node.hasProperty (info.getKey()) };

    m.linkedPathUUID = node[IDs::linkedPathUUID].toString();
    m.pathSpeed = readBounded (node, IDs::pathSpeed, 1.0f);
    m.pathDirection = (int) node[IDs::pathDirection];
    m.pathLooping = (bool) node.getProperty (IDs::pathLooping, false);

    // The mirror does no sorting itself: the ascending order of pathPoints rests on this call.
    for (const auto& point : SpaceObject::getPathPointsInOrder (node))
        m.pathPoints.push_back ({ (int) point[IDs::pathPointIndex], readBounded (point, IDs::posX),
                                  readBounded (point, IDs::posY), readBounded (point, IDs::posZ) });

    for (const auto& child : node)
    {
        if (child.hasType (IDs::axisBinding))
        {
            const auto param = child[IDs::bindParam].toString();
            // Only names with a colon, such as "a:b", are effect bindings; one like "b" is left
            // out.
            if (param.containsChar (':'))
                m.fxAxisBindings.push_back ({ param, (int) child[IDs::bindAxis] });
        }
    }

    for (const auto& effect : node.getChildWithName (IDs::fxChain))
        if (effect.hasType (IDs::effect))
            m.effectSlots.push_back (readEffectSlot (effect));

    return m;
}
