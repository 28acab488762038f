/*
 * Renders a grain cloud from synthetic samples and reads its timing, shape, pitch and panning back
 * from the output. Constant samples show the window alone, and ramps show which frame was read.
 * The fixture loads the sample and prepares the processor; a test then adjusts settings and calls
 * trigger(), and grains begin with the next render. The grain snapshots published for display are
 * checked beside the sound, including reads from a second thread during rendering.
 */
#include <gtest/gtest.h>

#include "audio/GranularProcessor.h"
#include "audio/SourceRender.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace sourcetest;

namespace
{
/** A prepared, playing cloud with fixed starts (spread 0) and flat windows, so one grain over a
    constant sample sounds at 0.3 split between the two outputs. */
struct Cloud
{
    explicit Cloud (double deviceRate = 44100.0, juce::AudioBuffer<float> sample = constant (100000), double fileRate = 0.0)
    {
        // A file rate of 0 stands for the device rate, so that a grain at pitch 1 reads one frame
        // per output sample.
        cloud.setFileData (std::move (sample), fileRate > 0.0 ? fileRate : deviceRate);
        cloud.prepareToPlay (deviceRate, 512);
        cloud.setGrainSpread (0.0f);
        cloud.setGrainEnvelope (3);
    }

    /** 100 half-second grains per second, up to 64 at once: about 50 sound together. */
    void makeDense()
    {
        cloud.setGrainDensity (64);
        cloud.setGrainSpeed (100.0f);
        cloud.setGrainSize (500.0f);
    }

    // The position comes first because members are built in order of declaration and destroyed in
    // reverse: the processor is given it at construction and does not outlive it.
    AtomicPosition position;
    GranularProcessor cloud { position };
};

/** The grain's value before panning: the pan gains square-sum to 1. */
float unpanned (const juce::AudioBuffer<float>& out, int i)
{
    // With output gains 0.3 L and 0.3 R, where L * L + R * R = 1, the hypotenuse is 0.3 times the
    // grain value. This holds for a single grain; several with different pans would not add up
    // this way.
    return std::hypot (out.getSample (0, i), out.getSample (1, i)) / 0.3f;
}
} // namespace

TEST (GrainCloud, GrainLengthAndSpacingFollowSizeAndSpeed)
{
    struct Case
    {
        double rate;
        int length, spacing;
    };

    // 50 ms grains, 10 per second.
    for (const auto& c : std::vector<Case> { { 44100.0, 2205, 4410 }, { 48000.0, 2400, 4800 } })
    {
        SCOPED_TRACE (c.rate);
        Cloud g (c.rate);
        g.cloud.trigger();
        // One sample past the spacing, the second grain has just begun: it is the one snapshot
        // left, at age 1, as the first has ended.
        const auto out = render (g.cloud, c.spacing + 1);

        EXPECT_NEAR (unpanned (out, 0), 1.0f, 1e-5) << "the first grain starts at once";
        EXPECT_NEAR (unpanned (out, c.length - 1), 1.0f, 1e-5);
        EXPECT_EQ (out.getMagnitude (c.length, c.spacing - c.length), 0.0f);
        EXPECT_NEAR (unpanned (out, c.spacing), 1.0f, 1e-5);

        const auto grains = g.cloud.getGrainSnapshots();
        ASSERT_EQ (grains.size(), 1u);
        EXPECT_FLOAT_EQ (grains[0].progress, 1.0f / (float) c.length);
        EXPECT_FLOAT_EQ (grains[0].position, 0.5f);
    }
}

TEST (GrainCloud, FourWindowsShapeEachGrain)
{
    struct Case
    {
        int kind;
        std::array<float, 4> atQuarters; // t = 0, 0.25, 0.5, 0.75
    };

    // A Gaussian centred on t = 0.5 with three standard deviations to each edge: exp (-0.5 * 3 *
    // 3), about 0.011, at the edge and exp (-0.5 * 1.5 * 1.5), about 0.325, at a quarter.
    const auto edge = std::exp (-4.5f), quarter = std::exp (-1.125f);

    for (const auto& c : std::vector<Case> { { 0, { 0.0f, 0.5f, 1.0f, 0.5f } },
                                             { 1, { 0.0f, 0.5f, 1.0f, 0.5f } },
                                             { 2, { edge, quarter, 1.0f, quarter } },
                                             { 3, { 1.0f, 1.0f, 1.0f, 1.0f } } })
    {
        // At 40 kHz a 50 ms grain is 2000 samples: quarters fall on whole ages.
        Cloud g (40000.0);
        g.cloud.setGrainEnvelope (c.kind);
        g.cloud.trigger();
        const auto out = render (g.cloud, 2000);

        for (int q = 0; q < 4; ++q)
        {
            EXPECT_NEAR (GranularProcessor::getWindow (0.25f * (float) q, c.kind), c.atQuarters[(size_t) q], 1e-6) << c.kind;
            EXPECT_NEAR (unpanned (out, 500 * q), c.atQuarters[(size_t) q], 1e-5) << "kind " << c.kind << " at " << q;
        }
    }

    EXPECT_FLOAT_EQ (GranularProcessor::getWindow (0.5f, 1), 1.0f);
    EXPECT_FLOAT_EQ (GranularProcessor::getWindow (1.0f, 2), edge);
    EXPECT_FLOAT_EQ (GranularProcessor::getWindow (0.25f, 9), 0.5f) << "an unknown kind is Hann";
}

