#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a content component as the shell's small informational dialogs do: dark, modal without
    blocking, closed by Escape, not resizable, centred on the screen, deleting its content when
    closed. */
namespace DialogLauncher
{
void launch (juce::Component* ownedContent, const juce::String& title,
             juce::Colour background = juce::Colour (0xff2a2a2a));

/** Closes the dialog window holding `content`, as its close button would. */
void closeEnclosingDialog (juce::Component& content);

/** The application icon compiled into the executable; invalid when it cannot be decoded. */
juce::Image loadIcon();
} // namespace DialogLauncher
