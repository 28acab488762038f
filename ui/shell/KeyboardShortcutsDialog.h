#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The "Keyboard Shortcuts" window: a fixed, scrollable table of keys and mouse gestures.

    The window itself is built by show(). The class is also a component of its own, holding the
    same table with the longer gesture texts in a viewport over a 380 px inner component; it
    draws the table only into an image of its own, which it does not show. */
class KeyboardShortcutsDialog : public juce::Component
{
public:
    struct Row
    {
        juce::String group, action, keys;
    };

    KeyboardShortcutsDialog();

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Opens a new shortcut window (asynchronous, modal). */
    static void show();

    /** The window's content: 400 by 500 with the table in a vertical viewport. */
    static std::unique_ptr<juce::Component> createContent();

    static const std::vector<Row>& rows();

    /** Height of the table: 16 at the top and bottom, 28 for the first group heading, 38 for
        each later one, 24 per row. */
    static int tableHeight (const std::vector<Row>&);

    /** Draws the table: group headings in blue, each action on the left with its keys on the right. */
    static void paintTable (juce::Graphics&, const std::vector<Row>&);

    static constexpr int innerWidth = 380;

    // For tests.
    const std::vector<Row>& getRows() const noexcept { return ownRows; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    /** The table as the last paint drew it off screen; invalid before the first paint. */
    const juce::Image& getTableImage() const noexcept { return tableImage; }

private:
    std::vector<Row> ownRows;
    juce::Viewport viewport;
    juce::Component inner;
    juce::Image tableImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardShortcutsDialog)
};
