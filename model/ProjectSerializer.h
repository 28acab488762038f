#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/JsonReader.h"

class Composition;

/** Converts the document tree to its one-line JSON text and back. It knows no document keys:
    every node becomes an object with "_type", one member per property and "_children". */
class ProjectSerializer
{
public:
    static juce::var valueTreeToVar (const juce::ValueTree& node);
    static juce::String toJSON (const juce::ValueTree& node);
    static juce::ValueTree varToValueTree (const juce::var& value);
    /** The tree of the text, or an invalid tree; error, when given, says why the text is not
        JSON the reader takes (it stays none for JSON of another shape). */
    static juce::ValueTree fromJSON (const juce::String& text, JsonReader::Error* error = nullptr);

    static bool saveToFile (const Composition&, const juce::File&);
    static bool loadFromFile (Composition&, const juce::File&);

    /** Formats any JSON value on one line: ", " and ": " separators, at most 15 decimals, plain
        UTF-8 for non-ASCII text, null for values that are not finite. */
    static juce::String formatJSON (const juce::var& value);

    /** Deeper nesting than this is refused while parsing: no session comes near it, and the
        reader recurses once per level. */
    static constexpr int maxNestingDepth = 200;

    /** Larger session files are refused unread: far beyond any real session, and a bound for a
        name that leads to a device. */
    static constexpr juce::int64 maxFileBytes = juce::int64 (256) << 20;

    /** The text of a session file: empty when it is not a regular file or exceeds the limit. */
    static juce::String loadText (const juce::File&);

    ProjectSerializer() = delete;
};
