#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class AudioEngine;
class Composition;

/** The tab strip of spaces along the bottom of the window: click to make a space active,
    double-click to rename, right-click to duplicate or delete, "+" to add; at the right end, below
    the inspector column, the cross-fade time of space changes.

    It follows the "spaces" container and the spaces' names, so undo and redo of its own edits
    show at once. */
class SpaceSwitcher : public juce::Component,
                      public juce::Button::Listener,
                      private juce::ValueTree::Listener
{
public:
    SpaceSwitcher (Composition&, AudioEngine&);
    ~SpaceSwitcher() override;

    /** Width kept at the right for "+" and the cross-fade controls (0 hides them). */
    void setInspectorWidth (int width);

    /** Rebuilds the tabs from the document, lays out and repaints. */
    void refresh();

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    int tabIndexAtPoint (juce::Point<int>) const;
    void scrollLeft();
    void scrollRight();
    void ensureTabVisible (int index);
    void beginRename (int index);
    void commitRename();
    void cancelRename();
    void addSpace();
    void duplicateSpace (int index);
    void deleteSpace (int index);

    /** What the tab menu's items do; the menu only maps its ids to this. */
    enum MenuItem
    {
        duplicateItem = 1,
        deleteItem = 2
    };
    void tabMenuItemChosen (int itemId, int spaceIndex);

    /** A deep copy of a space node whose objects and effect slots carry fresh ids, with every
        reference inside the copy (followed path, "slot:param" modulation targets) moved to them,
        so the copy sounds like its source. */
    static juce::ValueTree copyWithFreshIds (const juce::ValueTree& space);

    /** Tab-strip scroll arithmetic over tab widths (2 px apart) and a visible width. */
    struct Scroll
    {
        static int totalWidth (const std::vector<int>& widths);
        static int clamp (const std::vector<int>& widths, int offset, int visibleWidth);
        static int left (const std::vector<int>& widths, int offset, int visibleWidth);
        static int right (const std::vector<int>& widths, int offset, int visibleWidth);
        static int toShow (const std::vector<int>& widths, int index, int offset, int visibleWidth);
    };

    /** Width of a tab showing `name`: its text width plus 24, within [60, 140]. */
    static int tabWidthFor (const juce::String& name);

    // State for tests and the main component.
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getNumTabs() const noexcept { return (int) tabs.size(); }
    juce::String getTabName (int index) const;
    juce::Rectangle<int> getTabBounds (int index) const;
    juce::Rectangle<int> getTabArea() const noexcept { return tabArea; }
    int getRenamingIndex() const noexcept { return renamingIndex; }
    juce::TextEditor* getRenameEditor() const noexcept { return renameEditor.get(); }
    juce::Slider& getCrossfadeSlider() noexcept { return crossfadeSlider; }
    juce::Button& getAddButton() noexcept { return addButton; }
    juce::Button& getScrollLeftButton() noexcept { return scrollLeftButton; }
    juce::Button& getScrollRightButton() noexcept { return scrollRightButton; }

private:
    struct TabInfo
    {
        juce::String name;
        int spaceIndex = 0;
        int width = 0;
        juce::Rectangle<int> bounds;
    };

    std::vector<int> tabWidths() const;
    void computeTabLayout();
    void clampScrollOffset();
    void setScrollOffset (int newOffset);
    void showTabMenu (int spaceIndex);
    void endRename();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override;
    bool isSpacesContainer (const juce::ValueTree&) const;

    Composition& composition;
    AudioEngine& engine;
    juce::ValueTree root;
    std::vector<TabInfo> tabs;
    int scrollOffset = 0;
    int hoverIndex = -1;
    int totalTabWidth = 0;
    juce::Rectangle<int> tabArea;
    int inspectorWidth = 280;
    juce::TextButton scrollLeftButton { "<" };
    juce::TextButton scrollRightButton { ">" };
    juce::TextButton addButton { "+" };
    juce::Label crossfadeLabel { {}, "XFade:" };
    juce::Slider crossfadeSlider;
    std::unique_ptr<juce::TextEditor> renameEditor;
    int renamingIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceSwitcher)
};
