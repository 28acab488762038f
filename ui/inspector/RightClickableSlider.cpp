/*
 * Passes mouse events on to juce::Slider only while the right button is not down, so a right press
 * neither moves the value nor starts a drag.
 */
#include "ui/inspector/RightClickableSlider.h"

RightClickableSlider::RightClickableSlider()
{
    setScrollWheelEnabled (false);
}

void RightClickableSlider::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseDown (e);
}

void RightClickableSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseDrag (e);
}

void RightClickableSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseUp (e);
}
