#pragma once

#include <juce_data_structures/juce_data_structures.h>

class Composition;

/** Converts the document tree to its one-line JSON text and back. It knows no document keys:
    every node becomes an object with "_type", one member per property and "_children". */
class ProjectSerializer
{
public:
    static juce::var valueTreeToVar (const juce::ValueTree& node);
    static juce::String toJSON (const juce::ValueTree& node);
    static juce::ValueTree varToValueTree (const juce::var& value);
    static juce::ValueTree fromJSON (const juce::String& text);

    static bool saveToFile (const Composition&, const juce::File&);
    static bool loadFromFile (Composition&, const juce::File&);

    /** Formats any JSON value on one line: ", " and ": " separators, at most 15 decimals, plain
        UTF-8 for non-ASCII text, null for values that are not finite. */
    static juce::String formatJSON (const juce::var& value);

    /** Deeper nesting than this is refused before parsing: no session comes near it, and the
        parser would otherwise recurse once per level. */
    static constexpr int maxNestingDepth = 200;

    ProjectSerializer() = delete;
};
