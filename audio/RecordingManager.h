#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include "audio/RecordingRouter.h"
#include "audio/RecordingTake.h"
#include "audio/TakeNotices.h"
#include "audio/TakeWriter.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class ProcessEnd;

/** Records the master mix, or one stereo file per sound object, as 24-bit WAV into a new folder
    per recording.

    The message thread prepares and stops recordings; the audio thread hands over its blocks
    through the write operations (`RecordingRouter`), which only try-lock and never allocate or
    wait; the thread "RecordingDrain" moves them from each file's FIFO into memory, and the take's
    own writer thread "RecordingThread" from there to disk (`TakeWriter`, `RecordingTake`). A disk
    that stalls costs memory, up to half the machine's, not audio; what a take loses beyond that
    is silence in its files. The user is told as it happens (`onDiskNotice`).

    Stop never waits on the disk: the audio thread has stopped writing before `stopRecording`
    returns, and the take's writer thread then writes what memory still holds, completes the
    files' headers and closes them. Once they are complete, `onTakeFinished` tells the message
    thread, with what the take lost and where. A new take may start meanwhile: each take has its
    own files and thread. A take whose disk makes no progress can be left unfinished when the
    process must end (`abandonUnfinishedTakes`): its files keep what reached the disk, with their
    headers up to date within a second, or completed where the disk lets that happen. */
