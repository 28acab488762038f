#pragma once

#include <juce_core/juce_core.h>

/** Completes the header of a take's file whose writer will never finish it (its thread waits on
    a disk that takes nothing, and the process is about to end): the header then tells the whole
    frames that reached the disk, so the file opens as what it holds. */
namespace WavHeaderRescue
{
/** `file` was begun by JUCE's WAV writer as the recorder begins every file: two channels of
    24-bit samples at `sampleRate`, no metadata. Its header is written again to hold every whole
    frame the file holds (RF64 beyond 4 GiB, as JUCE's writer does), a partial last frame is cut
    off, and a file the header never reached gets one for no frames. False when the file cannot
    be written. Waits on the disk: never on the message thread. */
bool complete (const juce::File& file, double sampleRate);

/** The whole frames such a file holds after its header, whatever its header says; -1 when it
    cannot be read. */
juce::int64 framesIn (const juce::File& file, double sampleRate);
} // namespace WavHeaderRescue
