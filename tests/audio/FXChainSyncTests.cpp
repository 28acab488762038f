/*
 * Checks how a tree of effect nodes is turned into slots of an effect chain and kept in step with
 * it. A build walks the children of a chain node and adds slots; later edits are passed on by
 * explicit calls to applyPropertyChange, since no listener is set up here. A slot remembers the
 * node it came from, and that identity, not the uuid, decides which slot an edit or a removal
 * reaches. Plug-in state goes the other way, from the processor into its node.
 */
#include <gtest/gtest.h>

#include "audio/DelayEffect.h"
#include "audio/DistortionEffect.h"
#include "audio/FXChainSync.h"
#include "audio/ReverbEffect.h"
#include "model/IDs.h"

namespace
{
juce::ValueTree effectNode (const juce::String& uuid, int type)
{
    // A ValueTree is a handle to shared data, so a test can go on editing a node after appending
    // it. The null undo manager leaves the edits unrecorded.
    juce::ValueTree node (IDs::effect);
    node.setProperty (IDs::fxSlotUuid, uuid, nullptr);
    node.setProperty (IDs::effectType, type, nullptr);
    return node;
}

juce::ValueTree exposedParam (int index, double value, double minimum, double maximum)
{
    juce::ValueTree node (IDs::exposedParam);
    node.setProperty (IDs::paramIndex, index, nullptr);
    node.setProperty (IDs::paramName, "Parameter " + juce::String (index), nullptr);
    node.setProperty (IDs::paramMin, minimum, nullptr);
    node.setProperty (IDs::paramMax, maximum, nullptr);
    node.setProperty (IDs::paramDefault, minimum, nullptr);
    node.setProperty (IDs::paramValue, value, nullptr);
    return node;
}

/** A stand-in for a hosted plug-in whose state is its one parameter's value. */
class StatefulProbe : public EngineProcessorBase
{
public:
    StatefulProbe() : EngineProcessorBase (stereoInOut())
    {
        for (int i = 0; i < 2; ++i)
            addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p" + juce::String (i), 1 },
                                                         "P" + juce::String (i), 0.0f, 1.0f, 0.0f));
    }

    const juce::String getName() const override { return "StatefulProbe"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    void getStateInformation (juce::MemoryBlock& block) override
    {
        // The state is the six characters "state!" whatever the parameters hold, without a
        // terminating zero, so a test can work out the stored text itself.
        block.replaceAll ("state", 5);
        block.append ("!", 1);
    }
};
} // namespace

TEST (FXChainSync, BuildsOneSlotPerEffectNodeInOrderWithItsValues)
{
    juce::ValueTree fxChain (IDs::fxChain);
    auto delay = effectNode ("d", 0);
    delay.removeProperty (IDs::effectType, nullptr); // absent type: a delay; absent enabled: on
    delay.setProperty (IDs::feedback, 0.5, nullptr);
    delay.setProperty (IDs::delayTime, 125.0, nullptr);
    auto reverb = effectNode ("r", 1);
    reverb.setProperty (IDs::enabled, false, nullptr);
    reverb.setProperty (IDs::roomSize, 0.25, nullptr);
    reverb.setProperty (IDs::mix, 0.75, nullptr);
    auto distortion = effectNode ("x", 3);
    distortion.setProperty (IDs::drive, 0.125, nullptr);

    fxChain.appendChild (delay, nullptr);
    fxChain.appendChild (juce::ValueTree (IDs::lfo), nullptr); // not an effect: ignored
    fxChain.appendChild (effectNode ("q", 7), nullptr);        // unknown kind: no slot
    fxChain.appendChild (reverb, nullptr);
    fxChain.appendChild (effectNode ("c", 2), nullptr);
    fxChain.appendChild (distortion, nullptr);

    FXChainProcessor chain;
    FXChainSync sync;
    sync.syncFXChainFromTree (chain, fxChain, 48000.0, 512);

    // Six children give four slots, as the LFO node and type 7 are passed over. The ASSERT guards
    // the indexed access below.
    ASSERT_EQ (chain.getNumEffects(), 4);
    const char* uuids[] { "d", "r", "c", "x" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (chain.getEffectUuid (i), uuids[i]);
        EXPECT_EQ (chain.getEffectType (i), i == 3 ? 3 : i);
        EXPECT_EQ (chain.isEffectEnabled (i), i != 1);
    }
    // Comparing two ValueTrees with == asks whether they are the same node, not whether they look
    // alike, so the slot must hold the very node it was built from.
    EXPECT_EQ (chain.getEffectNode (0), delay);

    const auto& d = dynamic_cast<DelayEffect&> (*chain.getEffect (0));
    EXPECT_FLOAT_EQ (d.feedbackSmoother.getTargetValue(), 0.5f);
    EXPECT_FLOAT_EQ (d.delayTimeMs, 125.0f);
    EXPECT_FLOAT_EQ (d.mixSmoother.getTargetValue(), 0.3f); // absent: the effect's own default
    const auto& r = dynamic_cast<ReverbEffect&> (*chain.getEffect (1));
    EXPECT_FLOAT_EQ (r.reverbParams.roomSize, 0.25f);
    EXPECT_FLOAT_EQ (r.mixLevel, 0.75f);
    EXPECT_FLOAT_EQ (dynamic_cast<DistortionEffect&> (*chain.getEffect (3)).driveSmoother.getTargetValue(), 0.125f);
}

