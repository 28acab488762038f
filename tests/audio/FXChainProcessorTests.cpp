/*
 * Drives an effect chain with constant input and checks its slots: fades on switching, parameter
 * limits, identity and order, plug-in bus layouts and freedom from heap use. A gain-2 probe stands
 * in for a plug-in, so the output shows how much of a sample went through it, and its counters
 * show when the chain called it. The chain owns the effects; the tests keep raw pointers or
 * references to look inside, which hold only while the slot exists. Fade tests switch the slot off
 * before preparing the chain, so that a fade begins from a settled gain.
 */
#include <gtest/gtest.h>

#include "audio/ChorusEffect.h"
#include "audio/DelayEffect.h"
#include "audio/DistortionEffect.h"
#include "audio/FXChainProcessor.h"
#include "audio/ReverbEffect.h"
#include "model/IDs.h"
#include "support/AllocationCounter.h"
#include "support/JuceAssertionCapture.h"

#include <cmath>
#include <functional>

namespace
{
/** Stands in for a hosted plug-in: doubles its input and counts its calls. */
class ProbeProcessor : public EngineProcessorBase
{
public:
    using LayoutCheck = std::function<bool (const BusesLayout&)>;
    using Buses = BusesProperties;

    explicit ProbeProcessor (BusesProperties buses = stereoInOut(), LayoutCheck check = {})
        : EngineProcessorBase (buses), layoutCheck (std::move (check))
    {
        addParameter (new juce::AudioParameterFloat (juce::ParameterID { "p0", 1 }, "P0", 0.0f, 1.0f, 0.25f));
    }

    const juce::String getName() const override { return "Probe"; }
    void prepareToPlay (double, int) override { ++prepares; }
    void releaseResources() override { ++releases; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        ++calls;
        buffer.applyGain (2.0f);
    }
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layoutCheck ? layoutCheck (layout) : true;
    }

    int calls = 0, prepares = 0, releases = 0;

private:
    LayoutCheck layoutCheck;
};

/** Fills every channel with a constant, runs the chain, returns channel 0. */
std::vector<float> runConstant (FXChainProcessor& chain, float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, numSamples);
    juce::MidiBuffer midi;
    chain.processBlock (buffer, midi);
    return { buffer.getReadPointer (0), buffer.getReadPointer (0) + numSamples };
}

ProbeProcessor* addProbe (FXChainProcessor& chain, const juce::String& uuid)
{
    auto probe = std::make_unique<ProbeProcessor>();
    // Taken before the move empties the unique_ptr. The pointer stays valid while the chain keeps
    // the slot; a refused probe gives null instead.
    auto* raw = probe.get();
    return chain.addPluginEffect (std::move (probe), uuid) ? raw : nullptr;
}

/** A probe slot "p" switched off, then the chain prepared at 48 kHz: the slot rests at gain 0. */
ProbeProcessor* addRestingProbe (FXChainProcessor& chain, int blockSize)
{
    auto* probe = addProbe (chain, "p");
    // Switching off has to come before preparing: prepareToPlay settles the slot at its target
    // gain, whereas a switch on a prepared chain starts a 20 ms fade.
    chain.setEffectEnabled ("p", false);
    chain.prepareToPlay (48000.0, blockSize);
    return probe;
}

/** The probe doubles its input, so with a constant input x a sample's processed share is out / x - 1. */
void expectProcessedShare (const std::vector<float>& out, float input, const std::function<float (int)>& expected)
{
    // A gain g mixes x and 2x into x * (1 + g), so 0.375 from an input of 0.25 means g = 0.5. A
    // failed ASSERT leaves just this helper, and the calling test goes on.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i] / input - 1.0f, expected ((int) i), 1.0e-5) << "sample " << i;
}
} // namespace

TEST (FXChain, EmptyChainAndRestingDisabledSlotLeaveTheBufferAlone)
{
    FXChainProcessor chain;
    chain.prepareToPlay (48000.0, 256);
    for (auto y : runConstant (chain, 0.3f, 256))
        ASSERT_EQ (y, 0.3f);

    auto* probe = addRestingProbe (chain, 256);
    ASSERT_NE (probe, nullptr);

    for (auto y : runConstant (chain, 0.3f, 256))
        ASSERT_EQ (y, 0.3f);
    EXPECT_EQ (probe->calls, 0);
}

TEST (FXChain, EnablingFadesInOver20MsFromTheFirstSample)
{
    FXChainProcessor chain;
    auto* probe = addRestingProbe (chain, 1024);

    chain.setEffectEnabled ("p", true);
    // 20 ms at 48 kHz is 960 samples. The gain steps before it is used, so sample 0 has 1/960 and
    // sample 959 reaches 1; the last 64 samples of the block stay there.
    expectProcessedShare (runConstant (chain, 0.25f, 1024), 0.25f,
                          [] (int i) { return std::min (1.0f, (float) (i + 1) / 960.0f); });

    // The next block starts at gain 1: processed straight through.
    for (auto y : runConstant (chain, 0.25f, 1024))
        ASSERT_EQ (y, 0.5f);
    EXPECT_EQ (probe->calls, 2);
}

