#pragma once

#include <juce_core/juce_core.h>

/** A hosted plug-in parameter chosen to appear as a slider in its effect slot. */
struct ExposedParamInfo
{
    int index = 0; // position in the plug-in's parameter list, from 0
    juce::String name;
    float min = 0.0f; // slider range, in the parameter's own units
    float max = 1.0f;
    float defaultValue = 0.0f;

    /** The most parameters one plug-in slot exposes. */
    static constexpr int maxPerPlugin = 24;
};
