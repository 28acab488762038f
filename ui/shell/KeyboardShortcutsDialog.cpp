#include "ui/shell/KeyboardShortcutsDialog.h"

#include "ui/shell/DialogLauncher.h"

namespace
{
const juce::Colour background { 0xff2a2a2a };

class InnerContent : public juce::Component
{
public:
    explicit InnerContent (const std::vector<KeyboardShortcutsDialog::Row>& r) : rows (r) {}

    void paint (juce::Graphics& g) override
    {
        g.fillAll (background);
        int y = 16;
        const juce::String* lastGroup = nullptr;
        for (const auto& row : rows)
        {
            if (lastGroup == nullptr || *lastGroup != row.group)
            {
                if (lastGroup != nullptr)
                    y += 10;
                g.setColour (juce::Colour (0xff5599dd));
                g.setFont (juce::Font (15.0f, juce::Font::bold));
                g.drawText (row.group, 16, y, 368, 24, juce::Justification::centredLeft, true);
                y += 28;
                lastGroup = &row.group;
            }
            g.setFont (juce::Font (13.0f));
            g.setColour (juce::Colour (0xffeeeeee));
            g.drawText (row.action, 28, y, 200, 22, juce::Justification::centredLeft, true);
            g.setColour (juce::Colour (0xff888888));
            g.drawText (row.keys, 228, y, 156, 22, juce::Justification::centredRight, true);
            y += 24;
        }
    }

private:
    const std::vector<KeyboardShortcutsDialog::Row>& rows;
};

class ShortcutsContent : public juce::Component
{
public:
    ShortcutsContent() : inner (KeyboardShortcutsDialog::rows())
    {
        inner.setSize (400, KeyboardShortcutsDialog::tableHeight (KeyboardShortcutsDialog::rows()));
        viewport.setViewedComponent (&inner, false);
        viewport.setScrollBarsShown (true, false);
        addAndMakeVisible (viewport);
        setSize (400, 500);
    }

    void paint (juce::Graphics& g) override { g.fillAll (background); }
    void resized() override { viewport.setBounds (getLocalBounds()); }

private:
    juce::Viewport viewport;
    InnerContent inner;
};
} // namespace

const std::vector<KeyboardShortcutsDialog::Row>& KeyboardShortcutsDialog::rows()
{
    static const std::vector<Row> table {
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
        { "Canvas", "Rubber Band Select", "Click + Drag (bg)" },
        { "Canvas", "Add Object", "Right-Click" },
        { "Canvas", "Toggle View Mode", "View Toggle Button" },
        { "Canvas", "Constrain Z-Drag", "Shift+Drag (Iso)" },
    };
    return table;
}

int KeyboardShortcutsDialog::tableHeight (const std::vector<Row>& table)
{
    int height = 16;
    for (size_t i = 0; i < table.size(); ++i)
    {
        if (i == 0 || table[i].group != table[i - 1].group)
            height += i == 0 ? 28 : 38;
        height += 24;
    }
    return height + 16;
}

std::unique_ptr<juce::Component> KeyboardShortcutsDialog::createContent()
{
    return std::make_unique<ShortcutsContent>();
}

void KeyboardShortcutsDialog::show()
{
    DialogLauncher::launch (createContent().release(), "Keyboard Shortcuts");
}
