#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider that leaves the right mouse button (and the wheel) alone, so its owner can open a
    context menu on it by listening to its mouse events. */
class RightClickableSlider : public juce::Slider
{
public:
    RightClickableSlider();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RightClickableSlider)
};
