#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A rotary knob dragged vertically, with an editable value box below it; a double-click
    puts it back to its default value. */
class DraggableKnob : public juce::Slider
{
public:
    explicit DraggableKnob (const juce::String& componentName);

    void mouseDoubleClick (const juce::MouseEvent&) override;

    double defaultValue = 0.5;
};
