/*
 * Builds effect chains from document nodes with a real gain plug-in and judges them by the samples
 * they put out. The fixture finds the plug-in, lists it as known and keeps one saved state, half
 * gain and inverted, which the tests put into their nodes. A constant input makes each setting
 * readable from a single sample: the size shows the gain and the sign shows the inversion. One
 * test covers loading and editing an exposed value, the other a rebuild after the order has
 * changed.
 */
#include <gtest/gtest.h>

#include "audio/FXChainSync.h"
#include "audio/PluginManager.h"
#include "model/IDs.h"
#include "support/PluginFixtures.h"

namespace
{
// Gives the first parameter whose name matches exactly, or -1 when none does; SetUp checks for
// that before it uses the index.
int findParameterIndex (juce::AudioProcessor& processor, const juce::String& name)
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName (64) == name)
            return i;
    return -1;
}

/** The chain's output for a constant 0.4 on both channels (channel 0, mid-block). */
float outputFor04 (FXChainProcessor& chain)
{
    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.4f, 512);
    juce::MidiBuffer midi;
    // The block is processed in place, so the buffer read below holds the output. Each call also
    // moves the chain on by 512 samples.
    chain.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 256), buffer.getSample (1, 256));
    return buffer.getSample (0, 256);
}

/** The test gain plug-in in a plug-in manager's known list, as the scan puts it there. */
class FXChainWithGainPlugin : public ::testing::Test
{
protected:
    // A fatal assertion in here keeps the test body from running, so the tests can rely on the
    // description, both indices and the state being set.
    void SetUp() override
    {
        juce::OwnedArray<juce::PluginDescription> types;
        manager.getFormatManager().getFormat (0)->findAllTypesForFile (types, PluginFixtures::gain.getFullPathName());
        ASSERT_EQ (types.size(), 1);
        description = *types[0];
        // The nodes carry only an identifier string, so the plug-in has to be in this list for a
        // chain to find it.
        manager.getKnownPluginList().addType (description);

        // A state as the plug-in's own editor would leave it: -6.02 dB (half), inverted.
        juce::String error;
        auto instance = manager.getFormatManager().createPluginInstance (description, 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        gainIndex = findParameterIndex (*instance, "Gain (dB)");
        invertIndex = findParameterIndex (*instance, "Invert");
        ASSERT_GE (gainIndex, 0);
        ASSERT_GE (invertIndex, 0);
        instance->getParameters()[gainIndex]->setValueNotifyingHost (normalisedGain (-6.0206f));
        instance->getParameters()[invertIndex]->setValueNotifyingHost (1.0f);
        juce::MemoryBlock state;
        // Only this state outlives the instance, which goes at the end of SetUp; the chains under
        // test create their own.
        instance->getStateInformation (state);
        halfInvertedState = state.toBase64Encoding();
    }

    // The range must match the paramMin and paramMax a test gives its exposed node, or the
    // expected value would be on another scale.
    static float normalisedGain (float dB) { return FXChainSync::normaliseExposedParam (dB, -60.0f, 12.0f); }

    juce::ValueTree pluginNode (const juce::String& uuid, const juce::String& state) const
    {
        juce::ValueTree node (IDs::effect);
        node.setProperty (IDs::fxSlotUuid, uuid, nullptr);
        node.setProperty (IDs::effectType, 100, nullptr);
        node.setProperty (IDs::pluginId, description.createIdentifierString(), nullptr);
        node.setProperty (IDs::pluginName, description.name, nullptr);
        if (state.isNotEmpty())
            node.setProperty (IDs::pluginState, state, nullptr);
        // Added even when nothing is exposed, so that a test can append to it directly.
        node.appendChild (juce::ValueTree (IDs::exposedParams), nullptr);
        return node;
    }

    PluginManager manager;
    juce::PluginDescription description;
    int gainIndex = -1, invertIndex = -1;
    juce::String halfInvertedState;
};
} // namespace