TEST (FXChainSync, EditsReachOnlyTheSlotBuiltFromThatNode)
{
    // Two nodes that share a uuid: the first gets the slot, the second none.
    juce::ValueTree fxChain (IDs::fxChain);
    auto first = effectNode ("same", 3);
    first.setProperty (IDs::mix, 0.25, nullptr);
    auto second = effectNode ("same", 0);
    second.setProperty (IDs::mix, 0.75, nullptr);
    second.setProperty (IDs::enabled, false, nullptr);
    fxChain.appendChild (first, nullptr);
    fxChain.appendChild (second, nullptr);

    FXChainProcessor chain;
    FXChainSync sync;
    sync.syncFXChainFromTree (chain, fxChain, 48000.0, 512);
    ASSERT_EQ (chain.getNumEffects(), 1);
    auto& distortion = dynamic_cast<DistortionEffect&> (*chain.getEffect (0));
    EXPECT_TRUE (chain.isEffectEnabled (0));
    EXPECT_FLOAT_EQ (distortion.mixSmoother.getTargetValue(), 0.25f);

    second.setProperty (IDs::mix, 0.5, nullptr);
    // None of these four calls may act. Matched by uuid, they would set the mix to 0.5, switch the
    // slot off and finally remove it; the add is refused because the uuid is taken.
    FXChainSync::applyPropertyChange (chain, second, IDs::mix);
    FXChainSync::applyPropertyChange (chain, second, IDs::enabled);
    sync.addFXSlotFromNode (chain, second, 48000.0, 512);
    FXChainSync::removeSlotOfNode (chain, second);
    ASSERT_EQ (chain.getNumEffects(), 1);
    EXPECT_TRUE (chain.isEffectEnabled (0));
    EXPECT_FLOAT_EQ (distortion.mixSmoother.getTargetValue(), 0.25f);

    first.setProperty (IDs::mix, 0.5, nullptr);
    FXChainSync::applyPropertyChange (chain, first, IDs::mix);
    EXPECT_FLOAT_EQ (distortion.mixSmoother.getTargetValue(), 0.5f);
    first.setProperty (IDs::enabled, false, nullptr);
    FXChainSync::applyPropertyChange (chain, first, IDs::enabled);
    EXPECT_FALSE (chain.isEffectEnabled (0));

    // An edit of the node's own uuid leaves its slot addressed by the uuid it was built with.
    first.setProperty (IDs::fxSlotUuid, "other", nullptr);
    first.setProperty (IDs::mix, 0.125, nullptr);
    FXChainSync::applyPropertyChange (chain, first, IDs::mix);
    EXPECT_FLOAT_EQ (distortion.mixSmoother.getTargetValue(), 0.125f);

    // Removal too finds the slot through the node, whose uuid now reads "other".
    FXChainSync::removeSlotOfNode (chain, first);
    EXPECT_EQ (chain.getNumEffects(), 0);
}

