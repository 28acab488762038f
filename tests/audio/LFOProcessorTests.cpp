/*
 * Runs the LFO a block at a time and compares what processBlock returns with values worked out
 * from rate, block length and sample rate. The result belongs to the phase at the end of the
 * block: n samples at r Hz move the phase on by n * r / 48000 before it is read. Most tests start
 * from plainLfo, which hands out an LFO that is already prepared, and then change a setting, so
 * setters must also work after prepare. Phase, held value and slew carry over from block to block,
 * so the order of calls within a test counts.
 */
#include "audio/LFOProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
constexpr double kRate = 48000.0;

/** An LFO with depth 1 and no offset, so the output equals the waveform. */
std::unique_ptr<LFOProcessor> plainLfo (LFOShape shape, float rate = 1.0f)
{
    auto lfo = std::make_unique<LFOProcessor>();
    lfo->setShape (shape);
    lfo->setRate (rate);
    lfo->setDepth (1.0f);
    lfo->prepare (kRate);
    return lfo;
}
} // namespace

TEST (LFOProcessor, ShapesAtFixedPhases)
{
    struct Case
    {
        // An int rather than an LFOShape, so that the table can also hold numbers such as -1 and
        // 99, which must give 0.
        int shape;
        float phase, value;
    };

    // clang-format off
    const Case cases[] = {
        { 0, 0.0f, 0.0f },    { 0, 0.25f, 1.0f },   { 0, 0.5f, 0.0f },     { 0, 0.75f, -1.0f },  { 0, 0.125f, 0.7071068f },
        { 1, 0.0f, 0.0f },    { 1, 0.125f, 0.5f },  { 1, 0.25f, 1.0f },    { 1, 0.5f, 0.0f },    { 1, 0.75f, -1.0f },
        { 1, 0.875f, -0.5f }, { 2, 0.0f, -1.0f },   { 2, 0.25f, -0.5f },   { 2, 0.5f, 0.0f },    { 2, 0.75f, 0.5f },
        { 3, 0.0f, 1.0f },    { 3, 0.49f, 1.0f },   { 3, 0.5f, -1.0f },    { 3, 0.99f, -1.0f },  { 5, 0.3f, 0.0f },
        { -1, 0.3f, 0.0f },   { 99, 0.7f, 0.0f },
    };
    // clang-format on

    for (auto c : cases)
    {
        LFOProcessor lfo;
        lfo.setShape (static_cast<LFOShape> (c.shape));
        EXPECT_NEAR (lfo.computeShape (c.phase), c.value, 1.0e-6f) << "shape " << c.shape << " at " << c.phase;
    }
}

TEST (LFOProcessor, FirstBlockAfterResetStartsAtThePhaseOffset)
{
    auto lfo = plainLfo (LFOShape::Sine, 1.0f);
    lfo->setPhaseOffset (0.25f);
    lfo->reset();

    // The phase is read after the block: 0.25 + 512 / 48000 = 0.26067, whose sine is 0.99776.
    // Without the offset the same block would give 0.067.
    const double expected = std::sin (juce::MathConstants<double>::twoPi * (0.25 + 512.0 * 1.0 / kRate));
    EXPECT_NEAR (lfo->processBlock (512), expected, 1.0e-6);
    EXPECT_NEAR (lfo->getRawValue(), expected, 1.0e-6);
}

