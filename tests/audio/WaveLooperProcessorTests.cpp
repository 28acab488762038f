#include <gtest/gtest.h>

#include "audio/SourceRender.h"
#include "audio/WaveLooperProcessor.h"
#include "support/AllocationCounter.h"

#include <cmath>

using namespace sourcetest;

namespace
{
constexpr double deviceRate = 44100.0;

/** A prepared looper over a ramp of 1000 frames (frame i = i) at the device rate. */
struct RampLooper
{
    explicit RampLooper (int frames = 1000, double fileRate = deviceRate)
    {
        looper.setFileData (ramp (frames), fileRate);
        looper.prepareToPlay (deviceRate, 512);
    }

    AtomicPosition position;
    WaveLooperProcessor looper { position };
};

/** The read position as the looper itself would wrap it into frames s..e, end frame included,
    one region width at a time. */
double wrapStepByStep (double p, double s, double e)
{
    while (p >= e + 1.0)
        p -= e - s + 1.0;
    while (p < s)
        p += e - s + 1.0;
    return p;
}
} // namespace

TEST (WaveLooper, PlaysTheRegionAtItsRateAndDirection)
{
    // The ramp makes every output sample equal to the read position.
    struct Case
    {
        const char* name;
        double rate, start, end;
        bool looping;
        std::vector<std::pair<int, float>> expected; // output index, value
    };

    const std::vector<Case> cases {
        { "forward, whole file", 1.0, 0.0, 1.0, true, { { 0, 0.0f }, { 998, 998.0f }, { 999, 999.0f }, { 1000, 0.0f }, { 1001, 1.0f } } },
        { "half speed", 0.5, 0.0, 1.0, true, { { 1, 0.5f }, { 7, 3.5f } } },
        { "beyond +2 plays at 2", 3.5, 0.0, 1.0, true, { { 1, 2.0f }, { 10, 20.0f } } },
        { "backwards from the last frame", -1.0, 0.0, 1.0, true, { { 0, 999.0f }, { 1, 998.0f }, { 999, 0.0f }, { 1000, 999.0f } } },
        { "beyond -2 plays at -2", -9.0, 0.0, 1.0, true, { { 0, 999.0f }, { 1, 997.0f } } },
        // Frames 199..799: trigger puts it at 799.2, between the end frame and the start frame.
        { "start above end: region 0.2..0.8, starts at 0.8", 1.0, 0.8, 0.2, true, { { 0, 679.0f }, { 1, 199.2f }, { 2, 200.2f } } },
        { "backwards into a region: the first wrap enters it", -1.0, 0.2, 0.8, true, { { 0, 999.0f }, { 1, 397.0f }, { 2, 396.0f } } },
        { "across a region's seam the frame after the end frame is the start frame", 0.5, 0.2, 0.8, true, { { 1199, 619.0f }, { 1200, 319.0f }, { 1201, 199.3f }, { 1202, 199.8f } } },
        { "loop points outside 0..1 act as 0 and 1", 1.0, -0.5, 1.5, true, { { 0, 0.0f }, { 999, 999.0f }, { 1000, 0.0f } } },
        { "not looping: from the loop start to the file's end", 1.0, 0.5, 0.6, false, { { 0, 499.5f }, { 499, 998.5f }, { 500, 999.0f }, { 501, 0.0f }, { 1500, 0.0f } } },
        { "not looping backwards: to the first frame", -1.0, 0.5, 0.6, false, { { 0, 999.0f }, { 998, 1.0f }, { 999, 0.0f }, { 1000, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RampLooper r;
        r.looper.setPlaybackRate (c.rate);
        r.looper.setLoopStart (c.start);
        r.looper.setLoopEnd (c.end);
        r.looper.setLooping (c.looping);
        r.looper.trigger();
        const auto out = render (r.looper, 2000, 441);

        for (const auto& [index, value] : c.expected)
        {
            EXPECT_NEAR (out.getSample (0, index), value, 1e-3) << "at " << index;
            EXPECT_EQ (out.getSample (1, index), out.getSample (0, index));
        }

        EXPECT_EQ (r.looper.isPlaying(), c.looping) << "only a non-looping pass ends by itself";
    }
}

TEST (WaveLooper, AFileOfWholeCyclesLoopsWithoutASeamAtEveryRate)
{
    // 2 s of 440 Hz at 44.1 kHz: 880 whole cycles in 88,200 frames, so the file repeated is one
    // unbroken sine. Loop start 0 and end 1 must play every frame once per cycle.
    constexpr int frames = 88200;
    const auto file = makeSample (1, frames, [] (int, int i) {
        return (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / deviceRate));
    });
    const auto* x = file.getReadPointer (0);

    // The file read as if repeated for ever, with linear interpolation.
    const auto repeated = [x] (double p) {
        const auto k = std::floor (p), f = p - k;
        const auto i0 = (int) (k - frames * std::floor (k / frames));
        const auto i1 = (i0 + 1) % frames;
        return (double) x[i0] + (double) (x[i1] - x[i0]) * f;
    };

    double fileStep = std::abs (x[0] - x[frames - 1]); // the sine's own largest step, the seam's pair too
    for (int i = 1; i < frames; ++i)
        fileStep = std::max (fileStep, (double) std::abs (x[i] - x[i - 1]));

    for (const auto rate : { 1.0, -1.0, 0.73, -0.73, 1.37 })
    {
        SCOPED_TRACE (rate);
        AtomicPosition position;
        WaveLooperProcessor looper { position };
        looper.setFileData (makeSample (1, frames, [x] (int, int i) { return x[i]; }), deviceRate);
        looper.prepareToPlay (deviceRate, 512);
        looper.setPlaybackRate (rate);
        looper.trigger();

        // Across three seams, in blocks that never line up with them.
        const auto numSamples = (int) (3.5 * frames / std::abs (rate));
        const auto out = render (looper, numSamples, 441);
        const auto start = rate > 0.0 ? 0.0 : frames - 1.0;

        double largestStep = 0.0;
        int largestAt = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto expected = repeated (start + i * rate);
            if (std::abs (rate) == 1.0)
                ASSERT_EQ (out.getSample (0, i), (float) expected) << "output sample " << i;
            else
                ASSERT_NEAR (out.getSample (0, i), expected, 1e-5) << "output sample " << i;

            if (i > 0 && std::abs (out.getSample (0, i) - out.getSample (0, i - 1)) > largestStep)
            {
                largestStep = std::abs (out.getSample (0, i) - out.getSample (0, i - 1));
                largestAt = i;
            }
        }

        // No step at a seam beyond what the sine itself takes at this rate.
        EXPECT_LE (largestStep, std::abs (rate) * fileStep * 1.0001) << "at output sample " << largestAt;
    }
}

TEST (WaveLooper, ThePlayheadStaysInTheRegionAtEveryRate)
{
    // The playhead is where the next sample is read, over the file's length. A step of several
    // frames (rate 2 of a 96 kHz file on a 44.1 kHz device: 4.35) must not show where it would
    // have gone past the region's end or below its start, only where the wrap puts it.
    struct Rates
    {
        double file, device;
    };
    struct Region
    {
        double start, end;
    };
    constexpr int frames = 1000;
    const Rates sampleRates[] { { 96000.0, 44100.0 }, { 44100.0, 48000.0 }, { 48000.0, 48000.0 } };
    const Region regions[] { { 0.0, 1.0 }, { 0.2, 0.8 }, { 0.8, 0.2 }, { 0.995, 1.0 }, { 0.0, 0.003 } };
    const int blockSizes[] { 1, 7, 441, 2, 512, 3 };

    // One case; a failure ends only its own case.
    const auto play = [&] (double rate, Rates sampleRate, Region region, bool looping) {
        AtomicPosition position;
        WaveLooperProcessor looper { position };
        looper.setFileData (ramp (frames), sampleRate.file);
        looper.prepareToPlay (sampleRate.device, 512);
        looper.setPlaybackRate (rate);
        looper.setLoopStart (region.start);
        looper.setLoopEnd (region.end);
        looper.setLooping (looping);
        looper.trigger();

        // The region as shown: its first frame to the end of its last.
        const auto s = (int) (std::min (region.start, region.end) * (frames - 1));
        const auto e = (int) (std::max (region.start, region.end) * (frames - 1));
        const auto lowest = looping ? (float) ((double) s / frames) : 0.0f;
        const auto highest = looping ? (float) ((e + 1.0) / frames) : 1.0f;

        float seenLow = 1.0f, seenHigh = 0.0f;
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int b = 0; b < 1000 && looper.isPlaying(); ++b)
        {
            block.setSize (2, blockSizes[b % std::size (blockSizes)], false, false, true);
            looper.processBlock (block, midi);
            const auto shown = looper.getPlayhead();
            ASSERT_GE (shown, 0.0f) << "block " << b;
            ASSERT_LE (shown, 1.0f) << "block " << b;
            ASSERT_GE (shown, lowest - 1e-6f) << "block " << b;
            ASSERT_LE (shown, highest + 1e-6f) << "block " << b;
            seenLow = std::min (seenLow, shown);
            seenHigh = std::max (seenHigh, shown);
        }

        if (looping)
        {
            EXPECT_TRUE (looper.isPlaying());
            EXPECT_GT (seenHigh - seenLow, 0.5f * (highest - lowest)) << "the playhead moves over the region";
        }
        else
        {
            EXPECT_FALSE (looper.isPlaying());
            EXPECT_EQ (looper.getPlayhead(), rate > 0.0 ? 1.0f : 0.0f) << "a pass shows the end it ran off";
        }
    };

    for (const auto rate : { 1.0, 2.0, -1.37, 0.5, -2.0, 3.3, 1.37, -0.73 })
        for (const auto sampleRate : sampleRates)
            for (const auto region : regions)
                for (const bool looping : { true, false })
                {
                    SCOPED_TRACE (juce::String ("rate ") + juce::String (rate) + ", " + juce::String (sampleRate.file) + " on "
                                  + juce::String (sampleRate.device) + ", region " + juce::String (region.start) + ".."
                                  + juce::String (region.end) + (looping ? ", looping" : ", once"));
                    play (rate, sampleRate, region, looping);
                }
}

