// Hosted plug-ins whose main buses are not stereo in and out, as many third-party effects are:
// every one that works on one or two channels processes an effect chain's two channels, and
// the others are refused with the reason.

#include <gtest/gtest.h>

#include "audio/FXChainSync.h"
#include "audio/PluginManager.h"
#include "model/IDs.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/PluginFixtures.h"
#include "EngineScene.h"

namespace
{
using PluginFixtures::describe;

/** A normalised gain for the fixtures' "Gain" parameter (index 0, -60 to 12 dB). */
float normalisedGain (float dB)
{
    return FXChainSync::normaliseExposedParam (dB, -60.0f, 12.0f);
}

/** One plug-in's chain, built from its node as the engine builds it, at 48 kHz. */
struct OnePluginChain
{
    explicit OnePluginChain (const juce::File& bundle, const juce::String& state = {})
    {
        description = describe (bundle);
        manager.getKnownPluginList().addType (description);

        node = juce::ValueTree (IDs::effect);
        node.setProperty (IDs::fxSlotUuid, "p", nullptr);
        node.setProperty (IDs::effectType, 100, nullptr);
        node.setProperty (IDs::pluginId, description.createIdentifierString(), nullptr);
        if (state.isNotEmpty())
            node.setProperty (IDs::pluginState, state, nullptr);
        node.appendChild (juce::ValueTree (IDs::exposedParams), nullptr);

        fxChain.appendChild (node, nullptr);
        FXChainSync (&manager).syncFXChainFromTree (chain, fxChain, 48000.0, 512);
        chain.prepareToPlay (48000.0, 512);
    }

    /** Exposes the gain at a value in dB, as the effects tab's slider would. */
    void exposeGain (float dB)
    {
        juce::ValueTree exposed (IDs::exposedParam);
        exposed.setProperty (IDs::paramIndex, 0, nullptr);
        exposed.setProperty (IDs::paramMin, -60.0, nullptr);
        exposed.setProperty (IDs::paramMax, 12.0, nullptr);
        exposed.setProperty (IDs::paramValue, (double) dB, nullptr);
        node.getChildWithName (IDs::exposedParams).appendChild (exposed, nullptr);
        FXChainSync::applyPropertyChange (chain, exposed, IDs::paramValue);
    }

    /** The output, mid-block, for constant left and right inputs. */
    std::pair<float, float> outputFor (float left, float right)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), left, 512);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), right, 512);
        juce::MidiBuffer midi;
        chain.processBlock (buffer, midi);
        return { buffer.getSample (0, 256), buffer.getSample (1, 256) };
    }

    PluginManager manager;
    juce::PluginDescription description;
    juce::ValueTree fxChain { IDs::fxChain }, node;
    FXChainProcessor chain;
};

/** A saved state of a fixture with its gain at a value in dB, as its editor would leave it. */
juce::String gainState (const juce::File& bundle, float dB)
{
    juce::String error;
    juce::VST3PluginFormat format;
    auto instance = format.createInstanceFromDescription (describe (bundle), 48000.0, 512, error);
    if (instance == nullptr)
        return {};
    instance->getParameters()[0]->setValueNotifyingHost (normalisedGain (dB));
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state.toBase64Encoding();
}
} // namespace

TEST (PluginChannels, EveryPluginThatWorksOnOneOrTwoChannelsIsHeardOnBoth)
{
    // Left 0.4, right 0.2 through a gain of -6.02 dB (a half).
    const struct
    {
        const juce::File& bundle;
        PluginChannelLayout::Use use;
        float left, right;
    } cases[] = {
        { PluginFixtures::gain, PluginChannelLayout::Use::stereo, 0.2f, 0.1f },
        // Each channel through an instance of its own: a mono sum would give 0.15 on both.
        { PluginFixtures::mono, PluginChannelLayout::Use::dualMono, 0.2f, 0.1f },
        // The mean in; its second output is its own (the fixture inverts it).
        { PluginFixtures::monoToStereo, PluginChannelLayout::Use::monoIn, 0.15f, -0.15f },
        // Its one output on both channels.
        { PluginFixtures::stereoToMono, PluginChannelLayout::Use::monoOut, 0.2f, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bundle.getFileName());
        OnePluginChain p (c.bundle);
        ASSERT_EQ (p.chain.getNumEffects(), 1);
        ASSERT_NE (p.chain.getHostedPlugin (0), nullptr);
        EXPECT_EQ (p.chain.getHostedPlugin (0)->getUse(), c.use);

        p.exposeGain (-6.0206f);
        const auto [left, right] = p.outputFor (0.4f, 0.2f);
        EXPECT_NEAR (left, c.left, 1.0e-4f);
        EXPECT_NEAR (right, c.right, 1.0e-4f);
    }
}

