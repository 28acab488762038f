/*
 * These tests check the decoder from its building blocks up to whole signals. First come the
 * interpolating resampler and the sizes that follow from the sample rate, then the per-channel
 * filters, which must equal the speaker responses summed with their decode weights. The later
 * tests run audio through prepare and decode, comparing the output with those filters or with a
 * slow convolution speaker by speaker. A decoder keeps history between decode calls, so tests that
 * need a plain response begin with a freshly prepared one.
 */
#include "audio/HrtfBinauralDecoder.h"
#include "audio/HrtfTables.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// Index order of the ambisonic input channels and of the decode weights. Y and Z come before X, so
// code that fills buffers or expected weights in x, y, z order would mix up the axes.
enum Channel
{
    W = 0,
    Y = 1,
    Z = 2,
    X = 3
};
// Serves both as the output channel number and as the second argument of getCombinedFilter.
enum Ear
{
    Left = 0,
    Right = 1
};

// JUCE leaves the samples of a newly sized buffer uninitialised, so the clear is what makes this
// silence.
juce::AudioBuffer<float> silence (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    buffer.clear();
    return buffer;
}
} // namespace

TEST (HrtfBinauralDecoder, ResampleHrirLengthsAndInterpolation)
{
    const float input[] = { 1.0f, 3.0f, -2.0f, 0.5f };

    struct Case
    {
        double target;
        size_t length;
    };

    // The expected length is 4 * target / 44100 rounded up: 4.35 gives 5 at 48 kHz and 8.71 gives
    // 9 at 96 kHz, while half the rate gives exactly 2.
    for (auto c : { Case { 44100.0, 4 }, Case { 48000.0, 5 }, Case { 96000.0, 9 }, Case { 22050.0, 2 } })
    {
        const auto out = resampleHrir (input, 4, 44100.0, c.target);
        ASSERT_EQ (out.size(), c.length) << c.target;

        const double ratio = 44100.0 / c.target;
        for (size_t j = 0; j < out.size(); ++j)
        {
            // Output sample j sits at input position t, between input i and its successor. Past
            // the last input the neighbour counts as zero, so the tail fades instead of holding:
            // at 48 kHz j = 4 gives t = 3.675, and 0.5 falls to 0.5 * (1 - 0.675) = 0.1625.
            const double t = (double) j * ratio;
            const auto i = (size_t) t;
            const double next = i + 1 < 4 ? input[i + 1] : 0.0;
            const double expected = i < 4 ? input[i] + (t - (double) i) * (next - input[i]) : 0.0;
            EXPECT_NEAR (out[j], expected, 1.0e-6) << c.target << " sample " << j;
        }
    }

    // The real response length rounds up too: 139.3 becomes 140 and 278.6 becomes 279.
    EXPECT_EQ (resampleHrir (hrtf::kHrirFrontLeftUpLeft, 128, 44100.0, 48000.0).size(), 140u);
    EXPECT_EQ (resampleHrir (hrtf::kHrirFrontLeftUpLeft, 128, 44100.0, 96000.0).size(), 279u);
    // A target rate of zero or below yields an empty result, not a huge or negative length.
    EXPECT_TRUE (resampleHrir (input, 4, 44100.0, 0.0).empty());
    EXPECT_TRUE (resampleHrir (input, 4, 44100.0, -48000.0).empty());
}

TEST (HrtfBinauralDecoder, FilterAndHistorySizesFollowTheSampleRate)
{
    struct Case
    {
        double rate;
        int filterLength, historySize;
    };

    // The history is the smallest power of two that holds the filter: 128 stays 128, 140 needs 256
    // and 279 needs 512. At 44100.9 Hz plain resampling would round 128.003 up to 129, so the
    // expected 128 pins down that a fraction of a hertz must not lengthen the filter and double
    // the history.
    for (auto c : { Case { 44100.0, 128, 128 }, Case { 44100.9, 128, 128 }, Case { 48000.0, 140, 256 },
                    Case { 96000.0, 279, 512 }, Case { 44000.0, 128, 128 } })
    {
        HrtfBinauralDecoder decoder;
        decoder.prepare (c.rate, 512);
        SCOPED_TRACE (c.rate);
        EXPECT_TRUE (decoder.isPrepared());
        EXPECT_EQ (decoder.getFilterLength(), c.filterLength);
        EXPECT_EQ (decoder.getHistorySize(), c.historySize);

        for (int ch = 0; ch < 4; ++ch)
            for (int ear = 0; ear < 2; ++ear)
                EXPECT_EQ ((int) decoder.getCombinedFilter (ch, ear).size(), c.filterLength);
    }

    // A rate of zero must leave the decoder unprepared, the state in which decode leaves the
    // output alone.
    HrtfBinauralDecoder invalid;
    invalid.prepare (0.0, 512);
    EXPECT_FALSE (invalid.isPrepared());
}