TEST_F (FXChainWithGainPlugin, ChainFromTheDocumentRestoresStateAndExposedValuesAudibly)
{
    juce::ValueTree fxChain (IDs::fxChain);

    // Restored state (inverted) with an exposed gain of -12.04 dB over the state's -6.02 dB.
    auto restored = pluginNode ("g", halfInvertedState);
    juce::ValueTree exposed (IDs::exposedParam);
    exposed.setProperty (IDs::paramIndex, gainIndex, nullptr);
    exposed.setProperty (IDs::paramName, "Gain (dB)", nullptr);
    exposed.setProperty (IDs::paramMin, -60.0, nullptr);
    exposed.setProperty (IDs::paramMax, 12.0, nullptr);
    exposed.setProperty (IDs::paramDefault, 0.0, nullptr);
    exposed.setProperty (IDs::paramValue, -12.0412, nullptr);
    restored.getChildWithName (IDs::exposedParams).appendChild (exposed, nullptr);
    fxChain.appendChild (restored, nullptr);

    fxChain.appendChild (pluginNode ("u", "not a state"), nullptr); // undecodable: default state (unity)
    auto missing = pluginNode ("m", {});
    missing.setProperty (IDs::pluginId, "VST3-NotInTheList-1-2", nullptr);
    fxChain.appendChild (missing, nullptr);

    FXChainProcessor chain;
    FXChainSync (&manager).syncFXChainFromTree (chain, fxChain, 48000.0, 512);
    // Three nodes give two effects: the one whose plug-in is not in the list is left out, while
    // the one with the unreadable state stays.
    ASSERT_EQ (chain.getNumEffects(), 2);
    EXPECT_EQ (chain.getEffectType (0), 100);
    EXPECT_EQ (chain.getEffectUuid (1), "u");
    EXPECT_EQ (chain.getEffectByUuid ("m"), nullptr);

    auto* plugin = chain.getEffectByUuid ("g");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    // The exposed -12.04 dB must win over the -6.02 dB in the restored state; the chain holds it
    // normalised, not in dB.
    EXPECT_NEAR (chain.getPluginParamValue ("g", gainIndex), normalisedGain (-12.0412f), 1.0e-4);

    chain.prepareToPlay (48000.0, 512);
    EXPECT_NEAR (outputFor04 (chain), -0.1f, 1.0e-3); // 0.4 x -0.25

    // An edit of the exposed value is heard from the next block on.
    exposed.setProperty (IDs::paramValue, 0.0, nullptr);
    // The edit reaches the chain through this call, with no new sync. At 0 dB the output is -0.4:
    // full gain, with the inversion from the state still in place.
    FXChainSync::applyPropertyChange (chain, exposed, IDs::paramValue);
    // This block's output is not checked; the new value is asked for in the block after it.
    outputFor04 (chain);
    EXPECT_NEAR (outputFor04 (chain), -0.4f, 1.0e-3);
}

TEST_F (FXChainWithGainPlugin, SettingsChangedSinceTheLastSaveSurviveAReorder)
{
    juce::ValueTree fxChain (IDs::fxChain);
    juce::ValueTree delay (IDs::effect);
    delay.setProperty (IDs::fxSlotUuid, "d", nullptr);
    delay.setProperty (IDs::effectType, 0, nullptr);
    delay.setProperty (IDs::mix, 0.0, nullptr); // passes the signal unchanged
    fxChain.appendChild (delay, nullptr);
    auto plugin = pluginNode ("g", halfInvertedState);
    fxChain.appendChild (plugin, nullptr);

    FXChainSync sync (&manager);
    FXChainProcessor chain;
    sync.syncFXChainFromTree (chain, fxChain, 48000.0, 512);
    chain.prepareToPlay (48000.0, 512);
    // 0.4 x -0.5: the state's half gain and inversion, with nothing added by the delay.
    EXPECT_NEAR (outputFor04 (chain), -0.2f, 1.0e-3);

    // The user turns the inversion off in the plug-in's editor; nothing is saved.
    chain.getEffectByUuid ("g")->getParameters()[invertIndex]->setValueNotifyingHost (0.0f);
    EXPECT_NEAR (outputFor04 (chain), 0.2f, 1.0e-3);

    // Puts the plug-in ahead of the delay. `plugin` still refers to the same node after the move.
    fxChain.moveChild (1, 0, nullptr);
    auto reordered = sync.rebuildChain (chain, fxChain, true, 48000.0, 512);
    ASSERT_EQ (reordered->getNumEffects(), 2);
    EXPECT_EQ (reordered->getEffectUuid (0), "g");
    // The rebuild has written the running plug-in's state into the node, replacing the one it was
    // loaded from.
    EXPECT_NE (plugin[IDs::pluginState].toString(), halfInvertedState);
    // With the old state this would be -0.2. The rebuilt chain is played without a prepareToPlay
    // here, so rebuildChain has to return it ready.
    EXPECT_NEAR (outputFor04 (*reordered), 0.2f, 1.0e-3);
}
