/*
 * Holds the three sound sources to what they share through SpaceObjectProcessor: their buses and
 * flags, how a file is loaded or fails to load, and that loading stops them. The first two tests
 * walk the list from allSources and match it by index with expected values. In each test the
 * position is declared before the sources made with it, and so outlives them.
 */
#include <gtest/gtest.h>

#include "audio/GranularProcessor.h"
#include "audio/SourceRender.h"
#include "audio/StepSequencerProcessor.h"
#include "audio/WaveLooperProcessor.h"

#include <memory>

namespace
{
// The order is relied on: names and peaks in the tests below are listed in the same one.
std::vector<std::unique_ptr<SpaceObjectProcessor>> allSources (AtomicPosition& position)
{
    std::vector<std::unique_ptr<SpaceObjectProcessor>> sources;
    sources.push_back (std::make_unique<WaveLooperProcessor> (position));
    sources.push_back (std::make_unique<StepSequencerProcessor> (position));
    sources.push_back (std::make_unique<GranularProcessor> (position));
    return sources;
}

/** A stereo 48 kHz WAV of 1000 frames: left 0.5, right -0.1. */
juce::File writeStereoWav (const juce::File& file)
{
    const auto data = sourcetest::makeSample (2, 1000, [] (int c, int) { return c == 0 ? 0.5f : -0.1f; });
    juce::WavAudioFormat wav;
    // The writer takes over the stream. It is destroyed on return, which completes the WAV file
    // before the caller loads it.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    return file;
}
} // namespace

TEST (SpaceObjectProcessor, EverySourceHasOneStereoOutputAndNoState)
{
    AtomicPosition position;
    const juce::StringArray names { "WaveLooperProcessor", "StepSequencerProcessor", "GranularProcessor" };
    auto sources = allSources (position);

    for (size_t i = 0; i < sources.size(); ++i)
    {
        auto& p = *sources[i];
        EXPECT_EQ (p.getName(), names[(int) i]);
        EXPECT_EQ (p.getBusCount (true), 0);
        ASSERT_EQ (p.getBusCount (false), 1);
        EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
        EXPECT_FALSE (p.hasEditor());
        EXPECT_FALSE (p.acceptsMidi());
        EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
        EXPECT_TRUE (p.isLooping());
        EXPECT_FALSE (p.hasFileLoaded());
        p.loadSource(); // does nothing
    }
}

TEST (SpaceObjectProcessor, LoadFileDecodesTheWholeFileOrLeavesNoSample)
{
    const juce::TemporaryFile temp (".wav");
    writeStereoWav (temp.getFile());
    AtomicPosition position;

    auto sources = allSources (position);
    // A peak is the largest magnitude over the channels, here 0.5 against 0.1. For the cloud the
    // average comes first: (0.5 - 0.1) / 2 = 0.2.
    const std::vector<float> peaks { 0.5f, 0.5f, 0.2f }; // the cloud plays the channels' average

    for (size_t i = 0; i < sources.size(); ++i)
    {
        auto& p = *sources[i];
        p.loadFile (temp.getFile());
        SCOPED_TRACE (p.getName());

        EXPECT_TRUE (p.hasFileLoaded());
        EXPECT_EQ (p.getNumSampleFrames(), 1000);
        EXPECT_EQ (p.getFileSampleRate(), 48000.0);
        ASSERT_EQ (p.getWaveformPeaks().size(), 256u);
        // The sample is constant, so any of the 256 peaks would do. The tolerance leaves room for
        // 24-bit rounding.
        EXPECT_NEAR (p.getWaveformPeaks()[100], peaks[i], 1e-5);

        // A failed load must also drop the sample loaded just before, not leave it in place.
        p.loadFile (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-sound.wav"));
        EXPECT_FALSE (p.hasFileLoaded());
        EXPECT_TRUE (p.getWaveformPeaks().empty());
    }
}

TEST (SpaceObjectProcessor, LoadingStopsEverySource)
{
    const juce::TemporaryFile temp (".wav");
    writeStereoWav (temp.getFile());
    AtomicPosition position;

    WaveLooperProcessor looper (position);
    StepSequencerProcessor sequencer (position);
    GranularProcessor cloud (position);
    looper.loadFile (temp.getFile());
    cloud.loadFile (temp.getFile());
    looper.trigger();
    // Triggered with no file loaded: the sequencer runs all the same, whereas the other two are
    // given a sample first.
    sequencer.trigger();
    cloud.trigger();
    ASSERT_TRUE (looper.isPlaying() && sequencer.isRunning() && cloud.isPlaying());

    // Loading the very file that is already loaded stops the source too.
    looper.loadFile (temp.getFile());
    sequencer.loadFile (temp.getFile());
    cloud.loadFile (temp.getFile());
    EXPECT_FALSE (looper.isPlaying());
    EXPECT_FALSE (sequencer.isRunning());
    EXPECT_FALSE (cloud.isPlaying());
}