TEST (FXChainSync, ExposedParametersAreNormalisedLinearlyInTheirOwnRange)
{
    struct Case
    {
        float value, minimum, maximum, expected;
    };
    // The result is (value - minimum) / (maximum - minimum), held to 0..1: 9990 / 19980 = 0.5, and
    // 54 / 72 = 0.75 for -6 in -60..12. An empty or reversed range gives 0, which avoids a
    // division by zero.
    const Case cases[] { { 10010.0f, 20.0f, 20000.0f, 0.5f }, { 5.0f, 5.0f, 5.0f, 0.0f }, { 3.0f, 5.0f, 1.0f, 0.0f }, { 30000.0f, 20.0f, 20000.0f, 1.0f }, { -1.0f, 0.0f, 1.0f, 0.0f }, { -6.0f, -60.0f, 12.0f, 0.75f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (FXChainSync::normaliseExposedParam (c.value, c.minimum, c.maximum), c.expected)
            << c.value << " in " << c.minimum << ".." << c.maximum;

    // Through the document: a plug-in slot gets its exposed values on a build and on each edit.
    auto node = effectNode ("p", 100);
    juce::ValueTree exposed (IDs::exposedParams);
    exposed.appendChild (exposedParam (1, 10010.0, 20.0, 20000.0), nullptr);
    exposed.appendChild (exposedParam (7, 0.5, 0.0, 1.0), nullptr); // no such parameter: nothing
    node.appendChild (exposed, nullptr);
    juce::ValueTree fxChain (IDs::fxChain);
    fxChain.appendChild (node, nullptr);

    FXChainProcessor chain;
    ASSERT_TRUE (chain.addPluginEffect (std::make_unique<StatefulProbe>(), "p", node));
    FXChainSync::syncFXSlotParams (chain, node);
    EXPECT_FLOAT_EQ (chain.getPluginParamValue ("p", 1), 0.5f);

    // getChild returns a handle to the node inside the tree, so the edit is visible through the
    // effect node as well. The change is then reported with the parameter node, two levels below
    // the effect.
    auto param = exposed.getChild (0);
    // (15015 - 20) / 19980 is about 0.7505. A JUCE float parameter made from a plain minimum and
    // maximum moves in steps of 0.01, so it reads back as 0.75.
    param.setProperty (IDs::paramValue, 15015.0, nullptr);
    FXChainSync::applyPropertyChange (chain, param, IDs::paramValue);
    EXPECT_FLOAT_EQ (chain.getPluginParamValue ("p", 1), 0.75f);

    // With the new maximum the same value would give about 0.375, so the unchanged 0.75 shows that
    // the edit was not applied.
    param.setProperty (IDs::paramMax, 40000.0, nullptr); // other keys wait for the next value
    FXChainSync::applyPropertyChange (chain, param, IDs::paramMax);
    EXPECT_FLOAT_EQ (chain.getPluginParamValue ("p", 1), 0.75f);
}

TEST (FXChainSync, PluginNodesWithoutAPluginSourceGetNoSlotAndStayAsTheyAre)
{
    juce::ValueTree fxChain (IDs::fxChain);
    auto plugin = effectNode ("p", 100);
    plugin.setProperty (IDs::pluginId, "VST3-Missing-1234-5678", nullptr);
    plugin.setProperty (IDs::pluginState, "4.abcd", nullptr);
    fxChain.appendChild (plugin, nullptr);
    fxChain.appendChild (effectNode ("d", 0), nullptr);
    // This has to be a deep copy, as a second handle would change along with the tree. The closing
    // comparison is by content, so the saved id and state text must both survive.
    const auto before = fxChain.createCopy();

    // No manager given and no running application: no plug-ins; unknown ids likewise.
    FXChainProcessor chain;
    FXChainSync().syncFXChainFromTree (chain, fxChain, 48000.0, 512);
    ASSERT_EQ (chain.getNumEffects(), 1);
    EXPECT_EQ (chain.getEffectUuid (0), "d");

    FXChainSync::capturePluginStates (chain);
    FXChainSync::applyPropertyChange (chain, plugin, IDs::enabled);
    EXPECT_TRUE (fxChain.isEquivalentTo (before));
}

TEST (FXChainSync, CapturedStatesLandInTheNodesTheirSlotsCameFrom)
{
    juce::ValueTree fxChain (IDs::fxChain);
    auto node = effectNode ("p", 100);
    fxChain.appendChild (node, nullptr);

    FXChainProcessor chain;
    ASSERT_TRUE (chain.addPluginEffect (std::make_unique<StatefulProbe>(), "p", node));
    ASSERT_TRUE (chain.addEffect (FXType::Delay, "d", effectNode ("d", 0)));

    juce::UndoManager undo;
    undo.beginNewTransaction();
    FXChainSync::capturePluginStates (chain);

    // Six bytes, without the terminating zero, to match what the probe writes. The node stores
    // them as the text of JUCE's own base64 encoding.
    juce::MemoryBlock expected ("state!", 6);
    EXPECT_EQ (node[IDs::pluginState].toString(), expected.toBase64Encoding());
    EXPECT_EQ (chain.getEffectNode (1)[IDs::pluginState].toString(), ""); // built-ins have none
    EXPECT_FALSE (undo.canUndo());

    // Removing the node takes the latest state along, for an undo of the removal.
    node.removeProperty (IDs::pluginState, nullptr);
    fxChain.removeChild (node, nullptr);
    FXChainSync::removeSlotOfNode (chain, node);
    EXPECT_EQ (chain.findSlotIndex ("p"), -1);
    EXPECT_EQ (node[IDs::pluginState].toString(), expected.toBase64Encoding());
}

TEST (FXChainSync, RebuildFollowsTheNodeOrderWithFreshEffects)
{
    juce::ValueTree fxChain (IDs::fxChain);
    auto delay = effectNode ("d", 0);
    // 1 ms at 48 kHz is 48 samples and the mix is fully wet, so an impulse at sample 63 of one
    // block would echo at sample 47 of the next.
    delay.setProperty (IDs::delayTime, 1.0, nullptr);
    delay.setProperty (IDs::mix, 1.0, nullptr);
    fxChain.appendChild (delay, nullptr);
    fxChain.appendChild (effectNode ("x", 3), nullptr);

    FXChainSync sync;
    FXChainProcessor old;
    sync.syncFXChainFromTree (old, fxChain, 48000.0, 64);
    old.prepareToPlay (48000.0, 64);

    // Leave an echo pending in the old delay line.
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 63, 1.0f);
    old.processBlock (buffer, midi);

    // The move puts the distortion before the delay; the rebuild has to take its order from the
    // tree and not from the old chain.
    fxChain.moveChild (1, 0, nullptr);
    auto rebuilt = sync.rebuildChain (old, fxChain, true, 48000.0, 64);

    ASSERT_EQ (rebuilt->getNumEffects(), 2);
    EXPECT_EQ (rebuilt->getEffectUuid (0), "x");
    EXPECT_EQ (rebuilt->getEffectUuid (1), "d");
    // The chain comes back prepared, so it can process at once without a call to prepareToPlay.
    EXPECT_EQ (rebuilt->getCurrentSampleRate(), 48000.0);

    buffer.clear();
    rebuilt->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f); // the echo went with the old line
}

