#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A named musical scale: semitone offsets above its root. */
struct ScaleDefinition
{
    juce::String name;
    std::vector<int> intervals;

    /** The built-in scales in menu order, built afresh on every call. */
    static std::vector<ScaleDefinition> getBuiltInScales();

    static ScaleDefinition getChromaticScale();
};
