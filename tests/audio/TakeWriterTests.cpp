#include <gtest/gtest.h>

#include "audio/TakeWriter.h"
#include "support/AllocationCounter.h"

#include <condition_variable>
#include <mutex>

namespace
{
/** A file in memory that refuses every write once told to, as a full disk does. */
struct MemoryDisk : juce::OutputStream
{
    MemoryDisk (juce::MemoryBlock& block, bool& refusing) : out (block, false), refuse (refusing) {}

    bool write (const void* data, size_t size) override { return ! refuse && out.write (data, size); }
    void flush() override { out.flush(); }
    bool setPosition (juce::int64 position) override { return out.setPosition (position); }
    juce::int64 getPosition() override { return out.getPosition(); }

    juce::MemoryOutputStream out;
    bool& refuse;
};

/** A drain thread that empties the FIFO only when the test says: between two drains a client of
    its own holds it, so the FIFO's writer gets no time. */
struct HeldDrainThread : juce::TimeSliceClient
{
    HeldDrainThread()
    {
        thread.addTimeSliceClient (this);
        thread.startThread();
        waitUntilHeld();
    }

    ~HeldDrainThread() override
    {
        letGo();
        thread.removeTimeSliceClient (this);
        thread.stopThread (2000);
    }

    int useTimeSlice() override
    {
        std::unique_lock<std::mutex> lock (mutex);
        holding = true;
        changed.notify_all();
        changed.wait (lock, [this] { return open; });
        holding = false;
        return 0;
    }

    /** Lets the thread empty the FIFO, and holds it again; gives the frames it moved. */
    juce::int64 drain (const TakeWriter& writer)
    {
        const auto waiting = writer.getFramesWaiting();
        letGo();
        while (writer.getFramesWaiting() > 0)
            juce::Thread::sleep (1);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            open = false;
        }
        waitUntilHeld();
        return waiting;
    }

    /** Runs freely from now on (a writer can only leave the thread so). */
    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        open = true;
        changed.notify_all();
    }

    void waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        changed.wait (lock, [this] { return holding; });
    }

    juce::TimeSliceThread thread { "Test drain" };
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false, holding = false;
};

/** One file written in memory; the test plays the audio and disk threads by calling each side
    itself, and lets the drain thread run when it says. */
struct Take
{
    explicit Take (juce::int64 budgetBytes, int fifoFrames = 4096) : budget (budgetBytes)
    {
        silence.clear();
        disk = new MemoryDisk (bytes, refuse);
        std::unique_ptr<juce::AudioFormatWriter> wav (juce::WavAudioFormat().createWriterFor (disk, 48000.0, 2, 24, {}, 0));
        writer = std::make_unique<TakeWriter> (std::move (wav), drainThread.thread, budget, silence, fifoFrames);
        block.setSize (2, 1 << 16); // blocks use part of it: making one allocates nothing
    }

    ~Take()
    {
        drainThread.letGo();
        writer.reset();
    }

    juce::int64 drain() { return drainThread.drain (*writer); }

    std::vector<TakeWriter::Loss> finish()
    {
        drainThread.letGo();
        return writer->finish();
    }

    /** A block whose every frame holds its own index in the take (scaled), left and right
        apart, so any frame out of place shows. */
    bool write (int numFrames)
    {
        block.setSize (2, numFrames, false, false, true);
        for (int i = 0; i < numFrames; ++i)
        {
            block.setSample (0, i, value (appended + i));
            block.setSample (1, i, -value (appended + i));
        }
        appended += numFrames;
        return writer->write (block.getArrayOfReadPointers(), numFrames);
    }

    void writeSilence (int numFrames)
    {
        appended += numFrames;
        writer->writeSilence (numFrames);
    }

    static float value (juce::int64 frame) { return (float) (1 + frame % 4000) / 8192.0f; }

    juce::AudioBuffer<float> read()
    {
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, false), true));
        juce::AudioBuffer<float> samples (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
        if (reader != nullptr)
            reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        return samples;
    }

    /** Every frame holds its own value, except those of the losses, which hold silence. */
    static void expectFramesInPlace (const juce::AudioBuffer<float>& samples, const std::vector<TakeWriter::Loss>& losses)
    {
        for (int i = 0; i < samples.getNumSamples(); ++i)
        {
            const bool lost = std::any_of (losses.begin(), losses.end(), [i] (const TakeWriter::Loss& l) { return i >= l.start && i < l.start + l.length; });
            const auto expected = lost ? 0.0f : value (i);
            ASSERT_NEAR (samples.getSample (0, i), expected, 1.0e-6) << "frame " << i;
            ASSERT_NEAR (samples.getSample (1, i), -expected, 1.0e-6) << "frame " << i;
        }
    }

    HeldDrainThread drainThread;
    juce::MemoryBlock bytes;
    bool refuse = false;
    MemoryDisk* disk = nullptr; // owned by the writer
    TakeWriter::MemoryBudget budget;
    juce::AudioBuffer<float> silence { 2, 1024 }, block;
    std::unique_ptr<TakeWriter> writer;
    juce::int64 appended = 0;
};