TEST (GrainCloud, DensityLimitsTheGrainsSounding)
{
    // Density 1 at 100 grains per second: starts every 441 samples, each grain 2205 long, so the
    // starts in between are skipped and the next grain follows the previous one's end.
    Cloud one;
    one.cloud.setGrainDensity (1);
    one.cloud.setGrainSpeed (100.0f);
    one.cloud.trigger();

    for (int block = 0; block < 4; ++block)
    {
        render (one.cloud, 441);
        EXPECT_EQ (one.cloud.getGrainSnapshots().size(), 1u);
    }

    // Four blocks end at sample 1764, still inside the grain; the fifth ends at 2205, just where
    // the grain does. That is also the next multiple of 441, so one more sample begins a new
    // grain.
    render (one.cloud, 441);
    EXPECT_TRUE (one.cloud.getGrainSnapshots().empty()) << "the first grain ended with sample 2204";
    render (one.cloud, 1);
    ASSERT_EQ (one.cloud.getGrainSnapshots().size(), 1u);
    EXPECT_FLOAT_EQ (one.cloud.getGrainSnapshots()[0].progress, 1.0f / 2205.0f);

    // Eight long grains, then the density drops to 2: the two lowest-indexed stay.
    Cloud eight;
    eight.cloud.setGrainSpeed (100.0f);
    eight.cloud.setGrainSize (500.0f); // 22050 samples
    eight.cloud.trigger();
    // Starts fall at 0, 441 and so on up to 7 * 441 = 3087, which makes eight. After one more
    // sample the first has age 3101 and the second 3101 - 441 = 2660.
    render (eight.cloud, 3100);
    EXPECT_EQ (eight.cloud.getGrainSnapshots().size(), 8u);

    eight.cloud.setGrainDensity (2);
    render (eight.cloud, 1);
    const auto kept = eight.cloud.getGrainSnapshots();
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_FLOAT_EQ (kept[0].progress, 3101.0f / 22050.0f);
    EXPECT_FLOAT_EQ (kept[1].progress, 2660.0f / 22050.0f);
}

TEST (GrainCloud, PanningIsEqualPower)
{
    Cloud g;
    g.makeDense();
    g.cloud.trigger();
    // 22000 samples hold 50 starts, 441 apart, and the first grain, 22050 long, is still sounding.
    render (g.cloud, 22000);

    const auto grains = g.cloud.getGrainSnapshots();
    ASSERT_GE (grains.size(), 40u);

    for (const auto& s : grains)
    {
        EXPECT_NEAR (s.gainL * s.gainL + s.gainR * s.gainR, 1.0f, 1e-5);
        EXPECT_GE (s.gainL, 0.0f);
        EXPECT_GE (s.gainR, 0.0f);
        EXPECT_TRUE (s.active);
    }
}

TEST (GrainCloud, StartsWrapIntoTheSample)
{
    // Position 0.05 and spread 0.1 over 1000 frames: starts from -50 to 149, the negative ones
    // wrapped to the end.
    Cloud g (44100.0, constant (1000));
    g.cloud.setGrainPosition (0.05f);
    g.cloud.setGrainSpread (0.1f);
    g.makeDense();
    g.cloud.trigger();

    int wrapped = 0, direct = 0;

    for (int block = 0; block < 100; ++block)
    {
        render (g.cloud, 441);

        for (const auto& s : g.cloud.getGrainSnapshots())
        {
            // The snapshot gives the start as a fraction of the sample; rounding recovers the
            // whole frame, where truncation could land one below.
            const auto start = (int) std::lround (s.position * 1000.0f);
            EXPECT_TRUE (start < 150 || (start >= 950 && start < 1000)) << start;
            (start >= 950 ? wrapped : direct)++;
        }
    }

    EXPECT_GT (wrapped, 0);
    EXPECT_GT (direct, 0);
}

