#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** Records the master mix, or one stereo file per sound object, as 24-bit WAV into a new folder
    per recording.

    The message thread prepares and stops recordings; the audio thread hands over its blocks
    through the write operations, which only try-lock and never allocate or wait; the writer
    thread "RecordingThread" moves the data from each file's FIFO to disk.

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
        std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> writer;

        /** Frames handed to the writer so far (audio thread while recording). */
        juce::int64 framesWritten = 0;
    };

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
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> openWriter (const juce::File& file, double sampleRate,
                                                                         bool& streamOpened);
    void writeSilence (WriterEntry& entry, juce::int64 numSamples);
    void padObjectFilesToSameLength();
    void releaseWriters();

    std::atomic<bool> recordingActive { false };
    std::atomic<int> mode { Mix };
    juce::TimeSliceThread writerThread { "RecordingThread" };
    juce::WavAudioFormat wavFormat;
    std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> mixWriter;
    std::map<juce::String, WriterEntry> objectWriters;
    juce::File sessionFolder;
    juce::AudioBuffer<float> silenceBuffer { 2, silenceSamples };
    juce::CriticalSection writerLock;

    /** Frame at which the current block began in every per-object file (audio thread). */
    juce::int64 blockStartFrame = 0;
    juce::PropertySet* const settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingManager)
};
