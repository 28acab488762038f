#include <gtest/gtest.h>

#include "audio/WavHeaderRescue.h"
#include "support/WavHeaderCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** The bytes of a take's file as the disk has them while its writer still runs: the header it
    began with, then `frames` frames, each holding its own index (scaled) left and negated right. */
juce::MemoryBlock unfinishedFile (int frames)
{
    juce::MemoryBlock bytes;
    auto* out = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, 48000.0, 2, 24, {}, 0));
    juce::AudioBuffer<float> block (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        block.setSample (0, i, (float) (i + 1) / 8192.0f);
        block.setSample (1, i, -(float) (i + 1) / 8192.0f);
    }
    writer->writeFromAudioSampleBuffer (block, 0, frames);
    out->flush();                  // the block's size is what was written
    const auto unfinished = bytes; // before the writer completes the header
    writer.reset();
    return unfinished;
}

std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (juce::WavAudioFormat().createReaderFor (file.createInputStream().release(), true));
}
} // namespace

TEST (WavHeaderRescue, TheHeaderTellsTheWholeFramesThatReachedTheDisk)
{
    const juce::TemporaryFile temporary (".wav");
    const auto& file = temporary.getFile();
    const auto bytes = unfinishedFile (1000);
    const auto headerBytes = (int) bytes.getSize() - 1000 * 6;

    struct Case
    {
        int bytesOnDisk;
        juce::int64 frames;
    };
    // Every frame; a partial last frame; a header only part of which reached the disk; nothing.
    for (const auto c : { Case { headerBytes + 6000, 1000 }, Case { headerBytes + 5997, 999 }, Case { headerBytes / 2, 0 }, Case { 0, 0 } })
    {
        SCOPED_TRACE (c.bytesOnDisk);
        ASSERT_TRUE (file.deleteFile() && file.create().wasOk()); // empty, not gone, for nothing on disk
        ASSERT_TRUE (file.appendData (bytes.getData(), (size_t) c.bytesOnDisk));
        ASSERT_TRUE (WavHeaderRescue::complete (file, 48000.0));

        juce::int64 frames = -1;
        EXPECT_EQ (wavcheck::headerProblem (file, frames), "");
        EXPECT_EQ (frames, c.frames);

        auto reader = readerFor (file);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.frames);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        juce::AudioBuffer<float> samples (2, (int) c.frames);
        reader->read (&samples, 0, (int) c.frames, 0, true, true);
        for (int i = 0; i < (int) c.frames; ++i)
        {
            ASSERT_NEAR (samples.getSample (0, i), (float) (i + 1) / 8192.0f, 1.0e-6f) << "frame " << i;
            ASSERT_NEAR (samples.getSample (1, i), -(float) (i + 1) / 8192.0f, 1.0e-6f) << "frame " << i;
        }
    }

    EXPECT_FALSE (WavHeaderRescue::complete (file.getSiblingFile ("not-there.wav"), 48000.0));
}

TEST (WavHeaderRescue, BeyondFourGibibytesTheHeaderIsRf64AsJucesWriterMakesIt)
{
    // A sparse file: its size is all that counts.
    const juce::TemporaryFile temporary (".wav");
    const auto& file = temporary.getFile();
    const auto bytes = unfinishedFile (0);
    constexpr juce::int64 frames = 800 * 1000 * 1000; // 4.8 GB of 24-bit stereo
    {
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.setPosition ((juce::int64) bytes.getSize() + frames * 6 + 4)); // and part of a frame
        ASSERT_TRUE (out.truncate().wasOk());
    }

    ASSERT_TRUE (WavHeaderRescue::complete (file, 44100.0));
    EXPECT_EQ (file.getSize(), (juce::int64) bytes.getSize() + frames * 6);
    auto reader = readerFor (file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, frames);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    juce::FileInputStream in (file);
    EXPECT_EQ (in.readString().substring (0, 4), "RF64");
}