TEST (GrainCloud, GrainRunsOnFromTheSampleStartPastItsEnd)
{
    Cloud g (44100.0, ramp (1000));
    g.cloud.setGrainPosition (0.99f); // frame 990
    g.cloud.trigger();
    // A ramp's value is its frame number: ages 0 to 9 read frames 990 to 999, and ages 10 to 12
    // wrap to frames 0 to 2.
    const auto out = render (g.cloud, 13);

    for (int age = 0; age < 13; ++age)
        EXPECT_NEAR (unpanned (out, age), (float) ((990 + age) % 1000), 1e-3) << age;
}

TEST (GrainCloud, GrainsStepByPitchTimesTheFileRateOverTheDeviceRate)
{
    struct Case
    {
        float pitch;
        double fileRate;
        float frameAtAge10;
    };

    // Device at 44.1 kHz; grains start at frame 50000 of a ramp.
    for (const auto& c : std::vector<Case> { { 1.0f, 44100.0, 50010.0f }, { 2.0f, 44100.0, 50020.0f }, { 1.0f, 88200.0, 50020.0f }, { 0.5f, 88200.0, 50010.0f }, { 1.0f, 22050.0, 50005.0f }, { 4.0f, 22050.0, 50020.0f } })
    {
        Cloud g (44100.0, ramp (100000), c.fileRate);
        g.cloud.setGrainPitch (c.pitch);
        g.cloud.trigger();
        // Age 10 lies at 50000 + 10 * pitch * fileRate / 44100, so pitch 4 on a 22050 Hz file
        // steps 2 frames per sample and reaches 50020. The tolerance leaves room for float
        // rounding at values this large.
        const auto out = render (g.cloud, 11);
        EXPECT_NEAR (unpanned (out, 10), c.frameAtAge10, 0.05) << c.pitch << " at " << c.fileRate;
    }
}

TEST (GrainCloud, StopSuspendsGrainsAndTriggerResumesThem)
{
    Cloud g;
    g.cloud.trigger();
    render (g.cloud, 1000);

    // Stopping silences the output but freezes the ages, so the grain still stands at 1000 after a
    // further block of 512.
    g.cloud.stop();
    EXPECT_EQ (render (g.cloud, 512).getMagnitude (0, 512), 0.0f);
    ASSERT_EQ (g.cloud.getGrainSnapshots().size(), 1u);
    EXPECT_FLOAT_EQ (g.cloud.getGrainSnapshots()[0].progress, 1000.0f / 2205.0f);

    g.cloud.trigger();
    render (g.cloud, 1);
    const auto grains = g.cloud.getGrainSnapshots();
    ASSERT_EQ (grains.size(), 2u) << "the suspended grain goes on and a new one starts at once";
    EXPECT_FLOAT_EQ (grains[0].progress, 1001.0f / 2205.0f);
    EXPECT_FLOAT_EQ (grains[1].progress, 1.0f / 2205.0f);

    // Reset empties the cloud without stopping it, and the next grain is due at once, so one
    // sample later there is exactly one.
    g.cloud.reset();
    EXPECT_TRUE (g.cloud.isPlaying());
    render (g.cloud, 1);
    EXPECT_EQ (g.cloud.getGrainSnapshots().size(), 1u) << "reset drops the old grains";
}

TEST (GrainCloud, GrainsMadeSilentOutsideTheRenderLeaveTheDisplayAtOnce)
{
    // The display must not keep drawing the last block's grains once none sounds any more.
    for (const auto& [name, silence] : { std::pair<const char*, void (*) (GranularProcessor&)> {
                                             "device stop", [] (GranularProcessor& c) { c.releaseResources(); } },
                                         { "prepare", [] (GranularProcessor& c) { c.prepareToPlay (44100.0, 512); } },
                                         { "reset", [] (GranularProcessor& c) { c.reset(); } } })
    {
        Cloud g;
        g.makeDense();
        g.cloud.trigger();
        render (g.cloud, 2000);
        ASSERT_FALSE (g.cloud.getGrainSnapshots().empty());

        // No render follows, so the call itself has to clear the published snapshots.
        silence (g.cloud);
        EXPECT_TRUE (g.cloud.getGrainSnapshots().empty()) << name;
    }
}

