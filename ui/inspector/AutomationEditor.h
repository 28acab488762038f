#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AutomationPath;

/** A keyframe curve over an automation path: time across (up to the path's end, or 10 s), the
    keyframes' x value up (1 at the top). A press on empty ground adds a keyframe, a press on a
    dot selects it, a drag moves the selected one. */
class AutomationEditor : public juce::Component
{
public:
    AutomationEditor() = default;

    /** The caller keeps the path alive while it is set; null clears it. */
    void setAutomationPath (AutomationPath*);
    void setPlaybackPosition (double seconds);

    float timeToX (double t) const;
    double xToTime (float x) const;
    float valueToY (float v) const;
    float yToValue (float y) const;

    int getSelectedKeyframe() const noexcept { return selectedKeyframe; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override {}
    void paint (juce::Graphics&) override;
    void resized() override {}

private:
    double visibleSpan() const;
    struct Keyframe keyframeAt (juce::Point<float>) const;

    AutomationPath* automationPath = nullptr;
    double playbackPosition = 0.0;
    int selectedKeyframe = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutomationEditor)
};
