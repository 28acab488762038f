#pragma once

#include "audio/TakeWriter.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** Where the audio thread's blocks go while a take records: the mix file, or each object's file,
    which stay sample-aligned on their own. Every write is counted per file, and
    `advanceInactiveWriters`, called once at the end of every rendered block, fills each file that
    got less than the block with silence, whatever the engine rendered (paths, skipped objects,
    fading spaces, objects of other spaces). A file receives at most one block's audio per block.

    The write operations run on the audio thread: they only try-lock, and never allocate or wait.
    The message thread gives the router a take's writers and takes them back. */
class RecordingRouter
{
public:
    /** One object's file: its writer, and the file's name. */
    struct WriterEntry
    {
        std::unique_ptr<TakeWriter> writer;
        juce::String fileName;
    };

    /** Message thread: from now on the audio thread writes into these. */
    void start (std::unique_ptr<TakeWriter> mixWriter, std::map<juce::String, WriterEntry> objectWriters);

    /** Message thread: the audio thread writes no more once this returns (a write in progress
        ends first), and the per-object files are brought to the same length. */
    void stop();

    /** Message thread, once stopped: the writers, mix first. */
    std::vector<std::unique_ptr<TakeWriter>> takeWriters();

    bool isActive() const noexcept { return recordingActive.load (std::memory_order_acquire); }

    /** Frames handed over by the audio thread that still wait in the FIFOs. */
    juce::int64 getFramesWaitingInFifos() const noexcept;

    // Audio thread ------------------------------------------------------------------------------
    void writeMix (const juce::AudioBuffer<float>& buffer, int numSamples);
    void writeObject (const juce::String& uuid, const juce::AudioBuffer<float>& buffer, int numSamples);
    void writeObjectSilence (const juce::String& uuid, int numSamples);
    /** Ends a block of `numSamples`: every recorded file that received less than that since the
        previous call gets silence up to the block's end. */
    void advanceInactiveWriters (int numSamples);

private:
    void padObjectFilesToSameLength();

    std::atomic<bool> recordingActive { false };
    juce::CriticalSection writerLock;
    std::unique_ptr<TakeWriter> mixWriter;
    std::map<juce::String, WriterEntry> objectWriters;
    /** Frame at which the current block began in every per-object file (audio thread). */
    juce::int64 blockStartFrame = 0;
};
