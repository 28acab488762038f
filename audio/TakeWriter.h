#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

/** One stereo file of a take, written on three threads so that a slow disk costs memory, not
    audio.

    The audio thread hands its blocks to a lock-free FIFO, which it never waits on and which wakes
    no one (a wake-up takes a lock: that is why this is no juce::AudioFormatWriter::ThreadedWriter,
    whose every write notifies its thread under a mutex): the drain thread looks at the FIFO every few milliseconds and
    moves what it holds into pieces of memory it allocates as needed; the disk thread writes those
    pieces to the file, and brings the file's header up to date every second, so that the file
    reads up to about then whatever happens to the process. A disk that stalls holds up only the disk thread, so the take grows in
    memory, within the budget it shares with the take's other files, and loses nothing.

    A block that cannot be kept (the FIFO full because the drain thread got no time, or the
    memory budget spent) is replaced by silence of the same length, so the file keeps its length
    and stays aligned with the take's other files, and the frames lost are noted where they lie.
    Frames the disk refuses (a full disk) are noted the same way: the file then ends with the last
    whole frame the disk took, and its header says so. */
class TakeWriter : private juce::TimeSliceClient
{
public:
    /** Memory the pieces of all files of a take may hold between the drain and the disk. */
    struct MemoryBudget
    {
        explicit MemoryBudget (juce::int64 bytes) : limit (bytes) {}

        /** Half the machine's memory: a take may hold that much while the disk falls behind. */
        static juce::int64 halfOfPhysicalMemory();

        std::atomic<juce::int64> limit;
        std::atomic<juce::int64> used { 0 };
    };

    /** Frames of the file that hold silence in place of audio that was lost, or (`notWritten`)
        that the disk did not take. */
    struct Loss
    {
        juce::int64 start = 0, length = 0;
        bool notWritten = false;
        bool operator== (const Loss& o) const { return start == o.start && length == o.length && notWritten == o.notWritten; }
    };

    /** Writes through `writer` (two channels of 24-bit WAV) into `file` (none: a stream of a
        test's own). `drainThread` empties the FIFO; `silence` is a cleared buffer of two channels
        silence is written from. They and the budget outlive this. */
    TakeWriter (std::unique_ptr<juce::AudioFormatWriter> writer, juce::TimeSliceThread& drainThread, MemoryBudget& budget,
                const juce::AudioBuffer<float>& silence, int fifoFrames, const juce::File& file = {});
    ~TakeWriter() override;

    // Audio thread (one producer at a time) -------------------------------------------------------
    /** Appends a block of two channels; false when it could not be kept and silence stands in
        its place. Never allocates or waits. */
    bool write (const float* const* channels, int numFrames) noexcept;
    /** Appends silence; never lost. */
    void writeSilence (juce::int64 numFrames) noexcept;
    /** Frames appended so far, kept or lost. Any thread. */
    juce::int64 getFramesAppended() const noexcept { return framesAppended.load (std::memory_order_relaxed); }
    /** Frames of audio lost so far (silence stands in their place). Any thread. */
    juce::int64 getFramesLost() const noexcept { return framesLost.load (std::memory_order_relaxed); }
    /** The first frame the disk refused (the file ends before it); -1 while it takes them all.
        Any thread. */
    juce::int64 getFirstFrameRefused() const noexcept { return firstFrameRefused.load (std::memory_order_relaxed); }

    /** Frames waiting in the FIFO for the drain thread. Any thread. */
    juce::int64 getFramesWaiting() const noexcept { return framesQueued.load() - framesDrained.load(); }

    // Disk thread ------------------------------------------------------------------------------------
    /** Writes to the file what the oldest piece holds that is not there yet, so the file follows
        the take closely; gives the frames written. */
    juce::int64 writeToDisk();

    /** Writes the header for the frames handed to the file so far, as a WAV writer's flush
        does, unless the disk refused some. */
    void updateHeader();

    /** Frames handed to the file so far. Any thread. */
    juce::int64 getFramesOnDisk() const noexcept { return framesOnDisk.load (std::memory_order_relaxed); }

    // Once the audio thread no longer calls in, on one thread ----------------------------------------
    /** Drains and writes everything, completes and closes the file, and gives the frames lost,
        in order, touching ranges joined. */
    std::vector<Loss> finish();

    /** Frames in one piece of memory. */
    static constexpr int pieceFrames = 16384;

private:
    struct Piece
    {
        std::unique_ptr<float[]> samples; // two channels of pieceFrames one after the other; null for silence
        juce::int64 frames = 0;           // filled by the drain
        juce::int64 written = 0;          // of those, on disk
        bool isSilence() const noexcept { return samples == nullptr; }
    };

    /** Drain thread: moves what the FIFO holds into memory. */
    int useTimeSlice() override;
    void drainFifo();
    bool pushToFifo (const float* const* channels, int numFrames) noexcept;
    void pushPendingSilence() noexcept;
    void noteAudioLoss (juce::int64 start, juce::int64 length) noexcept;
    void keep (const float* left, const float* right, int numFrames);
    void appendSilence (juce::int64 numFrames);
    std::unique_ptr<Piece> newPiece();
    void recycle (std::unique_ptr<Piece>);
    /** Writes frames [from, to) of the piece. */
    void writePiece (const Piece&, juce::int64 from, juce::int64 to);
    /** The disk refused frames from `frame` on: the file ends with the whole frames it took. */
    void noteRefusal (juce::int64 frame);
    /** Whether the front piece is done with: all of it on disk, and no frame will join it. */
    bool isFrontDone() const;

    static constexpr juce::int64 pieceBytes = 2 * pieceFrames * (juce::int64) sizeof (float);

    std::unique_ptr<juce::AudioFormatWriter> writer;
    const juce::File file;
    const double sampleRate;
    juce::TimeSliceThread& drainThread;
    MemoryBudget& budget;
    const juce::AudioBuffer<float>& silence;

    // The FIFO between the audio thread and the drain thread.
    juce::AbstractFifo fifo;
    juce::AudioBuffer<float> fifoBuffer;
    std::atomic<juce::int64> framesQueued { 0 }; // handed to it by the audio thread

    // Written by the audio thread only.
    std::atomic<juce::int64> framesAppended { 0 };
    juce::int64 pendingSilence = 0; // owed to the FIFO before the next block
    static constexpr int maxAudioLosses = 64;
    Loss audioLosses[maxAudioLosses];
    int numAudioLosses = 0;

    // Drain thread only.
    std::atomic<juce::int64> framesDrained { 0 }; // taken out of the FIFO; read by any thread
    std::vector<Loss> drainLosses;

    // Between the drain thread and the disk thread: the pieces not yet on disk, oldest first, and
    // one written piece kept for the drain to fill again.
    std::mutex piecesLock;
    std::deque<std::unique_ptr<Piece>> pieces;
    std::unique_ptr<Piece> spare;

    // Written by the audio and the drain thread.
    std::atomic<juce::int64> framesLost { 0 };

    // Written by the disk thread only.
    std::atomic<juce::int64> framesOnDisk { 0 };
    std::atomic<juce::int64> firstFrameRefused { -1 };
    std::vector<Loss> diskLosses;

    JUCE_DECLARE_NON_COPYABLE (TakeWriter)
};
