#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

/** Frames of one file of a take that hold no audio: silence stands in their place (the disk fell
    behind for longer than memory could hold), or the disk refused them. */
struct TakeLostAudio
{
    juce::String fileName;
    juce::int64 start = 0, length = 0;
    bool notWritten = false;
};

/** How the disk keeps up with the take being recorded. */
struct TakeDiskState
{
    bool recording = false;
    double sampleRate = 0.0;
    juce::int64 framesOnDisk = 0;                              // of all its files
    juce::int64 framesHeld = 0;                                // of the take in memory, not yet on the disk (its file most behind)
    juce::int64 framesLost = 0;                                // of all its files: silence stands in their place
    std::vector<std::pair<juce::String, juce::int64>> refused; // file, and the first frame the disk refused
};

/** The words the user reads of a take's disk. While it records: that the disk takes nothing of
    it, that it takes it again, that audio was lost, that the disk refused a file. Once its files
    are complete: what it lost, and where. Message thread. */
class TakeNotices
{
public:
    /** A look at the take's disk; what is new to tell, or empty. Looks come a moment apart. */
    juce::String look (const TakeDiskState&, juce::uint32 nowMs);

    /** A disk that takes nothing of a take's files for this long is taken as stalled, not slow. */
    static constexpr juce::uint32 noProgressMs = 2000;

    /** What a take lost, in words for the user; empty when nothing. */
    static juce::String describeLostAudio (const std::vector<TakeLostAudio>&, double sampleRate);

    /** A frame's place in a take, as minutes, seconds and milliseconds ("0:03.210"). */
    static juce::String time (juce::int64 frame, double sampleRate);
    /** A length in frames, as milliseconds below a second, else seconds ("32 ms", "1.5 s"). */
    static juce::String duration (juce::int64 frames, double sampleRate);

private:
    bool stalled = false, losing = false;
    juce::int64 onDisk = -1, lost = 0;
    juce::uint32 progressAt = 0;
    juce::StringArray refusedTold;
};
