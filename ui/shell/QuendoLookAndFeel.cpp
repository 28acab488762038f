#include "ui/shell/QuendoLookAndFeel.h"

QuendoLookAndFeel::QuendoLookAndFeel()
    : juce::LookAndFeel_V4 (juce::LookAndFeel_V4::getMidnightColourScheme())
{
}
