#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tool windows as X11 window managers know them: a window that stays above the window it
    belongs to (WM_TRANSIENT_FOR) and is a utility window of it (_NET_WM_WINDOW_TYPE_UTILITY),
    where JUCE makes every window a normal one of its own. */
namespace ToolWindow
{
/** Makes `window`, on the desktop and not yet shown, a tool window of `owner`. False (and
    nothing done) when either has no native window or there is no X display. Message thread. */
bool attach (juce::Component& window, juce::Component& owner);
} // namespace ToolWindow
