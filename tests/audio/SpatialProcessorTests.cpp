/*
 * Feeds SpatialProcessor known signals and checks pan, low-pass filter and level, first each by
 * itself and then together against a reference built from JUCE's dsp classes. The position, the
 * routing and the output mode are atomics shared with the processor, so a test changes them
 * between blocks and the next block takes them up. Changes are smoothed, so most checks read the
 * output after enough blocks for it to settle. The last tests cover buffers it must leave alone
 * and memory allocation while processing.
 */
#include "audio/SpatialProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
// No axis has this index, so resolveParam falls back to the fixed value.
constexpr int kNone = -1;

/** One object at 48 kHz; routing fixed (unbound) unless a test binds it. */
struct SpatialFixture
{
    // These three come before the processor, which is built from the first two and is later given
    // a pointer to the third, so they are destroyed after it.
    AtomicPosition position;
    AtomicSpatialRouting routing;
    std::atomic<int> outputMode { 0 };
    SpatialProcessor processor { position, routing };

    // The defaults leave a signal nearly unchanged: pan in the centre, cutoff at 20 kHz and, since
    // the volume control counts downwards, 0 for full level.
    explicit SpatialFixture (float pan = 0.5f, float filter = 1.0f, float volume = 0.0f)
    {
        routing.panAxis = kNone;
        routing.filterAxis = kNone;
        routing.volumeAxis = kNone;
        routing.panValue = pan;
        routing.filterValue = filter;
        routing.volumeValue = volume;
        processor.outputModePtr = &outputMode;
        processor.prepareToPlay (kRate, kBlock);
    }

    /** Runs blocks of a signal (one value per channel per sample index) and returns the last. */
    template <typename Signal>
    juce::AudioBuffer<float> run (int blocks, Signal signal)
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            // The buffer is processed in place, so it is filled afresh for each block. The index
            // runs on across blocks, which keeps a sine free of jumps at their edges.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, signal (b * kBlock + i));

            processor.processBlock (buffer, midi);
        }

        return buffer;
    }

    /** Steady output of a constant 1.0 on both channels, well after every ramp. */
    std::pair<float, float> steadyGains()
    {
        // 30 blocks are 15360 samples, or 0.32 s, against ramps of 20 ms. A low-pass lets a
        // constant through at gain 1, so the last samples are the pan and level gains themselves.
        const auto out = run (30, [] (int) { return 1.0f; });
        return { out.getSample (0, kBlock - 1), out.getSample (1, kBlock - 1) };
    }
};
} // namespace

TEST (SpatialProcessor, ResolveParamTakesTheBoundAxisOrTheFixedValue)
{
    // The arguments are the axis, the fixed value, then X, Y and Z. Any index other than 0 to 2
    // gives the fixed value.
    EXPECT_EQ (SpatialProcessor::resolveParam (0, 0.9f, 0.1f, 0.2f, 0.3f), 0.1f);
    EXPECT_EQ (SpatialProcessor::resolveParam (1, 0.9f, 0.1f, 0.2f, 0.3f), 0.2f);
    EXPECT_EQ (SpatialProcessor::resolveParam (2, 0.9f, 0.1f, 0.2f, 0.3f), 0.3f);
    EXPECT_EQ (SpatialProcessor::resolveParam (-1, 0.9f, 0.1f, 0.2f, 0.3f), 0.9f);
    EXPECT_EQ (SpatialProcessor::resolveParam (3, 0.9f, 0.1f, 0.2f, 0.3f), 0.9f);
}

TEST (SpatialProcessor, PanUsesTheBalancedRule)
{
    struct Case
    {
        float p, left, right;
    };

    // The side panned towards stays at 1 and the other falls in a straight line: at 0.25 the right
    // gain is 2 * 0.25 = 0.5. A control of -0.5 acts as 0.
    for (auto c : { Case { 0.5f, 1.0f, 1.0f }, Case { 0.0f, 1.0f, 0.0f }, Case { 1.0f, 0.0f, 1.0f },
                    Case { 0.25f, 1.0f, 0.5f }, Case { 0.75f, 0.5f, 1.0f }, Case { -0.5f, 1.0f, 0.0f } })
    {
        SpatialFixture f (c.p);
        const auto [left, right] = f.steadyGains();
        EXPECT_NEAR (left, c.left, 1.0e-3f) << "p " << c.p;
        EXPECT_NEAR (right, c.right, 1.0e-3f) << "p " << c.p;
    }
}