TEST (PluginChannels, PluginsThatCannotWorkOnOneOrTwoChannelsAreRefusedWithTheReason)
{
    const struct
    {
        const juce::File& bundle;
        const char* reason;
    } cases[] = {
        { PluginFixtures::generator, "it has no audio input" },
        { PluginFixtures::quad, "it works on 4 channels in and 4 out, not on one or two" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bundle.getFileName());
        juce::String error;
        auto instance = juce::VST3PluginFormat().createInstanceFromDescription (describe (c.bundle), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        const auto layout = PluginChannelLayout::choose (*instance);
        EXPECT_FALSE (layout.isUsable());
        EXPECT_EQ (layout.getReason(), c.reason);

        EXPECT_EQ (OnePluginChain (c.bundle).chain.getNumEffects(), 0) << "no slot that does nothing";
    }
}

TEST (PluginChannels, AMonoPluginsTwoInstancesShareOneStateAndOneEditor)
{
    // The saved state (-12.04 dB, a quarter) reaches both channels.
    OnePluginChain p (PluginFixtures::mono, gainState (PluginFixtures::mono, -12.0412f));
    ASSERT_EQ (p.chain.getNumEffects(), 1);
    auto [left, right] = p.outputFor (0.4f, 0.2f);
    EXPECT_NEAR (left, 0.1f, 1.0e-4f);
    EXPECT_NEAR (right, 0.05f, 1.0e-4f);

    // The instance the slot shows (its editor, its parameters, its state) is the left one; an
    // edit in its editor reaches the right channel too, from the next block on.
    auto* shown = p.chain.getEffectByUuid ("p");
    ASSERT_NE (shown, nullptr);
    shown->getParameters()[0]->beginChangeGesture();
    shown->getParameters()[0]->setValueNotifyingHost (normalisedGain (-6.0206f));
    shown->getParameters()[0]->endChangeGesture();
    std::tie (left, right) = p.outputFor (0.4f, 0.2f);
    EXPECT_NEAR (left, 0.2f, 1.0e-4f);
    EXPECT_NEAR (right, 0.1f, 1.0e-4f);

    // One state is saved, and it brings both channels back as they were.
    FXChainSync::capturePluginStates (p.chain);
    OnePluginChain reopened (PluginFixtures::mono, p.node[IDs::pluginState].toString());
    std::tie (left, right) = reopened.outputFor (0.4f, 0.2f);
    EXPECT_NEAR (left, 0.2f, 1.0e-4f);
    EXPECT_NEAR (right, 0.1f, 1.0e-4f);
}

TEST (PluginChannels, EveryBusOfAPluginHasChannelsAndItsSlotSaysWhatIsNotHeard)
{
    const struct
    {
        const juce::File& bundle;
        const char* library;
        juce::StringArray unheard;
    } cases[] = {
        // It plays its input plus its side-chain; given no side-chain channels, it plays silence.
        { PluginFixtures::sideChain, "TolvoTestSideChain.so", { "Its side-chain input hears silence" } },
        // Its first output (its input times 1) is the chain's; the others (0.5, 0.25) are not.
        { PluginFixtures::splitter, "TolvoTestSplitter.so", { "Only the first of 3 outputs is heard" } },
        { PluginFixtures::programs, "TolvoTestPrograms.so", {} },
    };

    for (const auto& c : cases)
        ScopedAllocationCounter::ignoreLibrary (c.library);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bundle.getFileName());
        OnePluginChain p (c.bundle);
        ASSERT_EQ (p.chain.getNumEffects(), 1);
        EXPECT_EQ (p.chain.getHostedPlugin (0)->getUse(), PluginChannelLayout::Use::stereo);
        EXPECT_EQ (PluginChannelLayout::describeUnheard (*p.chain.getEffect (0)), c.unheard);

        // Block after block, in place, with nothing allocated by the host once JUCE's VST3 host
        // has sized its bus tables in the first block.
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        for (int block = 0; block < 3; ++block)
        {
            juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.4f, 512);
            juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.2f, 512);
            {
                ScopedAllocationCounter allocations;
                p.chain.processBlock (buffer, midi);
                if (block > 0)
                    EXPECT_EQ (allocations.count(), 0);
            }
            EXPECT_NEAR (buffer.getSample (0, 256), 0.4f, 1.0e-6f);
            EXPECT_NEAR (buffer.getSample (1, 256), 0.2f, 1.0e-6f);
        }
    }
}