TEST (HrtfBinauralDecoder, CombinedFiltersFoldTheSpeakerWeightsAt44k1)
{
    HrtfBinauralDecoder decoder;
    decoder.prepare (44100.0, 512);

    // Eight speakers share the signal, hence the 1/8 in all weights; the three directional
    // channels are also scaled by the square root of 3. For the front left upper speaker, y =
    // 0.5417 gives a Y weight of about 0.2165 * 0.5417 = 0.117.
    const float k = std::sqrt (3.0f) / 8.0f;

    for (int s = 0; s < hrtf::kNumSpeakers; ++s)
    {
        const auto& sp = hrtf::kSpeakers[s];
        const float expected[4] = { 0.125f, k * sp.y, k * sp.z, k * sp.x };

        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ (decoder.getDecodeWeight (s, c), expected[c]) << s << "," << c;
    }

    // Unresampled at 44.1 kHz, so combined[c][e] is the plain weighted sum of the tables.
    for (int c = 0; c < 4; ++c)
    {
        for (int l = 0; l < hrtf::kHrirLength; ++l)
        {
            // Summed in double so that the reference adds almost no rounding error of its own to
            // the comparison with the float filters.
            double left = 0.0, right = 0.0;

            for (int s = 0; s < hrtf::kNumSpeakers; ++s)
            {
                left += (double) decoder.getDecodeWeight (s, c) * hrtf::kSpeakers[s].hrirLeft[l];
                right += (double) decoder.getDecodeWeight (s, c) * hrtf::kSpeakers[s].hrirRight[l];
            }

            EXPECT_NEAR (decoder.getCombinedFilter (c, Left)[(size_t) l], left, 1.0e-6);
            EXPECT_NEAR (decoder.getCombinedFilter (c, Right)[(size_t) l], right, 1.0e-6);
        }
    }
}

TEST (HrtfBinauralDecoder, ImpulseOnWYieldsTheCombinedWFiltersOnBothEars)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        HrtfBinauralDecoder decoder;
        decoder.prepare (rate, 512);
        const int length = decoder.getFilterLength();

        // With a single 1 at sample 0 of W, output sample j is just tap j times the make-up gain.
        // Samples from the filter length on, such as 140 to 511 at 48 kHz, must be zero, which
        // also catches a history read at the wrong offset.
        auto ambisonic = silence (4, 512);
        ambisonic.setSample (W, 0, 1.0f);
        auto output = silence (2, 512);
        decoder.decode (ambisonic, output, 512);

        for (int j = 0; j < 512; ++j)
        {
            const float left = j < length ? decoder.getCombinedFilter (W, Left)[(size_t) j] : 0.0f;
            const float right = j < length ? decoder.getCombinedFilter (W, Right)[(size_t) j] : 0.0f;
            ASSERT_NEAR (output.getSample (0, j), HrtfBinauralDecoder::kMakeUpGain * left, 1.0e-6f) << rate << " sample " << j;
            ASSERT_NEAR (output.getSample (1, j), HrtfBinauralDecoder::kMakeUpGain * right, 1.0e-6f) << rate << " sample " << j;
        }
    }
}

TEST (HrtfBinauralDecoder, ObjectInFrontSoundsEqualOnBothEars)
{
    HrtfBinauralDecoder decoder;
    decoder.prepare (48000.0, 512);

    // A source straight ahead at distance 0: W = s, X = s, Y = Z = 0.
    juce::AudioBuffer<float> ambisonic (4, 512);
    ambisonic.clear();
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int j = 0; j < 512; ++j)
    {
        const float s = noise (rng);
        ambisonic.setSample (W, j, s);
        ambisonic.setSample (X, j, s);
    }

    auto output = silence (2, 512);
    decoder.decode (ambisonic, output, 512);

    // Two silent ears would pass the equality check below, so first make sure that something is
    // heard.
    EXPECT_GT (output.getRMSLevel (0, 0, 512), 0.01f);
    // The speakers form mirrored left and right pairs whose W and X weights are equal, so swapping
    // the ears changes nothing in the sum. Y is what would tell the ears apart, and it is zero
    // here. The tolerance covers the different order in which rounding errors add up.
    for (int j = 0; j < 512; ++j)
        ASSERT_NEAR (output.getSample (0, j), output.getSample (1, j), 1.0e-5f) << j;
}

