#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/Keyframe.h"

#include <vector>

/** A time-ordered list of keyframes, evaluated at any time by straight or cubic Bezier segments,
    thinned with the Ramer-Douglas-Peucker algorithm and stored as an "automationPath" node.
    The unit of time is the caller's. */
class AutomationPath
{
public:
    AutomationPath() = default;
    explicit AutomationPath (const juce::ValueTree& node);

    /** Inserts before the first keyframe that is not earlier, so equal times go in front. */
    void addKeyframe (const Keyframe&);
    void recordPosition (double time, float x, float y, float z);
    void removeKeyframe (int index);
    void moveKeyframe (int index, const Keyframe&);
    void clear();

    const std::vector<Keyframe>& getKeyframes() const noexcept { return keyframes; }

    Keyframe evaluate (double time) const;

    /** The segment i with time(i) <= t < time(i + 1); otherwise count - 2. */
    int findKeyframeIndex (double time) const;

    double getStartTime() const;
    double getEndTime() const;

    /** Thins the path: inner keyframes closer than the tolerance to the kept outline go. */
    void simplify (float tolerance);

    /** Appends to output, in time order, the inner keyframes of first..last that simplification
        keeps. Works through an explicit list of ranges, so long paths cannot exhaust the stack. */
    void rdpSimplify (std::vector<Keyframe>& output, int first, int last, float tolerance) const;

    static float perpendicularDistance (const Keyframe& point, const Keyframe& lineStart, const Keyframe& lineEnd);
    static float bezierInterp (float start, float end, float handleOut, float handleIn, float t);

    juce::ValueTree toValueTree() const;
    void fromValueTree (const juce::ValueTree& node);

private:
    std::vector<Keyframe> keyframes;
};