TEST (PluginChannels, TheRightInstanceOfAMonoPluginTakesWhatTheLeftOneChangesOutsideItsParameters)
{
    OnePluginChain p (PluginFixtures::monoState);
    ASSERT_EQ (p.chain.getNumEffects(), 1);
    ASSERT_EQ (p.chain.getHostedPlugin (0)->getUse(), PluginChannelLayout::Use::dualMono);

    // Only the left instance hears something louder than 0.5: it learns, and turns its channel
    // over from then on.
    auto [left, right] = p.outputFor (0.9f, 0.2f);
    EXPECT_NEAR (left, -0.9f, 1.0e-6f);
    EXPECT_NEAR (right, 0.2f, 1.0e-6f);

    // It tells the host, which follows it as the engine's timer does, with no click.
    ASSERT_TRUE (pumpMessagesUntil (
        [&p] {
            FXChainSync::captureOwnChanges (p.chain, false);
            return p.node.hasProperty (IDs::pluginState);
        },
        5000));

    std::tie (left, right) = p.outputFor (0.2f, 0.2f);
    EXPECT_NEAR (left, -0.2f, 1.0e-6f);
    EXPECT_NEAR (right, -0.2f, 1.0e-6f) << "the right channel as the left";
}

TEST (PluginChannels, TheRightInstanceOfAMonoPluginTakesEveryParameterTheLeftOneIsGiven)
{
    OnePluginChain p (PluginFixtures::mono);
    ASSERT_EQ (p.chain.getNumEffects(), 1);
    auto* left = p.chain.getEffect (0);
    auto* right = p.chain.getHostedPlugin (0)->getRightInstance();
    ASSERT_NE (right, nullptr);
    const auto& leftParameters = left->getParameters();
    const auto& rightParameters = right->getParameters();
    ASSERT_EQ (leftParameters.size(), rightParameters.size());
    ASSERT_GE (leftParameters.size(), 3) << "gain, ratio and a meter a host may not automate";

    // Each parameter, automatable or not, set on the left one (as its own editor would) to a
    // value of its own (below a half: the wrapper's "Bypass" stays off); the right one had others
    // of its own meanwhile ("Bypass" on among them).
    for (int i = 0; i < leftParameters.size(); ++i)
    {
        leftParameters[i]->setValueNotifyingHost (0.1f + 0.3f * (float) i / (float) leftParameters.size());
        rightParameters[i]->setValue (0.95f);
    }
    // -6.02 dB on the gain (index 0).
    leftParameters[0]->setValueNotifyingHost (normalisedGain (-6.0206f));

    const auto [l, r] = p.outputFor (0.4f, 0.2f);
    for (int i = 0; i < leftParameters.size(); ++i)
        EXPECT_FLOAT_EQ (rightParameters[i]->getValue(), leftParameters[i]->getValue()) << leftParameters[i]->getName (64);
    EXPECT_NEAR (l, 0.2f, 1.0e-4f);
    EXPECT_NEAR (r, 0.1f, 1.0e-4f) << "heard at once, in the same block";
}

