#include "EngineScene.h"
#include "audio/DelayEffect.h"
#include "audio/PluginManager.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
/** A playing looper with an effect chain built from the given effect nodes. */
struct EffectScene
{
    explicit EffectScene (std::initializer_list<juce::ValueTree> effects, PluginManager* plugins = nullptr)
        : scene (kRate, kBlock, plugins)
    {
        object = scene.addObject (SpaceObjectType::WaveLooper, 0.25f, 0.5f, 0.0f, scene.dcFile());
        juce::ValueTree fx (IDs::fxChain);
        for (const auto& e : effects)
            fx.appendChild (e, nullptr);
        object.appendChild (fx, nullptr);
        scene.startPlaying (1);
        uuid = EngineScene::uuidOf (object);
    }

    FXChainProcessor& chain() { return *scene.engine.getChain (uuid)->effectChain; }
    DelayEffect& delay (const juce::String& slot) { return dynamic_cast<DelayEffect&> (*chain().getEffectByUuid (slot)); }
    float pluginParam (int index) { return chain().getPluginParamValue ("p", index); }

    EngineScene scene;
    juce::ValueTree object;
    juce::String uuid;
};

juce::ValueTree delayNode()
{
    auto delay = makeEffect ("d", 0);
    delay.setProperty (IDs::delayTime, 300.0, nullptr).setProperty (IDs::mix, 0.25, nullptr).setProperty (IDs::feedback, 0.5, nullptr);
    return delay;
}
} // namespace

