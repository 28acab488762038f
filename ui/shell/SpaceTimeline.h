#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class Composition;

/** The spaces laid out in time: a ruler of seconds, one bar per space as long as its `duration`,
    and a playhead that a press or a drag moves. */
class SpaceTimeline : public juce::Component
{
public:
    explicit SpaceTimeline (Composition&);

    /** Seconds. */
    void setPlaybackPosition (double seconds);
    double getPlaybackPosition() const noexcept { return playbackPosition; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    static constexpr double pixelsPerSecond = 20.0;
    static constexpr int firstBarY = 14;
    static constexpr int barSpacing = 28;
    static constexpr int barHeight = 24;

private:
    Composition& composition;
    double playbackPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceTimeline)
};
