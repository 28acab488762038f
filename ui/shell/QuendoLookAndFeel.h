#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel every view draws with: the dark palette of the application. */
class QuendoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuendoLookAndFeel();
};
