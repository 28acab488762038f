#pragma once

#include <juce_core/juce_core.h>

/** What kind of thing a path names, asked without opening it: opening a FIFO blocks until a
    writer appears, and a device can be read without end. Reading goes through RegularFile. */
class FileKind
{
public:
    /** True for a regular file, or a link that resolves to one. */
    static bool isRegularFile (const juce::File& file);

    /** The whole content of a regular file of at most maxBytes, as text; empty for anything else. */
    static juce::String loadTextWithin (const juce::File& file, juce::int64 maxBytes);

    FileKind() = delete;
};