TEST (FXChain, SwitchingInMidFadeReversesFromTheCurrentGainThenStopsCallingTheEffect)
{
    FXChainProcessor chain;
    auto* probe = addRestingProbe (chain, 480);

    chain.setEffectEnabled ("p", true);
    runConstant (chain, 0.25f, 480); // halfway: gain 0.5
    chain.setEffectEnabled ("p", false);
    // The fade out starts from 0.5 and still takes the full 960 samples, so it falls at half the
    // usual slope. The block is also twice the size the chain was prepared for, and the ramp has
    // to run through it without a step.
    expectProcessedShare (runConstant (chain, 0.25f, 960), 0.25f,
                          [] (int i) { return 0.5f - 0.5f * (float) (i + 1) / 960.0f; });

    const auto callsAfterFade = probe->calls;
    for (auto y : runConstant (chain, 0.25f, 480))
        ASSERT_EQ (y, 0.25f);
    EXPECT_EQ (probe->calls, callsAfterFade);
}

TEST (FXChain, SetEffectParamClampsWhatItMust)
{
    FXChainProcessor chain;
    for (auto [type, uuid] : { std::pair { FXType::Delay, "d" }, std::pair { FXType::Reverb, "r" },
                               std::pair { FXType::Chorus, "c" }, std::pair { FXType::Distortion, "x" } })
        ASSERT_TRUE (chain.addEffect (type, uuid));
    chain.prepareToPlay (48000.0, 512);

    auto& delay = dynamic_cast<DelayEffect&> (*chain.getEffectByUuid ("d"));
    auto& reverb = dynamic_cast<ReverbEffect&> (*chain.getEffectByUuid ("r"));
    auto& distortion = dynamic_cast<DistortionEffect&> (*chain.getEffectByUuid ("x"));

    JuceAssertionCapture assertions;
    chain.setEffectParam ("d", IDs::feedback, 1.2f);
    chain.setEffectParam ("d", IDs::mix, -0.5f);
    chain.setEffectParam ("d", IDs::delayTime, 5000.0f);
    chain.setEffectParam ("r", IDs::roomSize, 2.0f);
    chain.setEffectParam ("r", IDs::damping, -1.0f);
    chain.setEffectParam ("r", IDs::mix, 1.5f);
    // No chorus object is inspected below: these values are judged by the absence of assertions
    // and by finite output. The last value set for each key is the one that renders.
    chain.setEffectParam ("c", IDs::chorusRate, 500.0f);
    chain.setEffectParam ("c", IDs::chorusDepth, 3.0f);
    chain.setEffectParam ("c", IDs::chorusDepth, -1.0f);
    chain.setEffectParam ("c", IDs::chorusRate, -4.0f);
    chain.setEffectParam ("c", IDs::mix, 7.0f);
    chain.setEffectParam ("x", IDs::drive, 2.0f);
    chain.setEffectParam ("x", IDs::mix, -1.0f);

    // Keys the slot's effect does not have, unknown uuids and non-finite values change nothing.
    chain.setEffectParam ("x", IDs::feedback, 0.1f);
    chain.setEffectParam ("d", IDs::drive, 0.1f);
    chain.setEffectParam ("nope", IDs::mix, 0.1f);
    // Comparisons with NaN are false, so a plain clamp could hand it through; delayTimeMs still
    // being 5000 below shows that it was dropped.
    chain.setEffectParam ("d", IDs::delayTime, std::nanf (""));

    // Four blocks are 2048 samples, about 43 ms, so 20 ms ramps finish and the limits themselves
    // are rendered, not just approached.
    for (int block = 0; block < 4; ++block)
        for (auto y : runConstant (chain, 0.1f, 512))
            ASSERT_TRUE (std::isfinite (y));
    EXPECT_EQ (assertions.finish(), 0) << assertions.text();

    EXPECT_FLOAT_EQ (delay.feedbackSmoother.getTargetValue(), 0.95f);
    EXPECT_FLOAT_EQ (delay.mixSmoother.getTargetValue(), 0.0f);
    EXPECT_FLOAT_EQ (delay.delayTimeMs, 5000.0f); // held to the line only when applied
    EXPECT_FLOAT_EQ (reverb.reverbParams.roomSize, 1.0f);
    EXPECT_FLOAT_EQ (reverb.reverbParams.damping, 0.0f);
    EXPECT_FLOAT_EQ (reverb.mixLevel, 1.0f);
    EXPECT_FLOAT_EQ (reverb.reverbParams.wetLevel, 1.0f);
    EXPECT_FLOAT_EQ (reverb.reverbParams.dryLevel, 0.0f);
    EXPECT_FLOAT_EQ (distortion.driveSmoother.getTargetValue(), 1.0f);
    EXPECT_FLOAT_EQ (distortion.mixSmoother.getTargetValue(), 0.0f);
    EXPECT_EQ (chain.getEffectParam ("d", IDs::feedback), 0.0f);
}