TEST (GrainCloud, WithoutASampleNothingPlays)
{
    AtomicPosition position;
    GranularProcessor cloud (position);
    cloud.prepareToPlay (44100.0, 512);
    // A trigger without a sample does not count as playing, and the reset after it does not change
    // that.
    cloud.trigger();
    cloud.reset();

    EXPECT_FALSE (cloud.isPlaying());
    EXPECT_EQ (render (cloud, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (cloud.getGrainSnapshots().empty());
}

TEST (GrainCloud, SettersClampToTheirRanges)
{
    AtomicPosition position;
    GranularProcessor cloud (position);

    cloud.setGrainSize (0.1f);
    cloud.setGrainDensity (100);
    cloud.setGrainPosition (-1.0f);
    cloud.setGrainSpread (2.0f);
    cloud.setGrainSpeed (0.01f);
    cloud.setGrainPitch (10.0f);
    cloud.setGrainEnvelope (-3);
    EXPECT_EQ (cloud.getGrainSize(), 1.0f);
    EXPECT_EQ (cloud.getGrainDensity(), 64);
    EXPECT_EQ (cloud.getGrainPosition(), 0.0f);
    EXPECT_EQ (cloud.getGrainSpread(), 1.0f);
    EXPECT_EQ (cloud.getGrainSpeed(), 0.1f);
    EXPECT_EQ (cloud.getGrainPitch(), 4.0f);
    EXPECT_EQ (cloud.getGrainEnvelope(), 0);

    // A NaN has no nearest end to be held to, so the size falls back to 50 ms.
    cloud.setGrainSize (std::nanf (""));
    EXPECT_EQ (cloud.getGrainSize(), 50.0f) << "a size that is not a number would make a grain of no defined length";
}

TEST (GrainCloud, DisplaysReadThePublishedCopyWhileTheAudioThreadRenders)
{
    Cloud g;
    g.makeDense();
    g.cloud.setGrainSpread (0.5f);
    g.cloud.setGrainEnvelope (0);
    g.cloud.trigger();

    // The display thread just counts faults; the expectations run on the main thread after both
    // joins.
    std::atomic<bool> done { false };
    std::atomic<int> reads { 0 }, faults { 0 };

    std::thread display ([&] {
        while (! done.load())
        {
            // A half-written snapshot would show as gains whose squares do not sum to 1, or as
            // progress outside the range from 0 up to but not including 1.
            for (const auto& s : g.cloud.getGrainSnapshots())
                if (std::abs (s.gainL * s.gainL + s.gainR * s.gainR - 1.0f) > 1e-4f || s.progress < 0.0f || s.progress >= 1.0f)
                    ++faults;
            ++reads;
        }
    });

    std::thread audio ([&] {
        render (g.cloud, 44100 * 2, 64);
        done.store (true);
    });

    // The audio thread is joined first, as its last act sets the flag that ends the display loop.
    audio.join();
    display.join();
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (faults.load(), 0);
    EXPECT_EQ (g.cloud.getShownPosition(), 0.5f);
}

TEST (GrainCloud, ProcessBlockNeverTouchesTheHeap)
{
    Cloud g;
    g.makeDense();
    g.cloud.trigger();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    ScopedAllocationCounter counter;

    for (int kind = 0; kind < 4; ++kind)
    {
        g.cloud.setGrainEnvelope (kind);
        // The density goes 64, 44, 24, 4, each for 30 blocks or about 0.35 s, so the count also
        // covers sounding grains being cut off by a lower limit.
        g.cloud.setGrainDensity (64 - 20 * kind);

        for (int i = 0; i < 30; ++i)
            g.cloud.processBlock (block, midi);
    }

    g.cloud.stop();
    g.cloud.processBlock (block, midi);

    EXPECT_EQ (counter.count(), 0);
}

TEST (GrainCloud, HandedOverChannelsAreAveragedIntoOne)
{
    AtomicPosition position;
    GranularProcessor cloud (position);
    // The average is (0.5 - 0.1) / 2 = 0.2, whereas one channel alone would give 0.5 or -0.1 and a
    // plain sum 0.4.
    cloud.setFileData (makeSample (2, 300, [] (int c, int) { return c == 0 ? 0.5f : -0.1f; }), 44100.0);

    EXPECT_EQ (cloud.getNumSampleFrames(), 300);
    EXPECT_NEAR (cloud.getWaveformPeaks()[10], 0.2f, 1e-6) << "the peaks come from the one channel the grains read";
}
