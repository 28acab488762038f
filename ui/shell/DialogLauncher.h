#pragma once

#include "ui/shell/QuendoLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows the application's dialogs. Every one is built whole off the desktop, placed centred
    over the main window and only then put on the desktop and shown: a window that is put on the
    desktop first lies at the screen's top-left and is then resized and moved there, and a window
    manager that grants those places one by one can leave it, or put it back, at the top-left. */
namespace DialogLauncher
{
/** Shows a content component as the shell's dialogs do: dark, modal without blocking, closed by
    Escape, not resizable, deleting its content when closed. */
void launch (juce::Component* ownedContent, const juce::String& title,
             juce::Colour background = QuendoLookAndFeel::background);

/** The application's main window while it is on the desktop; null when there is none. */
juce::Component* findMainWindow();

/** Centres a window that is not on the desktop yet over the main window (on the screen while
    there is none), keeping its size, and puts it on the desktop without showing it: whoever
    built it shows it once it is there. */
void placeOverMainWindow (juce::TopLevelWindow& window);

/** An alert as JUCE builds it, which is on the desktop from its first moment, taken off it and
    placed as placeOverMainWindow does; JUCE shows it afterwards. */
void placeAlert (juce::AlertWindow& alert);

/** An asynchronous warning with one "OK" button. */
void showWarning (const juce::String& title, const juce::String& message);

/** Closes the dialog window holding `content`, as its close button would. */
void closeEnclosingDialog (juce::Component& content);

/** The application icon compiled into the executable; invalid when it cannot be decoded. */
juce::Image loadIcon();
} // namespace DialogLauncher