TEST (FXChain, SmootherTargetsRampOver20MsAndAnEqualTargetLeavesTheRampAlone)
{
    FXChainProcessor chain;
    chain.addEffect (FXType::Distortion, "x");
    chain.prepareToPlay (48000.0, 512);
    auto& distortion = dynamic_cast<DistortionEffect&> (*chain.getEffect (0));

    chain.setEffectParam ("x", IDs::mix, 1.0f);
    // Skipping advances the smoother by hand, without rendering: half of the 960-sample ramp from
    // 0.5 to 1 gives 0.75.
    distortion.mixSmoother.skip (480);
    chain.setEffectParam ("x", IDs::mix, 1.0f); // same target: the ramp goes on, not restarts
    EXPECT_NEAR (distortion.mixSmoother.getCurrentValue(), 0.75f, 1.0e-6);
    // A ramp restarted at 0.75 would be only halfway here, at 0.875; reaching 1 shows that the
    // second call left it running.
    distortion.mixSmoother.skip (480);
    EXPECT_FLOAT_EQ (distortion.mixSmoother.getCurrentValue(), 1.0f);
}

TEST (FXChain, SlotsAreUniqueByUuidAndMoveAsWholes)
{
    FXChainProcessor chain;
    EXPECT_TRUE (chain.addEffect (FXType::Delay, "a"));
    EXPECT_FALSE (chain.addEffect (FXType::Reverb, "a"));
    // A plug-in slot needs an instance, so the type alone is refused. None of the refused calls
    // leaves a slot behind, which the indices below rely on.
    EXPECT_FALSE (chain.addEffect (FXType::Plugin, "p"));
    EXPECT_FALSE (chain.addEffect (fxTypeFromInt (7), "q"));
    EXPECT_FALSE (chain.addPluginEffect (nullptr, "n"));
    EXPECT_FALSE (chain.addPluginEffect (std::make_unique<ProbeProcessor>(), "a"));
    EXPECT_TRUE (chain.addEffect (FXType::Reverb, "b"));
    auto* probe = addProbe (chain, "c");
    ASSERT_NE (probe, nullptr);
    // Adding prepares the plug-in even though the test has not prepared this chain.
    EXPECT_EQ (probe->prepares, 1);
    EXPECT_TRUE (chain.addEffect (FXType::Chorus));
    EXPECT_EQ (chain.getEffectUuid (3).length(), 32);

    chain.setEffectEnabled ("b", false);
    // From a, b, c and the chorus, the first move gives b, a, c, chorus and the second b, chorus,
    // a, c. Type, uuid and enabled flag have to travel together.
    chain.moveEffect (1, 0);
    chain.moveEffect (3, 1);
    chain.moveEffect (0, 9); // out of range: nothing

    EXPECT_EQ (chain.getEffectUuid (0), "b");
    EXPECT_FALSE (chain.isEffectEnabled (0));
    EXPECT_EQ (chain.getEffectType (0), 1);
    EXPECT_EQ (chain.getEffectType (1), 2);
    EXPECT_EQ (chain.getEffectUuid (2), "a");
    EXPECT_EQ (chain.findSlotIndex ("c"), 3);
    EXPECT_EQ (chain.getEffectType (3), 100);
    // Past the end the type reads 0, which is also the delay's number, so this call alone cannot
    // tell whether a slot exists.
    EXPECT_EQ (chain.getEffectType (4), 0);
    EXPECT_EQ (chain.getEffect (-1), nullptr);
    EXPECT_EQ (chain.getEffectUuid (4), "");

    chain.setPluginParam ("c", 0, 0.75f);
    chain.setPluginParam ("c", 5, 0.1f); // no such parameter
    chain.setPluginParam ("a", 0, 0.1f); // a built-in slot
    EXPECT_FLOAT_EQ (chain.getPluginParamValue ("c", 0), 0.75f);
    EXPECT_EQ (chain.getPluginParamValue ("c", 5), 0.0f);
    EXPECT_EQ (chain.getPluginParamValue ("a", 0), 0.0f);

    chain.removeEffect ("zzz");
    EXPECT_EQ (chain.getNumEffects(), 4);
    chain.releaseResources();
    // The count has to be read before the removal, because that destroys the probe and leaves this
    // pointer dangling.
    EXPECT_EQ (probe->releases, 1);
    chain.removeEffect ("c"); // released once more, then destroyed
    EXPECT_EQ (chain.getNumEffects(), 3);
    EXPECT_EQ (chain.getEffectByUuid ("c"), nullptr);
}

