/*
 * Checks the built-in effects against results worked out apart from them: echo positions and
 * levels for the delay, a tanh formula for the distortion, a doubled input for the reverb at mix
 * 0, bounds for the chorus, and a sample-by-sample delay line as reference. The helper render cuts
 * a mono signal into blocks and collects channel 0, while tests that need one channel or different
 * channels call processBlock on their own buffers. Processing is in place, so an input needed
 * later is kept or copied before the call. Tests that pin a smoothed parameter set its current and
 * target value together, so no ramp shows in the output; only the last test starts glides.
 */
#include <gtest/gtest.h>

#include <limits>

#include "audio/ChorusEffect.h"
#include "audio/DelayEffect.h"
#include "audio/DistortionEffect.h"
#include "audio/FXChainProcessor.h"
#include "audio/ReverbEffect.h"
#include "support/JuceAssertionCapture.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>

namespace
{
/** Runs a mono signal (copied to both channels) through a processor in blocks; returns channel 0. */
std::vector<float> render (juce::AudioProcessor& fx, const std::vector<float>& input, int blockSize)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
    {
        const auto n = (int) std::min ((size_t) blockSize, input.size() - start);
        // The last block may be shorter: 48000 samples in blocks of 512 give 93 full blocks and
        // one of 384. The final argument keeps the storage already allocated when the buffer
        // shrinks.
        buffer.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample (c, i, input[start + (size_t) i]);
        fx.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            out[start + (size_t) i] = buffer.getSample (0, i);
    }
    return out;
}

// The length must be at least 1, since the first sample is written without a check.
std::vector<float> impulse (size_t length)
{
    std::vector<float> signal (length, 0.0f);
    signal[0] = 1.0f;
    return signal;
}
} // namespace

TEST (DelayEffect, ImpulseGivesDryShareThenEchoesFallingByTheFeedback)
{
    DelayEffect delay;
    delay.prepareToPlay (48000.0, 512);

    const auto out = render (delay, impulse (48000), 512);

    // 300 ms at 48 kHz is 14400 samples; each echo is 0.4 times the one before, the first
    // 0.3 (the wet share), up to the interpolation of the delay's tiny fractional part.
    std::vector<float> expected (out.size(), 0.0f);
    // At time 0 only the dry share is heard. The echoes then go 0.3, 0.3 * 0.4 = 0.12 and 0.12 *
    // 0.4 = 0.048; the next would fall at 57600, past the 48000 samples rendered.
    expected[0] = 0.7f;
    expected[14400] = 0.3f;
    expected[28800] = 0.12f;
    expected[43200] = 0.048f;

    // ASSERT rather than EXPECT, so an echo in the wrong place stops at its first bad sample
    // instead of reporting thousands.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR (out[i], expected[i], 1.0e-3) << "sample " << i;
}

