#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include "audio/TakeWriter.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Records the master mix, or one stereo file per sound object, as 24-bit WAV into a new folder
    per recording.

    The message thread prepares and stops recordings; the audio thread hands over its blocks
    through the write operations, which only try-lock and never allocate or wait; the thread
    "RecordingDrain" moves them from each file's FIFO into memory, and the writer thread
    "RecordingThread" from there to disk (`TakeWriter`). A disk that stalls costs memory, up to
    half the machine's, not audio; what a take loses beyond that is silence in its files, and
    `getLostAudio` tells where once it has stopped.

    Per-object files stay sample-aligned on their own: every write is counted per file, and
    `advanceInactiveWriters`, called once at the end of every rendered block, fills each file that
    got less than the block with silence, whatever the engine rendered (paths, skipped objects,
    fading spaces, objects of other spaces). A file receives at most one block's audio per block. */
class RecordingManager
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

    struct WriterEntry
    {
        std::unique_ptr<TakeWriter> writer;
        juce::String fileName;
    };

    /** Frames of one file of the last take that hold no audio: silence stands in their place
        (the disk fell behind for longer than memory could hold), or the disk refused them. */
    struct LostAudio
    {
        juce::String fileName;
        juce::int64 start = 0, length = 0;
        bool notWritten = false;
    };

    /** Opens the stream a file of a take is written through; null when it cannot. */
    using OpenStream = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

    /** `recordingDir` is read from `settings`; with null, from the running application's user
        settings when there is one (none: the documents folder is used). */
    explicit RecordingManager (juce::PropertySet* settings = nullptr);
    ~RecordingManager();

    /** Message thread. True when the recording runs; false with the error message set. */
    bool prepareRecording (Mode mode, double sampleRate, const std::vector<ObjectInfo>& objects,
                           juce::String& errorMessage);

    /** Message thread. Ends the recording (the audio thread has stopped writing before any file
        is closed) and returns its folder; with nothing recording, the last folder. */
    juce::File stopRecording();

    // Audio thread --------------------------------------------------------------------------
    void writeMix (const juce::AudioBuffer<float>& buffer, int numSamples);
    void writeObject (const juce::String& uuid, const juce::AudioBuffer<float>& buffer, int numSamples);
    void writeObjectSilence (const juce::String& uuid, int numSamples);

    /** Ends a block of `numSamples`: every recorded file that received less than that since the
        previous call gets silence up to the block's end. */
    void advanceInactiveWriters (int numSamples);

    /** Message thread. What the last take lost, file by file in order, once it has stopped. */
    const std::vector<LostAudio>& getLostAudio() const noexcept { return lostAudio; }
    /** Message thread. The last take's losses in words for the user; empty when none. */
    juce::String describeLostAudio() const;

    /** Writes the files through streams from this opener (tests make a disk that stalls); an
        empty one gives the files themselves. */
    void setOpenStreamForTesting (OpenStream opener) { openStream = std::move (opener); }
    /** Lets a take hold this much memory while the disk falls behind (tests). */
    void setMemoryBudgetForTesting (juce::int64 bytes) { memory.limit = bytes; }
    /** Frames handed over by the audio thread that still wait in the FIFOs. Any thread. */
    juce::int64 getFramesWaitingInFifos() const noexcept;

    bool isRecordingActive() const noexcept { return recordingActive.load (std::memory_order_acquire); }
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
    juce::String readRecordingDir() const;
    bool createSessionFolder (juce::String& errorMessage);
    bool openMixWriter (double sampleRate, juce::String& errorMessage);
    bool openObjectWriters (double sampleRate, const std::vector<ObjectInfo>& objects, juce::String& errorMessage);
    std::unique_ptr<TakeWriter> openWriter (const juce::File& file, double sampleRate, bool& streamOpened);
    void padObjectFilesToSameLength();
    /** Completes and closes every file, noting what each lost. */
    void releaseWriters();
    template <typename Function>
    void forEachWriter (Function&&);

    /** Moves the blocks out of the FIFOs, on the drain thread. */
    struct Drain : juce::TimeSliceClient
    {
        explicit Drain (RecordingManager& r) : owner (r) {}
        int useTimeSlice() override;
        RecordingManager& owner;
    };
    /** Writes what the drain moved, on the writer thread. */
    struct Disk : juce::TimeSliceClient
    {
        explicit Disk (RecordingManager& r) : owner (r) {}
        int useTimeSlice() override;
        RecordingManager& owner;
    };

    std::atomic<bool> recordingActive { false };
    std::atomic<int> mode { Mix };
    juce::TimeSliceThread writerThread { "RecordingThread" };
    juce::WavAudioFormat wavFormat;
    std::unique_ptr<TakeWriter> mixWriter;
    std::map<juce::String, WriterEntry> objectWriters;
    juce::File sessionFolder;
    juce::AudioBuffer<float> silenceBuffer { 2, silenceSamples };
    juce::CriticalSection writerLock;

    juce::TimeSliceThread drainThread { "RecordingDrain" };
    Drain drain { *this };
    Disk disk { *this };
    TakeWriter::MemoryBudget memory { TakeWriter::MemoryBudget::halfOfPhysicalMemory() };
    OpenStream openStream;
    std::vector<LostAudio> lostAudio;
    double takeSampleRate = 0.0;

    /** Frame at which the current block began in every per-object file (audio thread). */
    juce::int64 blockStartFrame = 0;
    juce::PropertySet* const settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingManager)
};
