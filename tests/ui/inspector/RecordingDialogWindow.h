#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A dialog window that counts the close requests of its content instead of closing. */
struct RecordingDialogWindow : juce::DialogWindow
{
    RecordingDialogWindow() : juce::DialogWindow ("Dialog", juce::Colours::black, true, false) {}
    void closeButtonPressed() override { ++closeRequests; }
    int closeRequests = 0;
};