TEST (PluginChannels, AProgramChosenForAPluginIsHeardOnBothChannelsSavedAndReopened)
{
    const struct
    {
        juce::File bundle;
        const char* programParameter;
    } cases[] = {
        // Sets its gain to a quarter, as its edit controller and its processor share one object.
        { PluginFixtures::programs, "Program" },
        // A mono compressor whose edit controller alone loads a program ("VocalLeveller").
        { juce::File ("/usr/lib/vst3/ZamComp.vst3"), "Current Program" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bundle.getFileName());
        if (! c.bundle.isDirectory())
        {
            std::cout << c.bundle.getFullPathName() << " is not installed (Debian's zam-plugins): skipped\n";
            continue;
        }

        OnePluginChain p (c.bundle);
        ASSERT_EQ (p.chain.getNumEffects(), 1);
        const auto steady = [&p] {
            std::pair<float, float> out;
            for (int block = 0; block < 200; ++block)
                out = p.outputFor (0.5f, 0.5f);
            return out;
        };
        const auto before = steady();

        // The program parameter exposed and moved to the last program, as the effects tab does.
        const auto& parameters = p.chain.getEffect (0)->getParameters();
        int index = -1;
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i]->getName (64) == c.programParameter)
                index = i;
        ASSERT_GE (index, 0);
        juce::ValueTree exposed (IDs::exposedParam);
        exposed.setProperty (IDs::paramIndex, index, nullptr).setProperty (IDs::paramMin, 0.0, nullptr).setProperty (IDs::paramMax, 1.0, nullptr);
        p.node.getChildWithName (IDs::exposedParams).appendChild (exposed, nullptr);
        exposed.setProperty (IDs::paramValue, 1.0, nullptr);
        FXChainSync::applyPropertyChange (p.chain, exposed, IDs::paramValue);

        // The engine's timer follows the plug-in a few times a second, with no click.
        for (int tick = 0; tick < 5; ++tick)
        {
            pumpMessagesUntil ([] { return false; }, 60);
            FXChainSync::captureOwnChanges (p.chain, false);
        }
        const auto chosen = steady();
        EXPECT_GT (std::abs (chosen.first - before.first), 0.1f * std::abs (before.first)) << "the program is heard";
        EXPECT_NEAR (chosen.second, chosen.first, 1.0e-4f) << "on both channels";

        // What the save holds brings the same sound back.
        FXChainSync::capturePluginStates (p.chain);
        OnePluginChain reopened (c.bundle, p.node[IDs::pluginState].toString());
        std::pair<float, float> again;
        for (int block = 0; block < 200; ++block)
            again = reopened.outputFor (0.5f, 0.5f);
        EXPECT_NEAR (again.first, chosen.first, 1.0e-3f);
        EXPECT_NEAR (again.second, chosen.second, 1.0e-3f);
    }
}

TEST (PluginChannels, AMonoPluginsRightChannelTakesEachMoveOfItsEditorInTheBlockTheLeftDoesWhilePlaying)
{
    PluginManager plugins;
    const auto description = describe (PluginFixtures::mono);
    plugins.getKnownPluginList().addType (description);

    // The same signal on both channels reaches the plug-in: a stereo file of one value, panned
    // to the middle.
    using enginetest::kBlock;
    enginetest::EngineScene scene (enginetest::kRate, kBlock, &plugins);
    auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f, scene.dcFile (0.1f, 2, 5.0));
    juce::ValueTree fx (IDs::fxChain);
    fx.appendChild (enginetest::makePluginEffect ("p", description, { enginetest::makeExposedParam (0, -60.0, 12.0, 0.0) }), nullptr);
    object.appendChild (fx, nullptr);
    scene.startPlaying();

    auto* shown = scene.engine.getPluginProcessor (enginetest::EngineScene::uuidOf (object), false, "p");
    ASSERT_NE (shown, nullptr);
    auto& gain = *shown->getParameters()[0];

    // At 0 dB: the left level, and how the right one stands to it.
    scene.device.renderBlock (kBlock);
    const auto left0 = scene.device.lastBlock().getSample (0, kBlock / 2);
    ASSERT_GT (left0, 0.01f);
    const auto balance = scene.device.lastBlock().getSample (1, kBlock / 2) / left0;
    EXPECT_NEAR (balance, 1.0f, 0.01f);

    // The editor moves the gain before each block, to a value of its own each time (as a drag
    // does); every sample of each block carries it on both channels.
    for (int block = 0; block < 24; ++block)
    {
        const auto dB = -24.0f + 1.5f * (float) ((block * 7) % 16);
        gain.beginChangeGesture();
        gain.setValueNotifyingHost (normalisedGain (dB));
        gain.endChangeGesture();
        scene.device.renderBlock (kBlock);

        const auto& out = scene.device.lastBlock();
        const auto expected = left0 * juce::Decibels::decibelsToGain (dB);
        int wrong = 0;
        juce::String first;
        for (int i = 0; i < kBlock; ++i)
        {
            const auto left = out.getSample (0, i), right = out.getSample (1, i);
            if (std::abs (left - expected) > 1.0e-4f * left0 || std::abs (right - balance * left) > 1.0e-5f * left0)
                if (wrong++ == 0)
                    first << "sample " << i << ": left " << left << ", right " << right << ", expected " << expected;
        }
        EXPECT_EQ (wrong, 0) << "block " << block << " at " << dB << " dB, first at " << first;
    }
}
