/*
 * Builds a mouse event from its parts so that a test can hand it straight to a component's mouse
 * handlers, with no input from the window system.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A mouse event built by hand, as the component would receive it from a press at `position`. */
inline juce::MouseEvent syntheticMouseEvent (juce::Component& component, juce::Point<float> position = {},
                                             juce::ModifierKeys modifiers = juce::ModifierKeys::leftButtonModifier,
                                             int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    /* Press position and time equal the current ones and the last argument says not dragged, so it
       reads as a fresh press. */
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now,
                             clicks, false);
}
