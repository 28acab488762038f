#pragma once

#include "audio/TakeNotices.h"
#include "audio/TakeWriter.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** One take once its files are open: the thread "RecordingThread" that writes them to disk while
    the take is recorded, bringing their headers up to date every second, and completes them
    (what memory still holds, the headers, the close) once it has stopped, however long the disk
    takes. */
class RecordingTake : private juce::TimeSliceClient
{
public:
    /** A take whose files are complete: written, their headers completed, closed. */
    struct Result
    {
        juce::File folder;
        std::vector<TakeLostAudio> lostAudio; // file by file, in order
        double sampleRate = 0.0;

        /** What the take lost, in words for the user; empty when nothing. */
        juce::String describeLostAudio() const { return TakeNotices::describeLostAudio (lostAudio, sampleRate); }
    };

    /** `keepAlive` holds what the writers use (their memory budget, silence and drain thread)
        for as long as the take lives. */
    RecordingTake (const juce::File& folder, double sampleRate, std::shared_ptr<const void> keepAlive);
    ~RecordingTake() override;

    /** Before `start`. */
    void add (TakeWriter& writer, const juce::String& fileName);
    void start();

    /** Called on the take's thread once its files are complete, unless `forget` came first. Set
        before `start`. */
    void setOnComplete (std::function<void()> told);
    /** No one is told of the take any more. */
    void forget();

    /** Message thread, once the audio thread and the drain have left the writers: takes them
        over, and has its thread complete the files. Waits on nothing. */
    void end (std::vector<std::unique_ptr<TakeWriter>> writers);

    bool isComplete() const noexcept { return complete.load (std::memory_order_acquire); }
    bool waitUntilComplete (int timeoutMs) const { return completed.wait (timeoutMs); }

    /** What the take lost; once it is complete. */
    Result getResult() const { return result; }
    const juce::File& getFolder() const noexcept { return folder; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::Array<juce::File> getFiles() const;

    juce::int64 getBytesWritten() const noexcept;
    /** Message thread, once ended. */
    juce::int64 getBytesToWrite() const noexcept;
    /** Any thread: reads only what the writers count. */
    TakeDiskState getDiskState() const;

private:
    int useTimeSlice() override;

    struct OpenFile
    {
        TakeWriter* writer;
        juce::String name;
    };

    std::mutex toldLock;
    std::function<void()> onComplete; // null once forgotten
    const std::shared_ptr<const void> keepAlive;
    const juce::File folder;
    const double sampleRate;
    std::vector<OpenFile> files; // fixed from `start` on
    std::vector<std::unique_ptr<TakeWriter>> writers;
    juce::int64 framesToWrite = 0; // message thread
    juce::uint32 headerAt = 0;     // the take's thread
    std::atomic<bool> ended { false }, complete { false };
    juce::WaitableEvent completed { true };
    Result result; // the take's thread until complete, then read only
    juce::TimeSliceThread writerThread { "RecordingThread" };

    JUCE_DECLARE_NON_COPYABLE (RecordingTake)
};