TEST (LFOProcessor, SettersClampToTheirRanges)
{
    // A saw of depth 1 after one block of 480 samples (10 ms) shows the phase reached.
    struct Case
    {
        const char* what;
        std::function<void (LFOProcessor&)> set;
        float expected;
    };

    // Wraps the phase, then maps 0..1 to -1..1: saw (0.51) is 0.02, and a phase of 1.01 gives the
    // same as 0.01.
    const auto saw = [] (double phase) { return (float) (2.0 * (phase - std::floor (phase)) - 1.0); };

    // At rate 0 the saw reads -0.99967; a phase that stood still would read -1, which the
    // tolerance of 1e-5 tells apart. With the offset at 1 the wave is halved to make room for it:
    // 0.5 * -0.98 + 0.5 = 0.01.
    const Case cases[] = {
        { "rate 5", [] (LFOProcessor& l) { l.setRate (5.0f); }, saw (0.05) },
        { "rate 0 runs at 1/60 Hz", [] (LFOProcessor& l) { l.setRate (0.0f); }, saw (0.01 / 60.0) },
        { "rate 100 runs at 20 Hz", [] (LFOProcessor& l) { l.setRate (100.0f); }, saw (0.2) },
        { "depth 2 is 1", [] (LFOProcessor& l) { l.setDepth (2.0f); }, saw (0.01) },
        { "depth -1 is 0", [] (LFOProcessor& l) { l.setDepth (-1.0f); }, 0.0f },
        { "phase offset 1.5 is 1", [] (LFOProcessor& l) { l.setPhaseOffset (1.5f); }, saw (0.01) },
        { "phase offset -0.5 is 0", [] (LFOProcessor& l) { l.setPhaseOffset (-0.5f); }, saw (0.01) },
        { "phase offset 0.5", [] (LFOProcessor& l) { l.setPhaseOffset (0.5f); }, saw (0.51) },
        { "offset 2 is 1", [] (LFOProcessor& l) { l.setOffset (2.0f); }, 0.5f * saw (0.01) + 0.5f },
        { "offset -3 is -1", [] (LFOProcessor& l) { l.setOffset (-3.0f); }, 0.5f * saw (0.01) - 0.5f },
    };

    for (const auto& c : cases)
    {
        auto lfo = plainLfo (LFOShape::Saw);
        c.set (*lfo);
        EXPECT_NEAR (lfo->processBlock (480), c.expected, 1.0e-5f) << c.what;
    }
}

TEST (LFOProcessor, OffsetAndDepthBoundTheOutput)
{
    struct Case
    {
        float offset, low, high;
    };

    // An offset of 1 puts the wave above zero and -1 puts it below, each half as wide as the range
    // that depth 0.5 covers at offset 0.
    for (auto c : { Case { 1.0f, 0.0f, 0.5f }, Case { -1.0f, -0.5f, 0.0f }, Case { 0.0f, -0.5f, 0.5f } })
    {
        for (int shape = 0; shape <= 4; ++shape)
        {
            // 7.3 Hz moves the phase by about 0.0097 a block, so 2000 blocks cover some 19 cycles
            // in steps fine enough to come near both ends of a wave.
            auto lfo = plainLfo (static_cast<LFOShape> (shape), 7.3f);
            lfo->setDepth (0.5f);
            lfo->setOffset (c.offset);

            float lowest = 1.0f, highest = -1.0f;
            for (int b = 0; b < 2000; ++b)
            {
                const float v = lfo->processBlock (64);
                lowest = std::min (lowest, v);
                highest = std::max (highest, v);
                ASSERT_GE (lfo->getRawValue(), -1.0f);
                ASSERT_LE (lfo->getRawValue(), 1.0f);
            }

            EXPECT_GE (lowest, c.low - 1.0e-6f) << "shape " << shape << " offset " << c.offset;
            EXPECT_LE (highest, c.high + 1.0e-6f) << "shape " << shape << " offset " << c.offset;
            // The range is used, not just respected.
            EXPECT_GT (highest - lowest, 0.3f) << "shape " << shape << " offset " << c.offset;
        }
    }
}