TEST (WaveLooper, ThePlayheadIsTheNextReadPosition)
{
    // A whole-file loop at rate 1: after 999 samples frame 999 is next, after 1000 frame 0 again.
    RampLooper r (1000);
    r.looper.trigger();
    render (r.looper, 999);
    EXPECT_FLOAT_EQ (r.looper.getPlayhead(), 0.999f);
    EXPECT_EQ (render (r.looper, 1).getSample (0, 0), 999.0f);
    EXPECT_EQ (r.looper.getPlayhead(), 0.0f);
    EXPECT_EQ (render (r.looper, 1).getSample (0, 0), 0.0f);
    EXPECT_FLOAT_EQ (r.looper.getPlayhead(), 0.001f);
}

TEST (WaveLooper, StoresClampedParameters)
{
    AtomicPosition position;
    WaveLooperProcessor looper (position);
    EXPECT_DOUBLE_EQ (looper.getPlaybackRate(), 1.0);
    EXPECT_TRUE (looper.isLooping());

    looper.setPlaybackRate (-7.0);
    looper.setLoopStart (-1.0);
    looper.setLoopEnd (3.0);
    EXPECT_DOUBLE_EQ (looper.getPlaybackRate(), -2.0);
    EXPECT_DOUBLE_EQ (looper.getLoopStart(), 0.0);
    EXPECT_DOUBLE_EQ (looper.getLoopEnd(), 1.0);

    looper.setPlaybackRate (std::nan (""));
    EXPECT_DOUBLE_EQ (looper.getPlaybackRate(), 0.0) << "a rate that is not a number must not reach the read position";
}

