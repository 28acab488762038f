#pragma once

#include <juce_core/juce_core.h>

namespace wavcheck
{
/** What is wrong with a WAV file's header, read without JUCE's reader; empty when the header
    was completed: the RIFF size and the chunks account for exactly the file's bytes and the
    "data" chunk holds whole frames. A writer that never finished leaves the sizes it began
    with. `frames` gets the data chunk's frame count. */
inline juce::String headerProblem (const juce::File& file, juce::int64& frames)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return "cannot be read";

    const auto size = (juce::int64) bytes.getSize();
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto u32 = [data] (juce::int64 at) { return (juce::int64) juce::ByteOrder::littleEndianInt (data + at); };
    const auto id = [data] (juce::int64 at) { return juce::String (data + at, 4); };

    if (size < 12 || id (0) != "RIFF" || id (8) != "WAVE")
        return "no RIFF WAVE header";
    if (u32 (4) != size - 8)
        return "the RIFF size " + juce::String (u32 (4)) + " is not the file's " + juce::String (size - 8) + " bytes";

    int blockAlign = 0;
    juce::int64 dataBytes = -1;
    juce::int64 at = 12;
    while (at + 8 <= size)
    {
        const auto chunkSize = u32 (at + 4);
        if (id (at) == "fmt " && chunkSize >= 16)
            blockAlign = (int) juce::ByteOrder::littleEndianShort (data + at + 8 + 12);
        else if (id (at) == "data")
            dataBytes = chunkSize;
        at += 8 + chunkSize + (chunkSize & 1);
    }

    if (at != size)
        return "the chunks end at byte " + juce::String (at) + " of " + juce::String (size);
    if (blockAlign <= 0 || dataBytes < 0 || dataBytes % blockAlign != 0)
        return "no format, no data, or part of a frame";

    frames = dataBytes / blockAlign;
    return {};
}
} // namespace wavcheck