TEST (SpatialProcessor, BinauralModeSkipsThePanOnly)
{
    SpatialFixture f (0.0f, 1.0f, 0.5f);
    f.outputMode = 1;
    const auto [left, right] = f.steadyGains();
    // The level still applies: 1 - 0.9 * 0.5 = 0.55.
    EXPECT_NEAR (left, 0.55f, 1.0e-3f);
    EXPECT_NEAR (right, 0.55f, 1.0e-3f) << "a hard-left object still reaches the right channel";

    // Back to stereo at the next block: the pan applies again (after the panner's own ramp).
    f.outputMode = 0;
    const auto [l2, r2] = f.steadyGains();
    EXPECT_NEAR (l2, 0.55f, 1.0e-3f);
    EXPECT_NEAR (r2, 0.0f, 1.0e-3f);
}

TEST (SpatialProcessor, LevelFallsToATenthNeverToSilence)
{
    struct Case
    {
        float v, level;
    };

    for (auto c : { Case { 0.0f, 1.0f }, Case { 0.5f, 0.55f }, Case { 1.0f, 0.1f } })
    {
        SpatialFixture f (0.5f, 1.0f, c.v);
        const auto [left, right] = f.steadyGains();
        EXPECT_NEAR (left, c.level, 1.0e-3f) << "v " << c.v;
        EXPECT_NEAR (right, c.level, 1.0e-3f) << "v " << c.v;
    }
}

TEST (SpatialProcessor, CutoffLawAndClamp)
{
    struct Case
    {
        float f, hz;
    };

    // The cutoff is 200 * 100^f Hz: 0.25 gives 200 * 3.1623 = 632.46 and 0.5 gives 2000. Controls
    // outside 0 to 1 are clamped, so 1.5 gives 20000 and -0.5 gives 200.
    const Case cases[] = { { 0.0f, 200.0f }, { 0.25f, 632.4555f }, { 0.5f, 2000.0f }, { 1.0f, 20000.0f }, { 1.5f, 20000.0f }, { -0.5f, 200.0f } };

    for (auto c : cases)
    {
        EXPECT_NEAR (SpatialProcessor::cutoffForControl (c.f), c.hz, c.hz * 1.0e-5f) << "f " << c.f;

        // What the filter does with it: a sine at the cutoff leaves at 1/sqrt 2 of its level.
        SpatialFixture fixture (0.5f, c.f, 0.0f);
        const auto omega = juce::MathConstants<double>::twoPi * c.hz / kRate;
        const auto out = fixture.run (20, [omega] (int n) { return (float) std::sin (omega * n); });
        // A full sine has an RMS of sqrt 0.5, so the division leaves the filter's gain. At 200 Hz
        // a block holds only about 2.1 periods, so its RMS is not exact, hence the wide tolerance.
        const float gain = out.getRMSLevel (0, 0, kBlock) / std::sqrt (0.5f);
        EXPECT_NEAR (gain, std::sqrt (0.5f), 0.02f) << "f " << c.f;
    }
}