TEST (WaveLooper, NonLoopingEndClearsTheRestOfTheBlockAndStaysSilent)
{
    RampLooper r;
    r.looper.setLooping (false);
    r.looper.setLoopStart (0.5);
    r.looper.trigger();

    juce::AudioBuffer<float> block (2, 600);
    block.clear();
    juce::MidiBuffer midi;
    r.looper.processBlock (block, midi);

    EXPECT_FLOAT_EQ (block.getSample (0, 500), 999.0f);
    EXPECT_EQ (block.getMagnitude (501, 99), 0.0f);
    EXPECT_FALSE (r.looper.isPlaying());
    EXPECT_EQ (r.looper.getPlayhead(), 1.0f) << "the playhead shows the end the pass ran off";

    EXPECT_EQ (render (r.looper, 1000).getMagnitude (0, 1000), 0.0f);
}

TEST (WaveLooper, NearZeroRateHoldsThePositionAndResumesFromIt)
{
    RampLooper r;
    r.looper.trigger();
    render (r.looper, 100);

    r.looper.setPlaybackRate (0.0005);
    EXPECT_EQ (render (r.looper, 512).getMagnitude (0, 512), 0.0f);
    EXPECT_TRUE (r.looper.isPlaying());

    r.looper.setPlaybackRate (1.0);
    EXPECT_FLOAT_EQ (render (r.looper, 1).getSample (0, 0), 100.0f);
}