TEST (FXChainSync, RebuiltChainStartsOnTheNodeValuesWithDisabledSlotsSilent)
{
    juce::ValueTree fxChain (IDs::fxChain);
    auto distortion = effectNode ("x", 3);
    distortion.setProperty (IDs::enabled, false, nullptr);
    distortion.setProperty (IDs::drive, 1.0, nullptr);
    distortion.setProperty (IDs::mix, 1.0, nullptr);
    auto delay = effectNode ("d", 0);
    delay.setProperty (IDs::mix, 0.0, nullptr); // the delay's own default is 0.3
    fxChain.appendChild (distortion, nullptr);
    fxChain.appendChild (delay, nullptr);

    FXChainProcessor old;
    // The old chain is empty here, so the values can come only from the nodes.
    auto rebuilt = FXChainSync().rebuildChain (old, fxChain, true, 48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, 512);
    juce::MidiBuffer midi;
    rebuilt->processBlock (buffer, midi);

    // Exact equality from sample 0 rules out both a fade out of the disabled distortion and a mix
    // ramp from 0.3 down to 0: the rebuilt chain must start on its targets, not move towards them.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ (buffer.getSample (0, i), 0.1f) << "sample " << i;
}

TEST (FXChainSync, FindsTheOwnerOfChainNodes)
{
    juce::ValueTree object (IDs::spaceObject);
    juce::ValueTree space (IDs::space);
    juce::ValueTree objectChain (IDs::fxChain), spaceChain (IDs::fxChain), secondChain (IDs::fxChain);
    object.appendChild (objectChain, nullptr);
    // The object gets two chains, so that the lookup can be shown to accept the first and pass
    // over the other.
    object.appendChild (secondChain, nullptr);
    space.appendChild (spaceChain, nullptr);

    auto effect = effectNode ("e", 100);
    juce::ValueTree exposed (IDs::exposedParams);
    auto param = exposedParam (0, 0.0, 0.0, 1.0);
    exposed.appendChild (param, nullptr);
    effect.appendChild (exposed, nullptr);
    objectChain.appendChild (effect, nullptr);

    auto spaceEffect = effectNode ("s", 0);
    spaceChain.appendChild (spaceEffect, nullptr);
    auto inSecond = effectNode ("t", 0);
    secondChain.appendChild (inSecond, nullptr);
    auto stray = exposedParam (1, 0.0, 0.0, 1.0);
    effect.appendChild (stray, nullptr); // not inside "exposedParams"

    juce::ValueTree elsewhere (IDs::lfo);
    auto orphan = effectNode ("o", 0);
    // An effect node whose parent is not a chain has no owner.
    elsewhere.appendChild (orphan, nullptr);

    // The lookup climbs from a chain, an effect, a parameter list or a parameter to the node that
    // holds the chain. Where that path is broken the result is an invalid tree, and so it is for
    // the owner itself.
    EXPECT_EQ (FXChainSync::findChainOwner (objectChain), object);
    EXPECT_EQ (FXChainSync::findChainOwner (effect), object);
    EXPECT_EQ (FXChainSync::findChainOwner (exposed), object);
    EXPECT_EQ (FXChainSync::findChainOwner (param), object);
    EXPECT_EQ (FXChainSync::findChainOwner (spaceEffect), space);
    EXPECT_FALSE (FXChainSync::findChainOwner (inSecond).isValid()); // only the first chain counts
    EXPECT_FALSE (FXChainSync::findChainOwner (stray).isValid());
    EXPECT_FALSE (FXChainSync::findChainOwner (orphan).isValid());
    EXPECT_FALSE (FXChainSync::findChainOwner (object).isValid());
}