constexpr juce::int64 pieceBytes = 2 * TakeWriter::pieceFrames * (juce::int64) sizeof (float);
} // namespace

TEST (TakeWriter, ABlockTheFifoCannotHoldBecomesSilenceInItsPlaceAndIsNoted)
{
    Take take (1 << 30, 4096);
    take.writeSilence (100);
    EXPECT_TRUE (take.write (3000));
    EXPECT_FALSE (take.write (2000)); // the drain got no time: no room
    EXPECT_FALSE (take.write (500));  // silence is owed first, and there is no room for it
    take.writeSilence (50);           // silence is never lost

    EXPECT_EQ (take.drain(), 3100);  // neither what was lost nor the silence owed reached the FIFO
    EXPECT_TRUE (take.write (1000)); // the silence owed goes first, then the block

    // Nothing on the audio thread's side allocates, whatever happens to its blocks.
    {
        ScopedAllocationCounter allocations;
        take.write (5000);
        take.writeSilence (10);
        EXPECT_EQ (allocations.count(), 0);
    }

    const auto losses = take.finish();
    const std::vector<TakeWriter::Loss> expected { { 3100, 2500 }, { 6650, 5000 } };
    EXPECT_EQ (losses, expected);

    const auto samples = take.read();
    ASSERT_EQ (samples.getNumSamples(), 100 + 3000 + 2000 + 500 + 50 + 1000 + 5000 + 10);
    // The silence written is silence as well.
    auto allSilent = losses;
    allSilent.push_back ({ 0, 100 });
    allSilent.push_back ({ 5600, 50 });
    allSilent.push_back ({ 11650, 10 });
    Take::expectFramesInPlace (samples, allSilent);
}

TEST (TakeWriter, ADiskThatStallsCostsMemoryUntilTheBudgetIsSpentThenSilence)
{
    // Room for two pieces: the disk takes nothing meanwhile.
    Take take (2 * pieceBytes);
    const int block = 1000;
    for (int i = 0; i < 40; ++i)
    {
        take.write (block);
        take.drain();
    }
    EXPECT_EQ (take.budget.used.load(), 2 * pieceBytes);

    // The disk comes back: the pieces written free their memory, and later blocks are kept.
    while (take.writer->writeToDisk() > 0) {}
    for (int i = 0; i < 10; ++i)
    {
        take.write (block);
        take.drain();
    }

    // Silence costs no memory at all.
    take.writeSilence (5 * TakeWriter::pieceFrames);
    take.drain();

    const auto losses = take.finish();
    EXPECT_EQ (take.budget.used.load(), 0);
    const std::vector<TakeWriter::Loss> expected { { 2 * TakeWriter::pieceFrames, 40 * block - 2 * TakeWriter::pieceFrames } };
    EXPECT_EQ (losses, expected);

    const auto samples = take.read();
    ASSERT_EQ (samples.getNumSamples(), 50 * block + 5 * TakeWriter::pieceFrames);
    auto silent = losses;
    silent.push_back ({ 50 * block, 5 * TakeWriter::pieceFrames });
    Take::expectFramesInPlace (samples, silent);
}

TEST (TakeWriter, FramesTheDiskRefusesAreNotedAsNotWritten)
{
    Take take (1 << 30, 2 * TakeWriter::pieceFrames);
    take.write (TakeWriter::pieceFrames);
    take.drain();
    EXPECT_EQ (take.writer->writeToDisk(), TakeWriter::pieceFrames);

    take.refuse = true;
    take.write (TakeWriter::pieceFrames + 10);
    const auto losses = take.finish();

    ASSERT_EQ (losses.size(), 1u);
    EXPECT_EQ (losses[0].start, TakeWriter::pieceFrames);
    EXPECT_EQ (losses[0].length, TakeWriter::pieceFrames + 10);
    EXPECT_TRUE (losses[0].notWritten);
}

TEST (TakeWriter, WhatTheDrainTookGoesToTheDiskAtOnceSilenceIncluded)
{
    // The file follows the take: a reader watching it sees it grow, and a crash loses little.
    Take take (1 << 30);
    const auto header = take.disk->out.getDataSize();
    take.writeSilence (300);
    take.write (200);
    take.drain();
    while (take.writer->writeToDisk() > 0) {}
    EXPECT_EQ (take.disk->out.getDataSize() - header, 500u * 2 * 3); // 24-bit stereo frames
    take.finish();
}