TEST (FXChain, PluginsMustTakeOneStereoPairInAndOut)
{
    const auto stereoMain = [] (const juce::AudioProcessor::BusesLayout& l) { return l.getMainInputChannelSet() == juce::AudioChannelSet::stereo() && l.getMainOutputChannelSet() == juce::AudioChannelSet::stereo(); };

    struct Case
    {
        const char* what;
        ProbeProcessor::Buses buses;
        ProbeProcessor::LayoutCheck check;
        bool accepted;
    };
    using Buses = ProbeProcessor::Buses;
    // The mono case turns down stereo through its check, while the no-input case accepts any
    // layout and fails for want of an input bus. The last case refuses layouts whose second input
    // bus is off, so it works only if that bus stays on.
    const Case cases[] {
        { "stereo", EngineProcessorBase::stereoInOut(), stereoMain, true },
        { "mono only", Buses().withInput ("In", juce::AudioChannelSet::mono()).withOutput ("Out", juce::AudioChannelSet::mono()),
          [] (const auto& l) { return l.getMainInputChannelSet() == juce::AudioChannelSet::mono(); }, false },
        { "no input", EngineProcessorBase::stereoOutput(), {}, false },
        // A side-chain stays on, fed silence: a bus that is off gets no channels from a host.
        { "side-chain that may be off",
          EngineProcessorBase::stereoInOut().withInput ("Side", juce::AudioChannelSet::stereo(), true),
          {},
          true },
        { "side-chain that must stay",
          EngineProcessorBase::stereoInOut().withInput ("Side", juce::AudioChannelSet::stereo(), true),
          [] (const auto& l) { return ! l.getChannelSet (true, 1).isDisabled(); }, true },
    };

    for (const auto& c : cases)
    {
        FXChainProcessor chain;
        chain.prepareToPlay (48000.0, 64);
        auto probe = std::make_unique<ProbeProcessor> (c.buses, c.check);
        auto* raw = probe.get();
        ASSERT_EQ (chain.addPluginEffect (std::move (probe), "p"), c.accepted) << c.what;
        // raw is left alone after a refusal, since nothing then promises that the probe still
        // lives.
        if (! c.accepted)
            continue;

        EXPECT_EQ (raw->getMainBusNumInputChannels(), 2) << c.what;
        EXPECT_EQ (raw->getMainBusNumOutputChannels(), 2) << c.what;
        EXPECT_EQ (raw->getTotalNumInputChannels(), 2 * raw->getBusCount (true)) << c.what << ": every bus on";
        // The buffer has two channels even where the plug-in has four inputs, so the chain must
        // supply the rest. The new slot is at full gain from its first sample, without a fade in.
        for (auto y : runConstant (chain, 0.25f, 64))
            ASSERT_EQ (y, 0.5f) << c.what;

        // Never fewer channels than the plug-in reads: a mono buffer passes it by.
        for (auto y : runConstant (chain, 0.25f, 64, 1))
            ASSERT_EQ (y, 0.25f) << c.what;
    }
}

TEST (FXChain, ProcessingAllocatesNothingAlsoWhileFading)
{
    FXChainProcessor chain;
    for (auto type : { FXType::Delay, FXType::Reverb, FXType::Chorus, FXType::Distortion })
        chain.addEffect (type, juce::String (toInt (type)));
    chain.prepareToPlay (48000.0, 512);

    // Sized by setSize, not by the constructor: JUCE's constructor books a few bytes less than
    // setSize asks for, so setting a constructed buffer back to its full size reallocates once.
    juce::AudioBuffer<float> buffer;
    buffer.setSize (2, 512);
    juce::MidiBuffer midi;
    // Built before counting begins, because making a juce::String from text allocates. The slots
    // were named by type number, and 1 is the reverb.
    const juce::String reverbUuid ("1");

    ScopedAllocationCounter allocations;
    for (int block = 0; block < 8; ++block)
    {
        const auto n = block % 2 == 0 ? 512 : 441;
        // The last argument keeps the existing memory when the buffer shrinks or grows back within
        // it, so the test's own resizing adds nothing to the count.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.1f, n);
        // The fade out needs 960 samples: blocks 2 and 3 give 512 + 441 = 953, and block 4 ends it
        // and goes on at rest. Switching on at block 5 likewise ends in block 7, so fades, rest
        // and changes of block size all fall under the count.
        if (block == 2)
            chain.setEffectEnabled (reverbUuid, false);
        if (block == 5)
            chain.setEffectEnabled (reverbUuid, true);
        chain.processBlock (buffer, midi);
    }
    EXPECT_EQ (allocations.count(), 0);
}
