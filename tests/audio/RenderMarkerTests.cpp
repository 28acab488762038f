#include <gtest/gtest.h>

#include "audio/EngineProcessorBase.h"
#include "audio/FXChainProcessor.h"
#include "audio/RenderMarker.h"
#include "model/IDs.h"

namespace
{
/** Stands for a hosted plug-in: notes, in its process call, which plug-in the render marked. */
class NotingPlugin : public EngineProcessorBase
{
public:
    NotingPlugin() : EngineProcessorBase (stereoInOut()) {}

    const juce::String getName() const override { return "Noting"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        // Copied rather than kept as a pointer, since inside() is null again once the call has
        // returned. With nothing marked, seen stays as it was.
        if (const auto* label = RenderMarker::inside())
            seen = *label;
        ++calls;
    }

    RenderMarker::Label seen;
    int calls = 0;
};
} // namespace

TEST (RenderMarker, TheRenderMarksTheSlotOfEachPluginWhileItIsInsideIt)
{
    // A space's chain and an object's, as the document holds them.
    juce::ValueTree space (IDs::space), object (IDs::spaceObject);
    space.setProperty (IDs::name, "Hall", nullptr);
    object.setProperty (IDs::uuid, "object-1", nullptr).setProperty (IDs::name, "Drums", nullptr);

    struct Case
    {
        juce::ValueTree owner;
        const char* pluginName; // of the node; empty: the plug-in's own
        const char *ownerUuid, *ownerName, *shownName;
    };
    const Case cases[] = {
        { object, "Echo Box", "object-1", "Drums", "Echo Box" },
        { space, "", "", "Hall", "Noting" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shownName);
        juce::ValueTree fx (IDs::fxChain), effect (IDs::effect);
        const auto uuid = juce::Uuid().toString();
        effect.setProperty (IDs::fxSlotUuid, uuid, nullptr).setProperty (IDs::effectType, 100, nullptr);
        if (juce::String (c.pluginName).isNotEmpty())
            effect.setProperty (IDs::pluginName, c.pluginName, nullptr);
        fx.appendChild (effect, nullptr);
        // ValueTree handles share their data, so adding the chain to c.owner itself would change
        // the tree that cases refers to.
        auto owner = c.owner.createCopy();
        owner.appendChild (fx, nullptr);

        FXChainProcessor chain;
        chain.prepareToPlay (48000.0, 64);
        auto plugin = std::make_unique<NotingPlugin>();
        // Taken before the move, which leaves plugin empty.
        auto* noting = plugin.get();
        ASSERT_TRUE (chain.addPluginEffect (std::move (plugin), uuid, effect));
        // With a built-in effect behind the plug-in, the check that the mark is cleared also
        // covers processing that goes on after it.
        ASSERT_TRUE (chain.addEffect (FXType::Delay, juce::Uuid().toString()));

        juce::AudioBuffer<float> buffer (2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);

        ASSERT_EQ (noting->calls, 1);
        EXPECT_STREQ (noting->seen.slotUuid, uuid.toRawUTF8());
        EXPECT_STREQ (noting->seen.ownerUuid, c.ownerUuid);
        EXPECT_STREQ (noting->seen.pluginName, c.shownName);
        EXPECT_STREQ (noting->seen.ownerName, c.ownerName);
        EXPECT_EQ (RenderMarker::inside(), nullptr) << "cleared once the plug-in has returned";
    }
}

TEST (RenderMarker, APluginSwitchedOffIsNotWarmedUpUntilItIsSwitchedOn)
{
    juce::ValueTree object (IDs::spaceObject), fx (IDs::fxChain), effect (IDs::effect);
    const auto uuid = juce::Uuid().toString();
    effect.setProperty (IDs::fxSlotUuid, uuid, nullptr).setProperty (IDs::enabled, false, nullptr).setProperty (IDs::pluginName, "Faulty", nullptr);
    fx.appendChild (effect, nullptr);
    object.appendChild (fx, nullptr);

    FXChainProcessor chain;
    auto plugin = std::make_unique<NotingPlugin>();
    auto* noting = plugin.get();
    ASSERT_TRUE (chain.addPluginEffect (std::move (plugin), uuid, effect));
    // The chain is told separately: the property set on the node above came before the plug-in was
    // added.
    chain.setEffectEnabled (uuid, false);
    chain.prepareToPlay (48000.0, 64);

    // Off, perhaps because it brought the application down: not run.
    chain.warmUpPlugin (0);
    EXPECT_EQ (noting->calls, 0);

    // Only the node changes here and setEffectEnabled is not called again, so the warm-up has to
    // follow the node given to addPluginEffect.
    effect.setProperty (IDs::enabled, true, nullptr);
    chain.warmUpPlugin (0);
    EXPECT_EQ (noting->calls, 1);
    EXPECT_STREQ (noting->seen.pluginName, "Faulty") << "marked on the message thread too";
    chain.warmUpPlugin (0);
    EXPECT_EQ (noting->calls, 1) << "once per prepare";
    // Preparing again allows one more warm-up, which takes the count from 1 to 2.
    chain.prepareToPlay (48000.0, 64);
    chain.warmUpPlugin (0);
    EXPECT_EQ (noting->calls, 2);
}
