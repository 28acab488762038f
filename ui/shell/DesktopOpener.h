#pragma once

#include <juce_core/juce_core.h>

/** Hands a folder, file or web address to the desktop (xdg-open). The target travels as one
    argument of its own: no shell ever reads it, so no path or address can become a command. */
namespace DesktopOpener
{
/** Message thread. Starts `xdg-open target` without waiting; false when the target is empty
    or the program cannot be started. The opener is reaped soon after it ends, without
    blocking, so none is left as a zombie. */
bool open (const juce::String& target);
} // namespace DesktopOpener