TEST (LFOProcessor, SampleAndHoldDrawsPerCycleFromItsOwnGenerator)
{
    // Drawing from a juce::Random moves its seed on, so an equal seed at the end shows that
    // nothing was drawn. It is read before the LFOs exist, so their construction is covered too.
    const auto systemSeed = juce::Random::getSystemRandom().getSeed();

    // 1 Hz at 48 kHz in blocks of 4800: a new cycle every ten blocks.
    auto lfo = plainLfo (LFOShape::SampleAndHold, 1.0f);
    auto other = plainLfo (LFOShape::SampleAndHold, 1.0f);

    std::vector<float> held, otherHeld;
    for (int b = 0; b < 50; ++b)
    {
        const float v = lfo->processBlock (4800);
        const float w = other->processBlock (4800);

        if (b % 10 == 0)
        {
            // Block 0 comes through here, so held is not empty when the other branch reads its
            // last value.
            held.push_back (v);
            otherHeld.push_back (w);
        }
        else
        {
            // Block 9 ends exactly where the cycle does and must still give the old value; the new
            // one is due in block 10.
            EXPECT_EQ (v, held.back()) << "held within a cycle, block " << b;
        }
    }

    for (size_t i = 1; i < held.size(); ++i)
        EXPECT_NE (held[i], held[i - 1]) << "new value at cycle " << i;

    EXPECT_NE (held, otherHeld) << "two LFOs draw different sequences";
    EXPECT_EQ (juce::Random::getSystemRandom().getSeed(), systemSeed) << "the system generator is not used";

    // reset() starts a new cycle at once.
    lfo->reset();
    EXPECT_NE (lfo->processBlock (16), held.back());
}

TEST (LFOProcessor, SlewMovesAboutNineteenPercentPerBlock)
{
    // A cycle lasts 60 s, so the held value H cannot change during the two blocks.
    auto lfo = plainLfo (LFOShape::SampleAndHold, 1.0f / 60.0f);
    lfo->setSlew (0.05f);

    // From 0 towards the held value H: after one block c*H, after two (2c - c^2)*H.
    const float first = lfo->processBlock (512);
    const float second = lfo->processBlock (512);
    ASSERT_NE (first, 0.0f);
    // H cancels out: second / first = 2 - c, so c is 2 minus the ratio. Here c = 1 - exp (-0.2133)
    // = 0.192.
    const double step = 2.0 - second / first;

    EXPECT_NEAR (step, 1.0 - std::exp (-(512.0 / 48000.0) / 0.05), 1.0e-4);
    EXPECT_NEAR (step, 0.19, 0.005);

    // A negative slew is none: the held value arrives at once.
    auto immediate = plainLfo (LFOShape::SampleAndHold);
    immediate->setSlew (-1.0f);
    const float v = immediate->processBlock (512);
    EXPECT_EQ (immediate->processBlock (512), v);
}

TEST (LFOProcessor, InvalidSampleRateNeverStallsThePhase)
{
    auto reference = plainLfo (LFOShape::Saw, 2.0f);
    // Replaces the 48 kHz of plainLfo. The phase reaches 1024 / 44100 = 0.0232 and the saw
    // -0.9536; at 48 kHz it would be -0.9573.
    reference->prepare (44100.0);
    const float expected = reference->processBlock (512);

    for (double rate : { 0.0, -48000.0, std::nan ("") })
    {
        // Not made by plainLfo, whose prepare with 48 kHz would already have replaced the default
        // rate.
        LFOProcessor lfo;
        lfo.setShape (LFOShape::Saw);
        lfo.setRate (2.0f);
        lfo.setDepth (1.0f);
        lfo.prepare (rate); // keeps the default 44.1 kHz
        const float v = lfo.processBlock (512);
        EXPECT_TRUE (std::isfinite (v)) << rate;
        EXPECT_FLOAT_EQ (v, expected) << rate;
    }
}

TEST (LFOProcessor, DisabledOrEmptyBlocksGiveZero)
{
    auto lfo = plainLfo (LFOShape::Square);
    // A square wave is either 1 or -1, so a 0 cannot be mistaken for its value.
    EXPECT_EQ (lfo->processBlock (0), 0.0f);
    EXPECT_EQ (lfo->processBlock (-5), 0.0f);
    EXPECT_EQ (lfo->processBlock (64), 1.0f);

    lfo->setEnabled (false);
    EXPECT_EQ (lfo->processBlock (64), 0.0f);
}

TEST (LFOProcessor, ProcessBlockAllocatesNothing)
{
    // 20 Hz passes 21 cycles in the 100 blocks, so new values are drawn while allocations are
    // counted.
    auto lfo = plainLfo (LFOShape::SampleAndHold, 20.0f);
    lfo->setSlew (0.01f);
    ScopedAllocationCounter counter;
    for (int b = 0; b < 100; ++b)
        lfo->processBlock (512);
    EXPECT_EQ (counter.count(), 0);
}
