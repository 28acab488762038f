/*
 * Does one take's disk work as a time slice on a thread of its own, in two phases told apart by
 * `ended`. Until `end` sets that flag, each slice moves what the writers hold to disk; the slice
 * that then sees it finishes every file, publishes the result and leaves the thread. `files` only
 * points at the writers, which belong to others until `end` takes them over.
 */
#include "audio/RecordingTake.h"

#include <algorithm>

namespace
{
constexpr int stopTimeoutMs = 2000;
constexpr int diskIdleMs = 50;
constexpr int bytesPerFrame = 6; // two channels of 24 bits
constexpr juce::uint32 headerEveryMs = 1000;
} // namespace

RecordingTake::RecordingTake (const juce::File& takeFolder, double rate, std::shared_ptr<const void> kept)
    : keepAlive (std::move (kept)), folder (takeFolder), sampleRate (rate)
{
}

RecordingTake::~RecordingTake()
{
    // Waits for a slice in progress, so none runs on members being destroyed.
    writerThread.removeTimeSliceClient (this);
    writerThread.stopThread (stopTimeoutMs);
}

void RecordingTake::add (TakeWriter& writer, const juce::String& fileName) { files.push_back ({ &writer, fileName }); }

void RecordingTake::setOnComplete (std::function<void()> told) { onComplete = std::move (told); }

void RecordingTake::start()
{
    headerAt = juce::Time::getMillisecondCounter();
    writerThread.startThread (juce::Thread::Priority::high);
    writerThread.addTimeSliceClient (this);
}

void RecordingTake::forget()
{
    // The callback runs under this lock too: once this returns, it is neither running nor still to
    // come.
    const std::lock_guard<std::mutex> lock (toldLock);
    onComplete = nullptr;
}

void RecordingTake::end (std::vector<std::unique_ptr<TakeWriter>> writersToFinish)
{
    writers = std::move (writersToFinish);
    for (const auto& file : files)
        framesToWrite += file.writer->getFramesAppended();

    ended.store (true, std::memory_order_release);
    // Cuts short the idle pause the thread may be in.
    writerThread.moveToFrontOfQueue (this);
}

juce::Array<juce::File> RecordingTake::getFiles() const
{
    juce::Array<juce::File> paths;
    for (const auto& file : files)
        paths.add (folder.getChildFile (file.name));
    return paths;
}

juce::int64 RecordingTake::getBytesWritten() const noexcept
{
    juce::int64 frames = 0;
    for (const auto& file : files)
        frames += file.writer->getFramesOnDisk();
    return frames * bytesPerFrame;
}

juce::int64 RecordingTake::getBytesToWrite() const noexcept
{
    // Zero until `end` has counted the frames. With 1000 frames appended and 400 on disk, 6000 -
    // 2400 = 3600 bytes remain.
    return juce::jmax<juce::int64> (0, framesToWrite * bytesPerFrame - getBytesWritten());
}

TakeDiskState RecordingTake::getDiskState() const
{
    TakeDiskState state;
    state.recording = true;
    state.sampleRate = sampleRate;
    for (const auto& file : files)
    {
        const auto& writer = *file.writer;
        state.framesOnDisk += writer.getFramesOnDisk();
        // The fullest file counts here, not the sum: files holding 100 and 300 frames give 300.
        state.framesHeld = std::max (state.framesHeld, writer.getFramesAppended() - writer.getFramesOnDisk());
        state.framesLost += writer.getFramesLost();
        if (const auto refused = writer.getFirstFrameRefused(); refused >= 0)
            state.refused.push_back ({ file.name, refused });
    }
    return state;
}

int RecordingTake::useTimeSlice()
{
    if (! ended.load (std::memory_order_acquire))
    {
        bool wrote = false;
        // The call comes before the `||`, so a file that wrote does not make the later ones miss
        // their turn.
        for (auto& file : files)
            wrote = file.writer->writeToDisk() > 0 || wrote;

        // The files read up to a second ago whatever becomes of the process or the disk.
        if (const auto now = juce::Time::getMillisecondCounter(); now - headerAt >= headerEveryMs)
        {
            headerAt = now;
            for (auto& file : files)
                file.writer->updateHeader();
        }
        return wrote ? 0 : diskIdleMs;
    }

    result.folder = folder;
    result.sampleRate = sampleRate;
    for (auto& file : files)
        for (const auto& loss : file.writer->finish())
            result.lostAudio.push_back ({ file.name, loss.start, loss.length, loss.notWritten });

    // Set after the result is filled: whoever sees it true may read the result without a lock.
    complete.store (true, std::memory_order_release);
    completed.signal();
    {
        const std::lock_guard<std::mutex> lock (toldLock);
        if (onComplete != nullptr)
            onComplete();
    }
    return -1; // done: the thread calls no more
}