TEST (SpatialProcessor, FilterAndLevelMatchTheSampleBySampleStateVariableFilter)
{
    // A moving filter control and level over noise, in both output modes: the samples of the
    // state-variable TPT low-pass of the dsp module and a per-sample level ramp, to within the
    // rounding of single precision (the processor evaluates the same equations in another order).
    for (const int mode : { 1, 0 })
    {
        SpatialFixture fixture (0.5f, 0.0f, 0.0f);
        fixture.outputMode = mode;
        // X now drives the filter and Y the level, in place of the fixed values. The pan stays
        // fixed at the centre.
        fixture.routing.filterAxis = 0;
        fixture.routing.volumeAxis = 1;

        juce::dsp::StateVariableTPTFilter<float> filter;
        filter.prepare ({ kRate, (juce::uint32) kBlock, 2 });
        filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
        juce::dsp::Panner<float> panner;
        panner.prepare ({ kRate, (juce::uint32) kBlock, 2 });
        panner.setRule (juce::dsp::PannerRule::balanced);
        // These starting values have to match those of the processor's own smoothers, or the first
        // ramps would differ.
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> level { 1.0f }, x { 0.0f }, y { 0.5f };
        for (auto* s : { &level, &x, &y })
            s->reset ((int) std::floor (0.02 * kRate));

        // A fixed seed, so each run and both modes get the same noise and positions.
        juce::Random random (3);
        juce::AudioBuffer<float> buffer (2, kBlock), expected (2, kBlock);
        juce::MidiBuffer midi;

        for (int b = 0; b < 12; ++b)
        {
            // A new target at blocks 0, 4 and 8: 2048 samples apart, so each ramp of 960 has ended
            // before the next begins.
            if (b % 4 == 0)
            {
                fixture.position.x = random.nextFloat();
                fixture.position.y = random.nextFloat();
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            expected.makeCopyOf (buffer, true);

            x.setTargetValue (fixture.position.x);
            y.setTargetValue (fixture.position.y);
            // skip returns the value at the end of the block. The cutoff is therefore constant
            // within a block, while the level below moves with every sample.
            const float f = x.skip (kBlock), v = y.skip (kBlock);
            // The limit is 23520 Hz at this rate, above the highest cutoff of 20000, so it takes
            // no effect here.
            filter.setCutoffFrequency (juce::jmin (SpatialProcessor::cutoffForControl (f), (float) (0.49 * kRate)));
            level.setTargetValue (1.0f - 0.9f * v);

            // The panner runs before the filter and only in stereo mode, as in the processor.
            if (mode == 0)
            {
                juce::dsp::AudioBlock<float> block (expected);
                panner.process (juce::dsp::ProcessContextReplacing<float> (block));
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    expected.setSample (ch, i, filter.processSample (ch, expected.getSample (ch, i)));
            // processSample does not flush tiny state values by itself, so it is done here once a
            // block.
            filter.snapToZero();

            // Samples outside, channels inside: getNextValue moves the ramp on, so it may be
            // called only once for both channels.
            for (int i = 0; i < kBlock; ++i)
            {
                const float g = level.getNextValue();
                for (int ch = 0; ch < 2; ++ch)
                    expected.setSample (ch, i, expected.getSample (ch, i) * g);
            }

            fixture.processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    ASSERT_NEAR (buffer.getSample (ch, i), expected.getSample (ch, i), 1.0e-5f)
                        << "mode " << mode << ", block " << b << ", channel " << ch << ", sample " << i;
        }
    }
}

TEST (SpatialProcessor, FollowsTheBoundPositionFromItsStartingValues)
{
    // Default routing: pan X, filter Y, level Z.
    AtomicPosition position;
    AtomicSpatialRouting routing;
    SpatialProcessor processor (position, routing);
    // 960 samples are exactly the 20 ms of a ramp, so one block takes the smoothers to their
    // targets.
    processor.prepareToPlay (kRate, 960);

    // Smoothers start at X 0, Y 0.5, Z 0.5 and reach the position within 20 ms (one block).
    position.x = 1.0f;
    position.y = 1.0f;
    position.z = 0.0f;

    juce::AudioBuffer<float> buffer (2, 960);
    juce::MidiBuffer midi;
    for (int b = 0; b < 10; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, 960);
        processor.processBlock (buffer, midi);

        if (b == 0)
        {
            EXPECT_FLOAT_EQ (processor.xSmoother.getCurrentValue(), 1.0f);
            EXPECT_FLOAT_EQ (processor.ySmoother.getCurrentValue(), 1.0f);
            EXPECT_FLOAT_EQ (processor.zSmoother.getCurrentValue(), 0.0f);
        }
    }

    // X at 1 is hard right, Y at 1 opens the filter and Z at 0 is full level, hence silence on the
    // left and 1 on the right.
    EXPECT_NEAR (buffer.getSample (0, 959), 0.0f, 1.0e-3f);
    EXPECT_NEAR (buffer.getSample (1, 959), 1.0f, 1.0e-3f);
}

TEST (SpatialProcessor, MonoOrEmptyBuffersPassUnchanged)
{
    // Hard left, a 200 Hz cutoff and a tenth of the level: had the mono buffer been processed,
    // 0.75 would not survive.
    SpatialFixture f (0.0f, 0.0f, 1.0f);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> mono (1, 64);
    juce::FloatVectorOperations::fill (mono.getWritePointer (0), 0.75f, 64);
    f.processor.processBlock (mono, midi);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (mono.getSample (0, i), 0.75f);

    // Two channels without samples: there is no output to compare, the call just has to return.
    juce::AudioBuffer<float> empty (2, 0);
    f.processor.processBlock (empty, midi);
}

TEST (SpatialProcessor, ProcessBlockAllocatesNothing)
{
    AtomicPosition position;
    AtomicSpatialRouting routing;
    SpatialProcessor processor (position, routing);
    processor.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;

    // Started only now, because preparing the processor and creating the buffer may allocate.
    ScopedAllocationCounter counter;
    // The position moves before each block, so the smoothing of pan and level is at work while
    // allocations are counted.
    for (float x : { 0.1f, 0.9f, 0.4f })
    {
        position.x = x;
        position.z = 1.0f - x;
        processor.processBlock (buffer, midi);
    }
    EXPECT_EQ (counter.count(), 0);
}
