/*
 * Sets up a rotary slider whose double-click restores defaultValue and notifies its listeners
 * before the call returns.
 */
#include "ui/shell/DraggableKnob.h"

DraggableKnob::DraggableKnob (const juce::String& componentName)
    : juce::Slider (componentName)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 16);
}

void DraggableKnob::mouseDoubleClick (const juce::MouseEvent&)
{
    setValue (defaultValue, juce::sendNotificationSync);
}
