/*
 * Lays out and draws the table of shortcuts, for the dialog window and for a component that paints
 * it into an image. Both take their rows from makeRows and differ in the wording of two gestures.
 * tableHeight and paintTable walk the rows with the same spacing, so the scrolled component is as
 * tall as the drawing and its margins; the two must be changed together. A group is a run of
 * adjacent rows with the same group name, so the order of the rows decides where headings appear.
 */
#include "ui/shell/KeyboardShortcutsDialog.h"

#include "ui/shell/DialogLauncher.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
// The keys are display text, separate from the key presses the commands register, so a changed
// shortcut has to be changed here too.
std::vector<KeyboardShortcutsDialog::Row> makeRows (const juce::String& backgroundDrag, const juce::String& isometricDrag)
{
    return {
        { "File", "New Session", "Cmd+N" },
        { "File", "Open Session", "Cmd+O" },
        { "File", "Save Session", "Cmd+S" },
        { "File", "Save Session As", "Cmd+Shift+S" },
        { "Edit", "Undo", "Cmd+Z" },
        { "Edit", "Redo", "Cmd+Shift+Z" },
        { "Edit", "Copy", "Cmd+C" },
        { "Edit", "Paste", "Cmd+V" },
        { "Edit", "Delete", "Backspace" },
        { "Edit", "Select All", "Cmd+A" },
        { "View", "Zoom In", "Cmd+=" },
        { "View", "Zoom Out", "Cmd+-" },
        { "View", "Fit to Window", "Cmd+0" },
        { "View", "Toggle Inspector", "Cmd+I" },
        { "View", "Toggle Grid", "Cmd+G" },
        { "Canvas", "Drag Object", "Click + Drag" },
        { "Canvas", "Multi-Select", "Shift+Click" },
        { "Canvas", "Rubber Band Select", backgroundDrag },
        { "Canvas", "Add Object", "Right-Click" },
        { "Canvas", "Toggle View Mode", "View Toggle Button" },
        { "Canvas", "Constrain Z-Drag", isometricDrag },
    };
}

class InnerContent : public juce::Component
{
public:
    explicit InnerContent (const std::vector<KeyboardShortcutsDialog::Row>& r) : rows (r) {}

    void paint (juce::Graphics& g) override { KeyboardShortcutsDialog::paintTable (g, rows); }

private:
    // A reference, so the rows must outlive this component; it is given the static table of
    // rows().
    const std::vector<KeyboardShortcutsDialog::Row>& rows;
};

class ShortcutsContent : public juce::Component
{
public:
    ShortcutsContent() : inner (KeyboardShortcutsDialog::rows())
    {
        inner.setSize (400, KeyboardShortcutsDialog::tableHeight (KeyboardShortcutsDialog::rows()));
        // false: the viewport does not delete inner, which is a member here.
        viewport.setViewedComponent (&inner, false);
        viewport.setScrollBarsShown (true, false);
        addAndMakeVisible (viewport);
        setSize (400, 500);
    }

    void paint (juce::Graphics& g) override { g.fillAll (QuendoLookAndFeel::background); }
    void resized() override { viewport.setBounds (getLocalBounds()); }

private:
    juce::Viewport viewport;
    InnerContent inner;
};
} // namespace

const std::vector<KeyboardShortcutsDialog::Row>& KeyboardShortcutsDialog::rows()
{
    // Built on the first call and kept for the rest of the program, so references to it stay
    // valid.
    static const std::vector<Row> table = makeRows ("Click + Drag (bg)", "Shift+Drag (Iso)");
    return table;
}

int KeyboardShortcutsDialog::tableHeight (const std::vector<Row>& table)
{
    // The 21 rows in 4 groups give 16 + 28 + 3 * 38 + 21 * 24 + 16 = 678 px, more than the 500 px
    // window shows, hence the vertical scroll bar.
    int height = 16;
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (i == 0 || table[i].group != table[i - 1].group)
            height += i == 0 ? 28 : 38;
        height += 24;
    }
    return height + 16;
}

void KeyboardShortcutsDialog::paintTable (juce::Graphics& g, const std::vector<Row>& table)
{
    g.fillAll (QuendoLookAndFeel::background);
    int y = 16;
    // Null until the first heading is drawn. It points into the table, so each row's group is
    // compared without copying the string.
    const juce::String* lastGroup = nullptr;
    for (const auto& row : table)
    {
        if (lastGroup == nullptr || *lastGroup != row.group)
        {
            // The extra 10 px make up the 38 that tableHeight counts for a later heading.
            if (lastGroup != nullptr)
                y += 10;
            g.setColour (QuendoLookAndFeel::accentBlue);
            g.setFont (juce::Font (15.0f, juce::Font::bold));
            g.drawText (row.group, 16, y, 368, 24, juce::Justification::centredLeft, true);
            y += 28;
            lastGroup = &row.group;
        }
        g.setFont (juce::Font (13.0f));
        g.setColour (QuendoLookAndFeel::text);
        g.drawText (row.action, 28, y, 200, 22, juce::Justification::centredLeft, true);
        g.setColour (QuendoLookAndFeel::secondaryText);
        g.drawText (row.keys, 228, y, 156, 22, juce::Justification::centredRight, true);
        y += 24;
    }
}

KeyboardShortcutsDialog::KeyboardShortcutsDialog()
    : ownRows (makeRows ("Click + Drag (background)", "Shift+Drag (Isometric)"))
{
    inner.setSize (innerWidth, tableHeight (ownRows));
    viewport.setViewedComponent (&inner, false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    setSize (400, 500);
}

void KeyboardShortcutsDialog::resized()
{
    viewport.setBounds (getLocalBounds());
}

void KeyboardShortcutsDialog::paint (juce::Graphics&)
{
    // Drawn off screen only: nothing of the table reaches the component's own graphics.
    tableImage = juce::Image (juce::Image::ARGB, innerWidth, tableHeight (ownRows), true);
    juce::Graphics offscreen (tableImage);
    paintTable (offscreen, ownRows);
}

std::unique_ptr<juce::Component> KeyboardShortcutsDialog::createContent()
{
    return std::make_unique<ShortcutsContent>();
}

void KeyboardShortcutsDialog::show()
{
    // release gives up ownership, since launch takes over the raw pointer.
    DialogLauncher::launch (createContent().release(), "Keyboard Shortcuts");
}