TEST (WaveLooper, ZeroWidthRegionIsSilentAndHoldsThePosition)
{
    RampLooper r;
    r.looper.setLoopStart (0.5);
    r.looper.setLoopEnd (0.5);
    r.looper.trigger();

    // Would never return if the wrap kept stepping by a width of zero.
    EXPECT_EQ (render (r.looper, 2048).getMagnitude (0, 2048), 0.0f);
    EXPECT_TRUE (r.looper.isPlaying());

    r.looper.setLoopEnd (1.0);
    EXPECT_FLOAT_EQ (render (r.looper, 1).getSample (0, 0), 499.5f) << "resumes where trigger put it";
}

TEST (WaveLooper, WrapsAFarPositionAtOnceWithTheStepwiseResult)
{
    struct Case
    {
        double position, s, e, expected;
    };

    // Frames 2..10 are 9 wide: positions 2 <= p < 11.
    for (const auto& c : std::vector<Case> { { 12.5, 2, 10, 3.5 }, { 10.5, 2, 10, 10.5 }, { 11, 2, 10, 2 }, { 20, 2, 10, 2 }, { 1.5, 2, 10, 10.5 }, { -7, 2, 10, 2 }, { -6, 2, 10, 3 }, { 2, 2, 10, 2 }, { 5.25, 2, 10, 5.25 }, { 1234.75, 3, 7, 4.75 } })
    {
        EXPECT_DOUBLE_EQ (WaveLooperProcessor::wrapIntoRegion (c.position, c.s, c.e), c.expected) << c.position;
        EXPECT_DOUBLE_EQ (wrapStepByStep (c.position, c.s, c.e), c.expected) << c.position;
    }

    // 1.1e14 steps of the width away: instant, and exact (10^15 leaves 1 over 9).
    EXPECT_DOUBLE_EQ (WaveLooperProcessor::wrapIntoRegion (1.0e15 + 0.5, 0.0, 8.0), 1.5);

    // Just below a start of 2^19 the step back up to the region's end rounds onto the end: that
    // is the start, the same point of the loop, and never a position outside the region.
    EXPECT_EQ (WaveLooperProcessor::wrapIntoRegion (std::nextafter (524288.0, 0.0), 524288.0, 524297.0), 524288.0);

    // In the render: a region shrunk far below the play position lands where stepping would.
    RampLooper r (1000000);
    r.looper.setLoopStart (0.9);
    r.looper.trigger();
    r.looper.setLoopStart (0.0);
    r.looper.setLoopEnd (0.00001); // frames 0..9, positions 0 <= p < 10
    const auto out = render (r.looper, 4);

    auto expected = 0.9 * 999999.0;
    EXPECT_NEAR (out.getSample (0, 0), expected, 0.1);

    for (int i = 1; i < 4; ++i)
    {
        expected = wrapStepByStep (expected + 1.0, 0.0, 9.0);
        EXPECT_NEAR (out.getSample (0, i), expected, 1e-3);
    }
}

TEST (WaveLooper, ReadsTheFileAtItsOwnRate)
{
    // On the 44.1 kHz device; a file without a usable rate plays at the device rate.
    for (const auto& [fileRate, framesPerSample] : { std::pair { 48000.0, 48000.0 / 44100.0 }, std::pair { 22050.0, 0.5 },
                                                     std::pair { 0.0, 1.0 }, std::pair { -48000.0, 1.0 },
                                                     std::pair { std::nan (""), 1.0 } })
    {
        RampLooper r (1000, fileRate);
        r.looper.trigger();
        const auto out = render (r.looper, 600);

        for (int i : { 1, 100, 441, 599 })
            EXPECT_NEAR (out.getSample (0, i), i * framesPerSample, 1e-3) << fileRate << " at " << i;
    }
}

TEST (WaveLooper, MapsFileChannelsOntoTheOutputs)
{
    AtomicPosition position;
    WaveLooperProcessor looper (position);
    looper.prepareToPlay (deviceRate, 512);

    looper.setFileData (makeSample (1, 100, [] (int, int i) { return 0.01f * (float) i; }), deviceRate);
    looper.trigger();
    auto out = render (looper, 50, 50, 2);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (out.getSample (0, i), out.getSample (1, i)) << "a mono file feeds both outputs";
    EXPECT_GT (out.getMagnitude (0, 50), 0.0f);

    looper.setFileData (makeSample (2, 100, [] (int c, int i) { return (c == 0 ? 1.0f : -1.0f) * (float) i; }), deviceRate);
    looper.trigger();
    out = render (looper, 50, 50, 3);

    EXPECT_FLOAT_EQ (out.getSample (0, 10), 10.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 10), -10.0f);
    EXPECT_FLOAT_EQ (out.getSample (2, 10), -10.0f) << "outputs past the file's channels repeat its last one";
}

