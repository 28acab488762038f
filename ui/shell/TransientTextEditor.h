#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** JUCE's text editor listens to every mouse click on the desktop for as long as it lives, and
    while any such listener lives the desktop asks the display server where the pointer is ten
    times a second: a window at rest wakes for it. Editors shown only now and then (a name being
    typed, a tab being renamed) are therefore made when shown and retired when hidden. */
namespace TransientTextEditor
{
/** Unhooks `editor`'s callbacks and takes it off its parent now (a focused editor hears nothing
    of it), and deletes it once the message loop turns again: it may be inside one of its own
    callbacks (Return, Escape, focus loss). Leaves `editor` empty; does nothing if it is. */
void retire (std::unique_ptr<juce::TextEditor>& editor);
} // namespace TransientTextEditor
