#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The "Keyboard Shortcuts" window: a fixed, scrollable table of keys and mouse gestures. */
class KeyboardShortcutsDialog
{
public:
    struct Row
    {
        juce::String group, action, keys;
    };

    /** Opens a new shortcut window (asynchronous, modal). */
    static void show();

    /** The window's content: 400 by 500 with the table in a vertical viewport. */
    static std::unique_ptr<juce::Component> createContent();

    static const std::vector<Row>& rows();

    /** Height of the table: 16 at the top and bottom, 28 for the first group heading, 38 for
        each later one, 24 per row. */
    static int tableHeight (const std::vector<Row>&);
};