TEST (HrtfBinauralDecoder, AddsNothingWhenNotPrepared)
{
    HrtfBinauralDecoder decoder;
    juce::AudioBuffer<float> ambisonic (4, 64);
    ambisonic.clear();
    ambisonic.setSample (W, 0, 1.0f);
    juce::AudioBuffer<float> output (2, 64);

    // Returns true if decode left both channels exactly at the 0.25 filled in beforehand. The fill
    // is repeated on each call, so one check cannot influence the next.
    const auto decodeKeepsOutput = [&] {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (output.getWritePointer (ch), 0.25f, 64);

        decoder.decode (ambisonic, output, 64);

        for (int ch = 0; ch < 2; ++ch)
            for (int j = 0; j < 64; ++j)
                if (output.getSample (ch, j) != 0.25f)
                    return false;
        return true;
    };

    EXPECT_TRUE (decodeKeepsOutput()) << "never prepared";

    decoder.prepare (48000.0, 64);
    EXPECT_FALSE (decodeKeepsOutput()) << "prepared";

    decoder.reset();
    EXPECT_FALSE (decoder.isPrepared());
    EXPECT_TRUE (decodeKeepsOutput()) << "after reset";

    // Prepared again, the history starts from silence: the first block is the plain response.
    decoder.prepare (48000.0, 64);
    auto output2 = silence (2, 64);
    decoder.decode (ambisonic, output2, 64);
    // Tap 5 alone is expected. Had the earlier block stayed in the history, its impulse, 64
    // samples further back, would add tap 69 of the 140 taps.
    EXPECT_NEAR (output2.getSample (0, 5), HrtfBinauralDecoder::kMakeUpGain * decoder.getCombinedFilter (W, Left)[5], 1.0e-6f);
}

TEST (HrtfBinauralDecoder, MatchesADirectSpeakerConvolutionAcrossBlocks)
{
    constexpr int total = 3000;
    std::mt19937 rng (1234);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    juce::AudioBuffer<float> input (4, total);
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < total; ++j)
            input.setSample (c, j, noise (rng));

    for (double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        HrtfBinauralDecoder decoder;
        decoder.prepare (rate, 512);

        // Odd block sizes, a single sample and a block longer than the history.
        juce::AudioBuffer<float> output (2, total);
        output.clear();
        int start = 0;
        // The sizes must add up to total, or the end of the output would stay unwritten. The 1000
        // also exceeds the 512 passed to prepare.
        for (int size : { 441, 1, 77, 512, 300, 1000, 669 })
        {
            // These buffers refer to a section of the long ones without copying, so decode writes
            // straight into output at the right offset.
            juce::AudioBuffer<float> in (input.getArrayOfWritePointers(), 4, start, size);
            juce::AudioBuffer<float> out (output.getArrayOfWritePointers(), 2, start, size);
            decoder.decode (in, out, size);
            start += size;
        }
        ASSERT_EQ (start, total);

        // The long way round: decode to the eight speakers, convolve each with its own two ear
        // responses (resampled like the decoder's), sum.
        const float k = std::sqrt (3.0f) / 8.0f;
        std::vector<double> expected[2] = { std::vector<double> (total), std::vector<double> (total) };

        for (const auto& speaker : hrtf::kSpeakers)
        {
            std::vector<double> feed (total);
            for (int j = 0; j < total; ++j)
                feed[(size_t) j] = 0.125 * input.getSample (W, j) + k * speaker.y * input.getSample (Y, j)
                                   + k * speaker.z * input.getSample (Z, j) + k * speaker.x * input.getSample (X, j);

            const float* ears[2] = { speaker.hrirLeft, speaker.hrirRight };
            for (int ear = 0; ear < 2; ++ear)
            {
                // Resampling each response before the sum gives the same result as resampling the
                // combined filter, because linear interpolation is a linear operation. That is why
                // this detour can be compared with the decoder.
                const auto response = rate == 44100.0 ? std::vector<float> (ears[ear], ears[ear] + hrtf::kHrirLength)
                                                      : resampleHrir (ears[ear], hrtf::kHrirLength, 44100.0, rate);

                for (int j = 0; j < total; ++j)
                    for (size_t l = 0; l < response.size() && l <= (size_t) j; ++l)
                        expected[ear][(size_t) j] += (double) response[l] * feed[(size_t) j - l];
            }
        }

        for (int ear = 0; ear < 2; ++ear)
            for (int j = 0; j < total; ++j)
                ASSERT_NEAR (output.getSample (ear, j), HrtfBinauralDecoder::kMakeUpGain * expected[ear][(size_t) j],
                             HrtfBinauralDecoder::kMakeUpGain * 2.0e-5)
                    << "ear " << ear << " sample " << j;
    }
}

TEST (HrtfBinauralDecoder, DecodeAllocatesNothing)
{
    HrtfBinauralDecoder decoder;
    decoder.prepare (48000.0, 512);
    juce::AudioBuffer<float> ambisonic (4, 512);
    ambisonic.clear();
    ambisonic.setSample (W, 3, 1.0f);
    juce::AudioBuffer<float> output (2, 512);
    output.clear();

    // Preparation and buffers come before the counter, since they may allocate. The second decode
    // covers a block that starts with history from the first.
    ScopedAllocationCounter counter;
    decoder.decode (ambisonic, output, 512);
    decoder.decode (ambisonic, output, 512);
    EXPECT_EQ (counter.count(), 0);
}