class RecordingManager : private juce::AsyncUpdater,
                         private juce::Timer
{
public:
    enum Mode
    {
        Mix = 0,
        Multitrack = 1
    };

    struct ObjectInfo
    {
        juce::String uuid, name;
    };

    using WriterEntry = RecordingRouter::WriterEntry;
    /** Frames of one file of a take that hold no audio. */
    using LostAudio = TakeLostAudio;
    /** A take whose files are complete: written, their headers completed, closed. */
    using FinishedTake = RecordingTake::Result;

    /** The takes that have stopped but whose files are not complete yet. */
    struct UnfinishedTakes
    {
        juce::Array<juce::File> folders;
        juce::int64 bytesToWrite = 0; // what memory still holds for their files
        juce::int64 bytesWritten = 0; // grows while the disk takes their files
    };

    /** Opens the stream a file of a take is written through; null when it cannot. */
    using OpenStream = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

    /** `recordingDir` is read from `settings` (none: the documents folder is used). Takes left
        unfinished go to `processEnd`; without one, the recorder waits for them as it goes. */
    explicit RecordingManager (juce::PropertySet* settings = nullptr, ProcessEnd* processEnd = nullptr);
    ~RecordingManager() override;

    /** Message thread. True when the recording runs; false with the error message set. */
    bool prepareRecording (Mode mode, double sampleRate, const std::vector<ObjectInfo>& objects,
                           juce::String& errorMessage);

    /** Message thread. Ends the recording and returns its folder at once, without waiting on the
        disk: the audio thread has stopped writing, and the take's files are completed on its own
        thread (`onTakeFinished`). With nothing recording, the last folder. */
    juce::File stopRecording();

    /** Message thread: the files of a take that stopped are complete. Once per take. */
    std::function<void (const FinishedTake&)> onTakeFinished;

    /** Message thread: what the user should know of the disk while a take records, told as it
        happens (a disk that takes nothing of the take, or takes it again, lost audio, a file the
        disk refused). */
    std::function<void (const juce::String& notice)> onDiskNotice;

    /** How the disk keeps up with the take being recorded; `recording` false when none. */
    TakeDiskState getDiskState() const;

    /** Message thread. */
    UnfinishedTakes getUnfinishedTakes() const;

    /** Message thread. Waits until the files of every take that has stopped are complete, and
        tells them (`onTakeFinished`), as long as the disk takes something of them at least every
        `noProgressMs`; false when it took nothing for that long (they still finish on their
        own). */
    bool waitForUnfinishedTakes();

    /** Message thread, for a process that is about to end. Stops waiting for the takes whose
        files are not complete: each is logged, with what it still held, and left to the process's
        end, which gives their headers a moment to be completed for what reached the disk. */
    void abandonUnfinishedTakes();

    /** A disk that takes nothing of a take's files for this long is taken as stalled, not slow. */
    static constexpr juce::uint32 noProgressMs = TakeNotices::noProgressMs;

    // Audio thread --------------------------------------------------------------------------
    void writeMix (const juce::AudioBuffer<float>& buffer, int numSamples) { router.writeMix (buffer, numSamples); }
    void writeObject (const juce::String& uuid, const juce::AudioBuffer<float>& buffer, int numSamples)
    {
        router.writeObject (uuid, buffer, numSamples);
    }
    void writeObjectSilence (const juce::String& uuid, int numSamples) { router.writeObjectSilence (uuid, numSamples); }

    /** Ends a block of `numSamples`: every recorded file that received less than that since the
        previous call gets silence up to the block's end. */
    void advanceInactiveWriters (int numSamples) { router.advanceInactiveWriters (numSamples); }

    /** Writes the files through streams from this opener (tests make a disk that stalls); an
        empty one gives the files themselves. */
    void setOpenStreamForTesting (OpenStream opener) { openStream = std::move (opener); }
    /** Lets a take hold this much memory while the disk falls behind (tests). */
    void setMemoryBudgetForTesting (juce::int64 bytes) { shared->memory.limit = bytes; }
    /** Frames handed over by the audio thread that still wait in the FIFOs. Any thread. */
    juce::int64 getFramesWaitingInFifos() const noexcept { return router.getFramesWaitingInFifos(); }

    bool isRecordingActive() const noexcept { return router.isActive(); }
    Mode getMode() const noexcept { return static_cast<Mode> (mode.load()); }

    // Helpers of the message thread ------------------------------------------------------------
    /** The folder recordings go into: `recordingDir` when set, else "Tolvo Recordings" in the
        user's documents folder. */
    static juce::File getBaseFolder (const juce::String& recordingDir);

    /** File names of the per-object files, one per object in order: the name (or "Untitled"),
        with "_" and the first eight uuid characters when several objects share it, ".wav", and
        the characters that file systems refuse replaced by "_". Names that still collide get
        "_2", "_3", ... so no two objects share a file. */
    static juce::StringArray makeFileNames (const std::vector<ObjectInfo>& objects);

    /** The objects to record in a document: every object of every space, spaces and objects in
        order, except paths, which never sound. */
    static std::vector<ObjectInfo> collectObjects (const juce::ValueTree& compositionRoot);

    static constexpr int fifoSamples = 65536;
    static constexpr int silenceSamples = 8192;

private:
    /** What the takes share, kept alive by a take that outlives its recorder (left unfinished
        at a forced quit). */
    struct Shared
    {
        TakeWriter::MemoryBudget memory { TakeWriter::MemoryBudget::halfOfPhysicalMemory() };
        juce::AudioBuffer<float> silenceBuffer { 2, silenceSamples };
        /** Empties the FIFOs of the writers into memory. */
        juce::TimeSliceThread drainThread { "RecordingDrain" };
    };

    bool createSessionFolder (juce::String& errorMessage);
    bool openMixWriter (double sampleRate, std::unique_ptr<TakeWriter>& mixWriter, juce::String& errorMessage);
    bool openObjectWriters (double sampleRate, const std::vector<ObjectInfo>& objects,
                            std::map<juce::String, WriterEntry>& objectWriters, juce::String& errorMessage);
    std::unique_ptr<TakeWriter> openWriter (const juce::File& file, double sampleRate, bool& streamOpened);
    /** Tells the takes whose files are complete, message thread. */
    void handleAsyncUpdate() override;
    /** Looks at the disk of the take being recorded (`onDiskNotice`). */
    void timerCallback() override;

    std::atomic<int> mode { Mix };
    juce::WavAudioFormat wavFormat;
    juce::File sessionFolder;
    RecordingRouter router;

    std::shared_ptr<Shared> shared { std::make_shared<Shared>() };
    std::unique_ptr<RecordingTake> current;                 // the take being recorded
    std::vector<std::unique_ptr<RecordingTake>> unfinished; // stopped, their files not yet told complete
    OpenStream openStream;
    TakeNotices notices;
    juce::PropertySet* const settings;
    ProcessEnd* const processEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingManager)
};