TEST (DelayEffect, DelayTimeIsHeldBetweenOneSampleAndTheLineLength)
{
    struct Case
    {
        float ms;
        double rate;
        float samples;
    };
    const Case cases[] { { 5000.0f, 48000.0, 192000.0f }, // asks for 240000
                         { 5000.0f, 96000.0, 192000.0f }, // 2 s at 96 kHz
                         { 2000.0f, 48000.0, 96000.0f },
                         { 0.0f, 48000.0, 1.0f },
                         { -20.0f, 48000.0, 1.0f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (DelayEffect::delayInSamples (c.ms, c.rate), c.samples) << c.ms << " ms at " << c.rate;
}

// With feedback 0 and mix 1 the output is the delayed impulse alone, so sample 0 must be silent
// and exactly one sample is 1. The values are set before prepareToPlay, so the expected result
// also depends on that call keeping them.
TEST (DelayEffect, LongestAndShortestTimesEchoWhereTheyShouldWithoutAssertions)
{
    for (const auto& [ms, echoAt] : { std::pair { 5000.0f, 192000 }, std::pair { 0.0f, 1 } })
    {
        DelayEffect delay;
        delay.delayTimeMs = ms;
        delay.feedbackSmoother.setCurrentAndTargetValue (0.0f);
        delay.mixSmoother.setCurrentAndTargetValue (1.0f);

        // Begins before prepareToPlay, so that assertions raised while preparing count as well as
        // those raised while rendering.
        JuceAssertionCapture assertions;
        delay.prepareToPlay (48000.0, 4096);
        // Ten samples beyond the echo show that nothing follows it. For the long delay that makes
        // 192010 samples, 46 blocks of 4096 and one of 3594; for the short one a single block of
        // 11.
        const auto out = render (delay, impulse ((size_t) echoAt + 10), 4096);
        EXPECT_EQ (assertions.finish(), 0) << assertions.text();

        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ (out[i], i == (size_t) echoAt ? 1.0f : 0.0f) << ms << " ms, sample " << i;
    }
}

TEST (DistortionEffect, ShapesByDriveAndMix)
{
    struct Case
    {
        float drive, mix, x, expected;
    };
    // The expected values follow mix * tanh (x * (1 + 20 * drive)) + (1 - mix) * x. For drive 0.5,
    // mix 0.5 and x 0.2 the gain is 11, which gives 0.5 * tanh (2.2) + 0.5 * 0.2, the last case.
    const Case cases[] { { 0.7f, 0.0f, 0.1f, 0.1f }, { 1.0f, 0.0f, -0.83f, -0.83f }, { 0.0f, 1.0f, 0.5f, std::tanh (0.5f) }, { 1.0f, 1.0f, 0.1f, std::tanh (2.1f) }, { 0.5f, 0.5f, 0.2f, 0.5f * std::tanh (2.2f) + 0.1f } };

    for (const auto& c : cases)
    {
        DistortionEffect distortion;
        distortion.prepareToPlay (48000.0, 16);
        // Set after prepareToPlay and without a ramp, because each of the 16 output samples is
        // compared with the same settled value.
        distortion.driveSmoother.setCurrentAndTargetValue (c.drive);
        distortion.mixSmoother.setCurrentAndTargetValue (c.mix);

        const auto out = render (distortion, std::vector<float> (16, c.x), 16);
        for (auto y : out)
        {
            if (c.mix == 0.0f)
                ASSERT_EQ (y, c.x) << "mix 0 must give the input exactly";
            else
                ASSERT_NEAR (y, c.expected, 1.0e-6) << "drive " << c.drive << " mix " << c.mix;
        }
    }
}

TEST (DistortionEffect, ANaNAnywhereInABlockStaysOneAndLeavesTheRestAlone)
{
    // Seven samples: JUCE's vector operations work the first four together and the last three
    // one by one, where a NaN passes their clip.
    for (const int at : { 1, 5, 6 })
    {
        DistortionEffect distortion;
        distortion.prepareToPlay (48000.0, 7);
        distortion.driveSmoother.setCurrentAndTargetValue (1.0f);
        distortion.mixSmoother.setCurrentAndTargetValue (1.0f);

        std::vector<float> in (7, 0.1f);
        in[(size_t) at] = std::numeric_limits<float>::quiet_NaN();
        const auto out = render (distortion, in, 7);
        for (size_t i = 0; i < out.size(); ++i)
        {
            // NaN is unequal even to itself, so it needs isnan. The neighbours must still be tanh
            // (0.1 * 21), which shows that the bad sample did not spread.
            if (i == (size_t) at)
                EXPECT_TRUE (std::isnan (out[i])) << "NaN at " << at;
            else
                EXPECT_NEAR (out[i], std::tanh (2.1f), 1.0e-6) << "NaN at " << at << ", sample " << i;
        }
    }
}

TEST (ReverbEffect, MixZeroDoublesTheInputOnStereoAndMonoBuffers)
{
    for (int channels : { 2, 1 })
    {
        ReverbEffect reverb;
        reverb.mixLevel = 0.0f;
        reverb.updateWetDry();
        reverb.prepareToPlay (48000.0, 256);

        juce::AudioBuffer<float> buffer (channels, 256);
        // The channel number shifts the phase, so the two channels differ and a swap or a mix
        // between them would fail the comparison.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, std::sin (0.05f * (float) i + (float) c));
        // A deep copy, taken before processBlock overwrites the buffer with its output.
        juce::AudioBuffer<float> input (buffer);
        juce::MidiBuffer midi;

        reverb.processBlock (buffer, midi);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (c, i), 2.0f * input.getSample (c, i)) << channels << " channels";
    }
}

TEST (ReverbEffect, MonoBufferRingsOnAfterAnImpulse)
{
    ReverbEffect reverb;
    reverb.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (1, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    reverb.processBlock (buffer, midi);

    // Blocks of silence after it carry only the tail (the shortest comb is longer than 1000
    // samples at this rate).
    float tail = 0.0f;
    for (int block = 0; block < 8; ++block)
    {
        // The buffer still holds the previous output; without clearing, the tail would be fed back
        // in as new input and the test would no longer measure ringing alone.
        buffer.clear();
        reverb.processBlock (buffer, midi);
        tail = std::max (tail, buffer.getMagnitude (0, 0, 512));
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
    }
    EXPECT_GT (tail, 1.0e-3f);
}

TEST (ChorusEffect, OutputIsFiniteAndModulatedAlsoForLongBlocks)
{
    ChorusEffect chorus;
    chorus.prepareToPlay (48000.0, 256);

    std::vector<float> input (48000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 440.0f * (float) i / 48000.0f);

    // Blocks of 1000 are longer than the 256 the chorus was prepared for.
    JuceAssertionCapture assertions;
    const auto out = render (chorus, input, 1000);
    EXPECT_EQ (assertions.finish(), 0) << assertions.text();

    double difference = 0.0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out[i])) << i;
        ASSERT_LT (std::abs (out[i]), 2.0f) << i;
        difference += std::abs (out[i] - input[i]);
    }
    // The mean absolute difference from the input must exceed 0.01, so an effect that merely
    // passed the signal through would fail.
    EXPECT_GT (difference / (double) out.size(), 0.01);
}