TEST (AudioEngineEffects, LfoMovesABuiltInParameterForOneBlock)
{
    EffectScene s ({ delayNode() });
    auto lfo = SpaceObject (s.object).addLFO ("d:delayTime", nullptr);
    lfo.setProperty (IDs::lfoShape, 3, nullptr); // square: 1, scaled by the depth 0.5

    s.scene.device.renderBlock (kBlock);
    auto& delay = s.delay ("d");
    // The delay took 300 + half the range (1..2000) x 0.5 for the block, then got 300 back.
    EXPECT_NEAR (delay.getAppliedDelay(), DelayEffect::delayInSamples (300.0f + 0.5f * 1999.0f * 0.5f, kRate), 1e-3);
    EXPECT_FLOAT_EQ (delay.delayTimeMs, 300.0f);

    // A target naming a slot the chain does not have moves nothing.
    SpaceObject (s.object).addLFO ("nope:mix", nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_FLOAT_EQ (delay.mixSmoother.getTargetValue(), 0.25f);
}

TEST (AudioEngineEffects, AxisBoundBuiltInParameterStaysAndComesBackWhenUnbound)
{
    EffectScene s ({ delayNode() });
    SpaceObject (s.object).setAxisBinding ("d:mix", 0, nullptr); // x = 0.25
    s.scene.device.renderBlock (kBlock);
    EXPECT_FLOAT_EQ (s.delay ("d").mixSmoother.getTargetValue(), 0.25f);

    s.object.setProperty (IDs::posX, 0.75, nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_FLOAT_EQ (s.delay ("d").mixSmoother.getTargetValue(), 0.75f);

    // The render puts the stored value back in the block that follows the edit.
    SpaceObject (s.object).clearAxisBinding ("d:mix", nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_FLOAT_EQ (s.delay ("d").mixSmoother.getTargetValue(), 0.25f); // the stored value
}

TEST (AudioEngineEffects, GravityReachesEffectSlotsInOrder)
{
    auto delay = delayNode();
    delay.setProperty (IDs::gravRecvMix, true, nullptr);
    auto reverb = makeEffect ("r", 1);
    reverb.setProperty (IDs::gravRecvDamping, -1, nullptr);
    EffectScene s ({ delay, reverb });

    auto attractor = s.scene.addObject (SpaceObjectType::GrainCloud, 0.25f, 0.5f, 0.0f);
    attractor.setProperty (IDs::gravity, 0.5, nullptr);
    s.scene.device.renderBlock (kBlock);

    EXPECT_FLOAT_EQ (s.scene.engine.getFXGravityInfluence (s.uuid, 0, IDs::mix), 0.5f);
    EXPECT_FLOAT_EQ (s.scene.engine.getFXGravityInfluence (s.uuid, 1, IDs::damping), -0.5f);
    EXPECT_EQ (s.scene.engine.getFXGravityInfluence (s.uuid, 1, IDs::mix), 0.0f);
    EXPECT_EQ (s.scene.engine.getFXGravityInfluence (s.uuid, 8, IDs::mix), 0.0f);
    EXPECT_EQ (s.scene.engine.getGravityInfluence (s.uuid, IDs::gain), 0.0f); // no object receive bits

    // Moved for the block (0.25 + half the range x 0.5, glided towards over 20 ms), put back after it.
    EXPECT_NEAR (s.delay ("d").mixSmoother.getCurrentValue(), 0.25f + 0.25f * 512.0f / 960.0f, 1e-4f);
    EXPECT_FLOAT_EQ (s.delay ("d").mixSmoother.getTargetValue(), 0.25f);
}

class AudioEnginePlugins : public ::testing::Test
{
protected:
    void SetUp() override
    {
        description = gainFixtureDescription();
        ASSERT_TRUE (description.fileOrIdentifier.isNotEmpty());
        plugins.getKnownPluginList().addType (description);
    }

    juce::ValueTree pluginNode (int gainGravity = 0)
    {
        return makePluginEffect ("p", description, { makeExposedParam (0, -60.0, 12.0, 0.0, gainGravity), makeExposedParam (1, 0.0, 1.0, 0.5) });
    }

    juce::PluginDescription description;
    PluginManager plugins;
};

TEST_F (AudioEnginePlugins, ExposedValuesReachThePluginNormalised)
{
    EffectScene s ({ pluginNode() }, &plugins);
    EXPECT_NEAR (s.pluginParam (0), 60.0f / 72.0f, 1e-6f);

    auto gain = s.object.getChildWithName (IDs::fxChain).getChild (0).getChildWithName (IDs::exposedParams).getChild (0);
    gain.setProperty (IDs::paramValue, -24.0, nullptr);
    EXPECT_NEAR (s.pluginParam (0), 0.5f, 1e-6f);
    gain.setProperty (IDs::paramValue, 40.0, nullptr);
    EXPECT_NEAR (s.pluginParam (0), 1.0f, 1e-6f);

    gain.setProperty (IDs::paramMax, -60.0, nullptr); // no range: edits send 0
    gain.setProperty (IDs::paramValue, 10.0, nullptr);
    EXPECT_EQ (s.pluginParam (0), 0.0f);

    EXPECT_NE (s.scene.engine.getPluginProcessor (s.uuid, false, "p"), nullptr);
    EXPECT_EQ (s.scene.engine.getPluginProcessor (s.uuid, true, "p"), nullptr);
    EXPECT_EQ (s.scene.engine.getPluginProcessor ("nobody", false, "p"), nullptr);
}

TEST_F (AudioEnginePlugins, ModulationThatStopsGivesTheStoredValueBackOnce)
{
    EffectScene s ({ pluginNode (1) }, &plugins);

    // An LFO moves the mix for as long as it exists; plug-in values are not put back per block.
    auto lfo = SpaceObject (s.object).addLFO ("p:pluginParam_1", nullptr);
    lfo.setProperty (IDs::lfoShape, 3, nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_NEAR (s.pluginParam (1), 0.75f, 1e-6f);

    s.object.removeChild (lfo, nullptr);
    EXPECT_NEAR (s.pluginParam (1), 0.5f, 1e-6f);

    // Gravity on the gain: an attractor at the object's own place pulls it to the top of its
    // range; once the attractor has no strength, the stored value comes back in the next block.
    auto attractor = s.scene.addObject (SpaceObjectType::GrainCloud, 0.25f, 0.5f, 0.0f);
    attractor.setProperty (IDs::gravity, 1.0, nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_NEAR (s.pluginParam (0), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ (s.scene.engine.getFXGravityInfluence (s.uuid, 0, "pluginParam_0"), 1.0f);

    attractor.setProperty (IDs::gravity, 0.0, nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_NEAR (s.pluginParam (0), 60.0f / 72.0f, 1e-6f);

    // An axis binding that goes away does the same.
    SpaceObject (s.object).setAxisBinding ("p:pluginParam_1", 0, nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_NEAR (s.pluginParam (1), 0.25f, 1e-6f);
    SpaceObject (s.object).clearAxisBinding ("p:pluginParam_1", nullptr);
    s.scene.device.renderBlock (kBlock);
    EXPECT_NEAR (s.pluginParam (1), 0.5f, 1e-6f);
}

TEST_F (AudioEnginePlugins, ReorderRebuildsAndSavingCapturesStates)
{
    EffectScene s ({ delayNode(), pluginNode() }, &plugins);
    auto fx = s.object.getChildWithName (IDs::fxChain);

    fx.moveChild (1, 0, nullptr);
    EXPECT_EQ (s.chain().getEffectUuid (0), "p");
    EXPECT_EQ (s.chain().getEffectUuid (1), "d");
    EXPECT_NE (s.scene.engine.getPluginProcessor (s.uuid, false, "p"), nullptr);
    EXPECT_EQ (s.scene.engine.getChain (s.uuid)->mirror().effectSlots[0].fxSlotUuid, "p");

    s.scene.device.render (2); // the rebuilt chain runs

    fx.getChild (0).removeProperty (IDs::pluginState, nullptr);
    s.scene.engine.capturePluginStates();
    EXPECT_TRUE (fx.getChild (0)[IDs::pluginState].toString().isNotEmpty());

    // The space's own chain takes plug-ins too.
    juce::ValueTree spaceFx (IDs::fxChain);
    spaceFx.appendChild (makePluginEffect ("sp", description, {}), nullptr);
    s.scene.space().appendChild (spaceFx, nullptr);
    s.scene.engine.observeSpace (s.scene.space());
    EXPECT_NE (s.scene.engine.getPluginProcessor ({}, true, "sp"), nullptr);
    s.scene.engine.capturePluginStates();
    EXPECT_TRUE (spaceFx.getChild (0)[IDs::pluginState].toString().isNotEmpty());
}
