#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/DialogLauncher.h"

/** The dialogs' bottom row, 32 high: `right` (80 wide) at the right end of the area, a gap of
    6, then `left` (80 wide); the area keeps what lies above the row. */
inline void layOutButtonRow (juce::Rectangle<int>& area, juce::Component& left, juce::Component& right)
{
    auto bottom = area.removeFromBottom (32);
    right.setBounds (bottom.removeFromRight (80));
    bottom.removeFromRight (6);
    left.setBounds (bottom.removeFromRight (80));
}