TEST (BuiltInEffects, NamesAndTails)
{
    DelayEffect delay;
    ReverbEffect reverb;
    ChorusEffect chorus;
    DistortionEffect distortion;
    FXChainProcessor chain;

    // The chain is queried as constructed, with nothing added to it, and still has to report a 3
    // second tail.
    const std::pair<juce::AudioProcessor*, std::pair<const char*, double>> table[] {
        { &delay, { "Delay", 2.0 } }, { &reverb, { "Reverb", 3.0 } }, { &chorus, { "Chorus", 0.0 } }, { &distortion, { "Distortion", 0.0 } }, { &chain, { "FXChain", 3.0 } }
    };

    for (const auto& [fx, expected] : table)
    {
        EXPECT_EQ (fx->getName(), expected.first);
        EXPECT_EQ (fx->getTailLengthSeconds(), expected.second) << expected.first;
        EXPECT_EQ (fx->getTotalNumInputChannels(), 2) << expected.first;
        EXPECT_EQ (fx->getTotalNumOutputChannels(), 2) << expected.first;
        EXPECT_FALSE (fx->hasEditor());
    }
}

TEST (DelayEffect, MatchesASampleBySampleLineAtEveryDelayBlockSizeAndGlide)
{
    // The line read and written one sample at a time, with feedback and mix stepped per sample:
    // the block-wise delay must give the same samples.
    struct Case
    {
        float delayMs;
        int blockSize;
        int blocks;
    };
    // At 48 kHz a millisecond is 48 samples, so 5.3333334 ms is 256. The last case runs 50 * 4096
    // = 204800 samples, more than the 192000 of the longest delay, so its echoes are reached.
    const Case cases[] { { 0.0f, 512, 8 },        // one sample, shorter than any block
                         { 0.052f, 37, 40 },      // 2.5 samples
                         { 2.1f, 512, 8 },        // 100.8 samples, within a block
                         { 5.3333334f, 256, 8 },  // one block
                         { 300.0f, 1000, 60 },    // longer than a block
                         { 5000.0f, 4096, 50 } }; // the whole line, wrapping round it

    constexpr double rate = 48000.0;
    // The fixed seed makes signals and glides the same on each run, so a failure can be repeated.
    juce::Random random (7);

    for (const auto& c : cases)
    {
        DelayEffect delay;
        delay.delayTimeMs = c.delayMs;
        delay.prepareToPlay (rate, c.blockSize);

        juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line { DelayEffect::maximumDelaySamples };
        line.prepare ({ rate, (juce::uint32) c.blockSize, 2 });
        line.setDelay (DelayEffect::delayInSamples (c.delayMs, rate));
        // Copies by value, taken after prepareToPlay so that they start in the same state as the
        // effect's own smoothers. From here the two sets advance separately and must be given the
        // same targets.
        auto feedback = delay.feedbackSmoother;
        auto mix = delay.mixSmoother;

        juce::AudioBuffer<float> buffer (2, c.blockSize), expected (2, c.blockSize);
        juce::MidiBuffer midi;

        for (int b = 0; b < c.blocks; ++b)
        {
            if (b % 3 == 1) // glides begin now and then, some across block ends
            {
                // Drawn once and handed to both smoothers of a pair; separate draws would make the
                // reference glide elsewhere. The feedback stays below 0.95, so the echoes die
                // away.
                const auto fb = random.nextFloat() * 0.95f, m = random.nextFloat();
                for (auto* s : { &delay.feedbackSmoother, &feedback })
                    s->setTargetValue (fb);
                for (auto* s : { &delay.mixSmoother, &mix })
                    s->setTargetValue (m);
            }

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            expected.makeCopyOf (buffer, true);

            for (int i = 0; i < c.blockSize; ++i)
            {
                // Stepped once per frame, outside the channel loop: both channels share the value,
                // and stepping per channel would run the glide at twice its speed.
                const auto fb = feedback.getNextValue(), m = mix.getNextValue();
                for (int ch = 0; ch < 2; ++ch)
                {
                    const auto x = expected.getSample (ch, i);
                    // The pop comes before the push because the pushed value contains the delayed
                    // sample as feedback. This order needs a delay of at least one sample, which
                    // delayInSamples gives even for 0 ms.
                    const auto d = line.popSample (ch);
                    line.pushSample (ch, x + fb * d);
                    expected.setSample (ch, i, (1.0f - m) * x + m * d);
                }
            }

            delay.processBlock (buffer, midi);

            // Compared for exact equality, not within a tolerance, so even a change in rounding
            // inside the block-wise delay can fail here.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), expected.getSample (ch, i))
                        << c.delayMs << " ms, block " << b << ", channel " << ch << ", sample " << i;
        }
    }
}