TEST (WaveLooper, TriggerWithoutAFileStaysSilent)
{
    AtomicPosition position;
    WaveLooperProcessor looper (position);
    looper.prepareToPlay (deviceRate, 512);
    looper.trigger();

    EXPECT_FALSE (looper.isPlaying());
    EXPECT_FALSE (looper.hasFileLoaded());
    EXPECT_EQ (render (looper, 512).getMagnitude (0, 512), 0.0f);
}

TEST (WaveLooper, HandOverTakesTheBufferAndStops)
{
    RampLooper r;
    r.looper.trigger();
    render (r.looper, 300);

    auto fresh = ramp (50);
    r.looper.setFileData (std::move (fresh), 22050.0);

    EXPECT_EQ (fresh.getNumSamples(), 0);
    EXPECT_EQ (r.looper.getNumSampleFrames(), 50);
    EXPECT_EQ (r.looper.getFileSampleRate(), 22050.0);
    EXPECT_FALSE (r.looper.isPlaying());
    EXPECT_EQ (r.looper.getPlayhead(), 0.0f);
}

TEST (WaveformPeaks, HundredSampleFileFillsOneBucketPerSample)
{
    AtomicPosition position;
    WaveLooperProcessor looper (position);
    EXPECT_TRUE (looper.getWaveformPeaks().empty()) << "no peaks before a sample arrives";

    // Channel 1 is larger at odd frames, and negative: peaks are magnitudes over all channels.
    looper.setFileData (makeSample (2, 100, [] (int c, int i) {
                            const auto v = 0.005f * (float) (i + 1);
                            return c == 1 && i % 2 == 1 ? -2.0f * v : v;
                        }),
                        deviceRate);
    const auto peaks = looper.getWaveformPeaks();
    ASSERT_EQ (peaks.size(), 256u);

    // Bucket j covers frames j·100/256 .. (j+1)·100/256 - 1; most buckets hold no frame.
    EXPECT_EQ (peaks[0], 0.0f);
    EXPECT_EQ (peaks[1], 0.0f);         // first 0, last 0
    EXPECT_FLOAT_EQ (peaks[2], 0.005f); // frame 0
    EXPECT_EQ (peaks[3], 0.0f);
    EXPECT_FLOAT_EQ (peaks[5], 0.02f);         // frame 1, from channel 1
    EXPECT_FLOAT_EQ (peaks[255], 2.0f * 0.5f); // frame 99
    EXPECT_EQ (std::count_if (peaks.begin(), peaks.end(), [] (float p) { return p > 0.0f; }), 100);

    looper.setFileData (juce::AudioBuffer<float> (1, 0), deviceRate);
    EXPECT_EQ (looper.getWaveformPeaks(), std::vector<float> (256, 0.0f));
}

TEST (WaveformPeaks, LongFileBucketsDoNotOverflow)
{
    // 9 million frames: bucket × length passes 2^31, so 32-bit products would misplace the spike.
    constexpr int frames = 9000000;
    AtomicPosition position;
    WaveLooperProcessor looper (position);
    juce::AudioBuffer<float> b (1, frames);
    b.clear();
    b.setSample (0, frames - 1, 0.75f);
    looper.setFileData (std::move (b), deviceRate);

    const auto peaks = looper.getWaveformPeaks();
    EXPECT_FLOAT_EQ (peaks[255], 0.75f);
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end() - 1), 0.0f);
}

TEST (WaveLooper, ProcessBlockNeverTouchesTheHeap)
{
    RampLooper r;
    r.looper.trigger();
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    ScopedAllocationCounter counter;

    for (const auto& [rate, start, end, looping] :
         { std::tuple { 1.3, 0.1, 0.9, true }, std::tuple { -2.0, 0.9, 0.1, true }, std::tuple { 1.0, 0.5, 0.5, true },
           std::tuple { 2.0, 0.5, 0.6, false } })
    {
        r.looper.setPlaybackRate (rate);
        r.looper.setLoopStart (start);
        r.looper.setLoopEnd (end);
        r.looper.setLooping (looping);

        for (int i = 0; i < 8; ++i)
            r.looper.processBlock (block, midi);
    }

    EXPECT_EQ (counter.count(), 0);
}
