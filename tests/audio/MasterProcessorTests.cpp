/*
 * Sends synthetic blocks through the master stage and checks what comes out: samples within full
 * scale, level readings that fit the processed block, no allocation, and no lasting effect of NaN
 * or infinity. processBlock works in place, so a test fills a buffer, passes it on and then
 * measures that same buffer with rms and peak, which are independent of the stage's own meters.
 * prepareToPlay comes before the first block. State carries over between blocks, which is why
 * several tests keep one processor for a whole series.
 */
#include "audio/MasterProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Needs at least one sample, since an empty buffer would divide 0 by 0. The sum is kept in double
// so that rounding stays far below the 1e-6 the tests allow.
double rms (const juce::AudioBuffer<float>& b, int ch)
{
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    return std::sqrt (sum / b.getNumSamples());
}

// A NaN is skipped here, because std::max keeps p when the comparison is false. The test with bad
// samples therefore asks std::isfinite as well.
float peak (const juce::AudioBuffer<float>& b, int ch)
{
    float p = 0.0f;
    for (int i = 0; i < b.getNumSamples(); ++i)
        p = std::max (p, std::abs (b.getSample (ch, i)));
    return p;
}
} // namespace

TEST (MasterProcessor, AnyInputStaysWithinFullScale)
{
    MasterProcessor master;
    master.prepareToPlay (kRate, kBlock);
    juce::MidiBuffer midi;
    std::mt19937 rng (99);
    std::uniform_real_distribution<float> noise (-10.0f, 10.0f);

    // Loud noise, a hot sine, a DC step and a single huge spike, block after block.
    const std::function<float (int, int)> signals[] = {
        [&] (int, int) { return noise (rng); },
        [] (int, int n) { return 3.0f * (float) std::sin (0.05 * n); },
        [] (int ch, int) { return ch == 0 ? 5.0f : -5.0f; },
        [] (int, int n) { return n == 100 ? 1000.0f : 0.0f; },
    };

    // One processor takes all the signals in turn, so each starts with the state the one before
    // left behind. The sample index restarts with each block, so the sine also jumps at block
    // edges.
    for (const auto& signal : signals)
    {
        for (int b = 0; b < 8; ++b)
        {
            juce::AudioBuffer<float> buffer (2, kBlock);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (ch, i, signal (ch, i));

            master.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                ASSERT_LE (peak (buffer, ch), 1.0f);
        }
    }
}

TEST (MasterProcessor, SilencePassesSilentWithZeroLevels)
{
    MasterProcessor master;
    master.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    // A new juce::AudioBuffer holds undefined samples until it is cleared or written.
    buffer.clear();
    juce::MidiBuffer midi;

    master.processBlock (buffer, midi);

    EXPECT_EQ (peak (buffer, 0), 0.0f);
    EXPECT_EQ (peak (buffer, 1), 0.0f);
    EXPECT_EQ (master.getRmsLeft(), 0.0f);
    EXPECT_EQ (master.getRmsRight(), 0.0f);
    EXPECT_EQ (master.getPeakLeft(), 0.0f);
    EXPECT_EQ (master.getPeakRight(), 0.0f);
}

TEST (MasterProcessor, LevelsMeasureTheProcessedBlock)
{
    MasterProcessor master;
    master.prepareToPlay (kRate, kBlock);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> stereo (2, kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        // The channels differ in level and frequency, so left and right readings that were swapped
        // would show.
        stereo.setSample (0, i, 0.1f * (float) std::sin (0.07 * i));
        stereo.setSample (1, i, 0.3f * (float) std::sin (0.02 * i));
    }
    master.processBlock (stereo, midi);

    // The buffer now holds the output, so the readings must describe the signal after processing,
    // not the input.
    EXPECT_NEAR (master.getRmsLeft(), rms (stereo, 0), 1.0e-6);
    EXPECT_NEAR (master.getRmsRight(), rms (stereo, 1), 1.0e-6);
    EXPECT_FLOAT_EQ (master.getPeakLeft(), peak (stereo, 0));
    EXPECT_FLOAT_EQ (master.getPeakRight(), peak (stereo, 1));
    EXPECT_GT (master.getRmsRight(), master.getRmsLeft());

    // A one-channel block updates only the left levels.
    const float rightRms = master.getRmsRight(), rightPeak = master.getPeakRight();
    juce::AudioBuffer<float> mono (1, kBlock);
    for (int i = 0; i < kBlock; ++i)
        mono.setSample (0, i, 0.05f * (float) std::sin (0.1 * i));
    master.processBlock (mono, midi);

    EXPECT_NEAR (master.getRmsLeft(), rms (mono, 0), 1.0e-6);
    EXPECT_FLOAT_EQ (master.getPeakLeft(), peak (mono, 0));
    // Compared exactly: the right levels must be the old numbers, not a new measurement that comes
    // close.
    EXPECT_EQ (master.getRmsRight(), rightRms);
    EXPECT_EQ (master.getPeakRight(), rightPeak);
}

TEST (MasterProcessor, ProcessBlockAllocatesNothing)
{
    MasterProcessor master;
    master.prepareToPlay (kRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    // Peaks near 2, above full scale, so the level has to be brought down while allocations are
    // counted.
    for (int i = 0; i < kBlock; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, 2.0f * (float) std::sin (0.03 * i));
    juce::MidiBuffer midi;

    ScopedAllocationCounter counter;
    master.processBlock (buffer, midi);
    master.processBlock (buffer, midi);
    EXPECT_EQ (counter.count(), 0);
}

TEST (MasterProcessor, ANonFiniteSampleNeitherPassesNorSticks)
{
    MasterProcessor master;
    master.prepareToPlay (kRate, kBlock);
    juce::MidiBuffer midi;

    // The same processor takes the infinity after the NaN, so it must have recovered from the
    // first to pass the second.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        juce::AudioBuffer<float> buffer (2, kBlock);
        buffer.clear();
        buffer.setSample (0, 10, bad);
        master.processBlock (buffer, midi);
        // The right channel is checked too, although only the left got the bad sample, since a
        // gain shared by both could carry it across.
        for (int i = 0; i < kBlock; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)) && std::isfinite (buffer.getSample (1, i))) << i;

        // Silence in, silence out: no DC from a poisoned limiter.
        buffer.clear();
        master.processBlock (buffer, midi);
        EXPECT_EQ (peak (buffer, 0), 0.0f);
        EXPECT_EQ (peak (buffer, 1), 0.0f);
    }
}
