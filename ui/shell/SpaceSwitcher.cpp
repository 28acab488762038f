/*
 * Builds a row of tabs from the composition and turns mouse and button input into changes of it.
 * The composition holds the truth: adding, duplicating, deleting and renaming go there under a
 * named undo transaction, and refresh() rebuilds the tabs, called by the edit itself or by the
 * tree listeners at the end. Rebuilding runs through resized(), which clamps the scroll offset,
 * sets the arrow buttons and places the tabs; painting and hit testing then read those stored
 * bounds. The scroll arithmetic and the copying of a space are static and keep no state.
 */
#include "ui/shell/SpaceSwitcher.h"

#include "audio/AudioEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/TransientTextEditor.h"

#include <map>

namespace
{
const juce::Colour newSpaceColour { 0xff533483 };
constexpr int tabGap = 2;
constexpr float initialCrossfadeSeconds = 0.3f; // the engine's own starting time

juce::Font tabFont() { return juce::Font (13.0f, juce::Font::plain); }

using IdMap = std::map<juce::String, juce::String>;

// Records old id to new id in `ids`, so that references can be moved afterwards. The null undo
// manager fits a node that is not yet part of the document.
juce::String freshId (juce::ValueTree node, const juce::Identifier& key, IdMap& ids)
{
    const auto fresh = juce::Uuid().toString();
    ids[node[key].toString()] = fresh;
    node.setProperty (key, fresh, nullptr);
    return fresh;
}

void renewSlots (const juce::ValueTree& owner, IdMap& slots)
{
    // An owner without an effect chain gives an invalid tree here, which has no children, so
    // nothing happens.
    for (auto effect : owner.getChildWithName (IDs::fxChain))
        if (effect.hasType (IDs::effect))
            freshId (effect, IDs::fxSlotUuid, slots);
}

/** "slot:param" with its slot part looked up in the maps, the nearest first. */
juce::String remapTarget (const juce::String& target, const IdMap& nearSlots, const IdMap& farSlots)
{
    // Splits at the first colon and keeps the colon with the tail: with "a" mapped to "b",
    // "a:gain" becomes "b:gain". Text without a colon is returned as it is.
    const int colon = target.indexOfChar (':');
    if (colon < 0)
        return target;

    const auto slot = target.substring (0, colon);
    for (const auto* map : { &nearSlots, &farSlots })
        if (const auto it = map->find (slot); it != map->end())
            return it->second + target.substring (colon);
    // A slot found in neither map lies outside the copy, so the target stays unchanged.
    return target;
}

// Rewrites the node itself and then everything below it. The maps must be complete before the
// first call, since a reference may name something that comes later in the tree.
void remapReferences (juce::ValueTree node, const IdMap& objects, const IdMap& nearSlots, const IdMap& farSlots)
{
    // A node without the property reads as an empty string. If an object had no id, the map would
    // hold an empty key too, and without the isNotEmpty() test unlinked nodes would be given a
    // link to that object.
    if (const auto it = objects.find (node[IDs::linkedPathUUID].toString()); it != objects.end() && it->first.isNotEmpty())
        node.setProperty (IDs::linkedPathUUID, it->second, nullptr);

    // The hasProperty() test keeps nodes without a target from gaining an empty one.
    for (const auto* key : { &IDs::lfoTarget, &IDs::bindParam })
        if (node.hasProperty (*key))
            node.setProperty (*key, remapTarget (node[*key].toString(), nearSlots, farSlots), nullptr);

    for (auto child : node)
        remapReferences (child, objects, nearSlots, farSlots);
}
} // namespace

//==============================================================================================
int SpaceSwitcher::Scroll::totalWidth (const std::vector<int>& widths)
{
    int total = 0;
    for (const auto w : widths)
        total += w;
    // Gaps lie between tabs, not after the last: widths 60, 80 and 100 give 240 + 2 * 2 = 244. No
    // tabs would give a negative gap sum, hence the separate 0.
    return widths.empty() ? 0 : total + tabGap * ((int) widths.size() - 1);
}

int SpaceSwitcher::Scroll::clamp (const std::vector<int>& widths, int offset, int visibleWidth)
{
    // The inner jmax keeps the upper limit at 0 when the tabs fit. With a total of 244 and 150
    // visible the offset stays within 0 to 94; with 300 visible it is 0.
    return juce::jlimit (0, juce::jmax (totalWidth (widths) - visibleWidth, 0), offset);
}

int SpaceSwitcher::Scroll::left (const std::vector<int>& widths, int offset, int visibleWidth)
{
    if (offset <= 0 || widths.empty())
        return clamp (widths, offset, visibleWidth);

    // Reveal the tab cut at the left edge from its start, or the previous one when the edge
    // stands exactly on a tab's start.
    int start = 0, target = -1;
    // With widths 60, 80 and 100 the tabs start at 0, 62 and 144. From offset 94 the second tab is
    // cut, so the target is 62; from 62, exactly on a start, it is 0. An offset past the end
    // leaves the last tab's start as target.
    for (const auto w : widths)
    {
        const int next = start + w + tabGap;
        if (next >= offset)
        {
            target = start;
            break;
        }
        target = start;
        start = next;
    }
    return clamp (widths, target, visibleWidth);
}

// Finds the first tab that ends beyond the right edge and moves it flush with that edge. Widths
// 60, 80 and 100 with 150 visible at offset 0: the third ends at 244, so the new offset is 94. If
// no tab is cut there, the offset is merely clamped.
int SpaceSwitcher::Scroll::right (const std::vector<int>& widths, int offset, int visibleWidth)
{
    int start = 0;
    for (const auto w : widths)
    {
        if (start + w > offset + visibleWidth)
            return clamp (widths, start + w - visibleWidth, visibleWidth);
        start += w + tabGap;
    }
    return clamp (widths, offset, visibleWidth);
}

int SpaceSwitcher::Scroll::toShow (const std::vector<int>& widths, int index, int offset, int visibleWidth)
{
    // An index without a tab leaves the offset alone, not even clamped.
    if (! juce::isPositiveAndBelow (index, (int) widths.size()))
        return offset;

    int start = 0;
    for (int k = 0; k < index; ++k)
        start += widths[(size_t) k] + tabGap;

    // Moves as little as possible: a tab cut at the left is aligned left, one cut at the right is
    // aligned right, and one in full view changes nothing. The left test comes first, so a tab
    // starting before the offset shows its start even if it is too wide to fit.
    const int w = widths[(size_t) index];
    if (start < offset)
        offset = start;
    else if (start + w > offset + visibleWidth)
        offset = start + w - visibleWidth;
    return clamp (widths, offset, visibleWidth);
}

int SpaceSwitcher::tabWidthFor (const juce::String& name)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (tabFont(), name, 0.0f, 0.0f);
    // Measured in the font paint() draws with and rounded up to whole pixels. A text 30.2 wide
    // gives 31 + 24 = 55, raised to 60; names too long for 140 are shortened when drawn.
    const auto textWidth = (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
    return juce::jlimit (60, 140, textWidth + 24);
}

juce::ValueTree SpaceSwitcher::copyWithFreshIds (const juce::ValueTree& space)
{
    auto copy = space.createCopy();
    IdMap objectIds, spaceSlots;
    std::vector<std::pair<juce::ValueTree, IdMap>> objects;

    // First pass: hands out new ids and collects the maps. References wait for the second pass,
    // because an object may follow another that comes later in the list.
    for (auto object : copy.getChildWithName (IDs::objects))
    {
        if (! object.hasType (IDs::spaceObject))
            continue;
        freshId (object, IDs::uuid, objectIds);
        IdMap slots;
        renewSlots (object, slots);
        // A ValueTree is a handle to a shared node, so changes made through this stored one land
        // in `copy`. The slots are kept per object, so equal slot ids in two objects do not get
        // mixed up.
        objects.emplace_back (object, std::move (slots));
    }
    renewSlots (copy, spaceSlots);

    // Each object's targets name its own slots first; the space's own chain after that.
    for (auto& [object, slots] : objects)
        remapReferences (object, objectIds, slots, spaceSlots);
    // Children outside the object list look up slots in the space's own chain, with no second map
    // to fall back on.
    for (auto child : copy)
        if (! child.hasType (IDs::objects))
            remapReferences (child, objectIds, spaceSlots, {});

    return copy;
}

//==============================================================================================
SpaceSwitcher::SpaceSwitcher (Composition& c, AudioEngine& e)
    : composition (c), engine (e), root (c.getState())
{
    for (auto* button : { &scrollLeftButton, &scrollRightButton, &addButton })
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, QuendoLookAndFeel::secondaryText);
        button->setColour (juce::TextButton::textColourOnId, QuendoLookAndFeel::text);
        button->addListener (this);
    }

    crossfadeLabel.setJustificationType (juce::Justification::centredRight);

    crossfadeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    crossfadeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    crossfadeSlider.setRange (0.0, 10.0, 0.1);
    crossfadeSlider.setNumDecimalPlacesToDisplay (1);
    crossfadeSlider.setTextValueSuffix ("s");
    // The slider shows the time the engine uses until it is first moved.
    crossfadeSlider.setValue (initialCrossfadeSeconds, juce::dontSendNotification);
    // Hooked up after the starting value is set, so building the strip sends nothing to the
    // engine.
    crossfadeSlider.onValueChange = [this] { engine.setCrossfadeTime ((float) crossfadeSlider.getValue()); };

    addAndMakeVisible (addButton);
    addAndMakeVisible (scrollLeftButton);
    addAndMakeVisible (scrollRightButton);
    addAndMakeVisible (crossfadeLabel);
    addAndMakeVisible (crossfadeSlider);

    // A listener on the root also hears changes in its descendants. It is registered with this
    // ValueTree object, so `root` has to stay a member for as long as the strip listens.
    root.addListener (this);
    refresh();
}

SpaceSwitcher::~SpaceSwitcher()
{
    root.removeListener (this);
}

void SpaceSwitcher::setInspectorWidth (int width)
{
    if (width == inspectorWidth)
        return;
    inspectorWidth = width;
    resized();
    repaint();
}

void SpaceSwitcher::refresh()
{
    // Indices and widths are taken anew from the composition; the bounds stay empty until
    // resized() lays the tabs out. It also clamps the scroll offset, so the strip does not stay
    // scrolled past its end after a tab has gone.
    tabs.clear();
    for (int i = 0; i < composition.getNumSpaces(); ++i)
    {
        const auto name = composition.getSpaceState (i)[IDs::name].toString();
        tabs.push_back ({ name, i, tabWidthFor (name), {} });
    }
    resized();
    repaint();
}

std::vector<int> SpaceSwitcher::tabWidths() const
{
    std::vector<int> widths;
    for (const auto& tab : tabs)
        widths.push_back (tab.width);
    return widths;
}

juce::String SpaceSwitcher::getTabName (int index) const
{
    return juce::isPositiveAndBelow (index, getNumTabs()) ? tabs[(size_t) index].name : juce::String();
}

juce::Rectangle<int> SpaceSwitcher::getTabBounds (int index) const
{
    return juce::isPositiveAndBelow (index, getNumTabs()) ? tabs[(size_t) index].bounds : juce::Rectangle<int>();
}

//==============================================================================================
void SpaceSwitcher::resized()
{
    // `a` is where the inspector column begins. With a width of 1000 and an inspector of 280 it is
    // 720: the right arrow covers 698 to 720, "+" 720 to 750, the slider 799 to 996, and the tabs
    // get 24 to 696.
    const int w = getWidth(), h = getHeight(), a = w - inspectorWidth;
    scrollLeftButton.setBounds (0, 2, 22, h - 4);
    scrollRightButton.setBounds (a - 22, 2, 22, h - 4);
    addButton.setBounds (a, 2, 30, h - 4);
    crossfadeLabel.setBounds (a + 34, 2, 45, h - 4);
    crossfadeSlider.setBounds (a + 79, 2, w - a - 83, h - 4);
    tabArea = { 24, 2, a - 48, h - 4 };

    // The order matters: the offset is clamped against the new tab area first, because the arrow
    // states and the tab positions both depend on it.
    totalTabWidth = Scroll::totalWidth (tabWidths());
    clampScrollOffset();
    scrollLeftButton.setEnabled (scrollOffset > 0);
    // Enabled while something remains to the right: a total of 244 at offset 94 leaves 150, so a
    // tab area 150 wide turns the arrow off.
    scrollRightButton.setEnabled (tabArea.getWidth() < totalTabWidth - scrollOffset);
    computeTabLayout();
}

void SpaceSwitcher::computeTabLayout()
{
    // Bounds are in component coordinates and may reach outside the tab area when scrolled;
    // paint() clips them and tabIndexAtPoint() intersects them with it.
    int x = tabArea.getX() - scrollOffset;
    for (auto& tab : tabs)
    {
        tab.bounds = { x, tabArea.getY(), tab.width, tabArea.getHeight() };
        x += tab.width + tabGap;
    }
}

void SpaceSwitcher::clampScrollOffset()
{
    scrollOffset = Scroll::clamp (tabWidths(), scrollOffset, tabArea.getWidth());
}

void SpaceSwitcher::setScrollOffset (int newOffset)
{
    // Callers need not clamp: resized() does it, and brings the arrows and tab bounds in line with
    // the new offset.
    scrollOffset = newOffset;
    resized();
    repaint();
}

void SpaceSwitcher::scrollLeft()
{
    if (scrollOffset > 0)
        setScrollOffset (Scroll::left (tabWidths(), scrollOffset, tabArea.getWidth()));
}

void SpaceSwitcher::scrollRight()
{
    setScrollOffset (Scroll::right (tabWidths(), scrollOffset, tabArea.getWidth()));
}

void SpaceSwitcher::ensureTabVisible (int index)
{
    if (juce::isPositiveAndBelow (index, getNumTabs()))
        setScrollOffset (Scroll::toShow (tabWidths(), index, scrollOffset, tabArea.getWidth()));
}

int SpaceSwitcher::tabIndexAtPoint (juce::Point<int> p) const
{
    // Tabs scrolled partly under an arrow button keep their full bounds, so points outside the tab
    // area are turned away first. The 2 px gap between tabs also gives -1.
    if (! tabArea.contains (p))
        return -1;

    for (const auto& tab : tabs)
        if (const auto visible = tab.bounds.getIntersection (tabArea); ! visible.isEmpty() && visible.contains (p))
            return tab.spaceIndex;
    return -1;
}

//==============================================================================================
void SpaceSwitcher::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::background);
    g.setColour (QuendoLookAndFeel::border);
    g.fillRect (0, 0, getWidth(), 1);

    if (tabArea.getWidth() <= 0 || tabArea.getHeight() <= 0)
        return;

    // Keeps half-scrolled tabs from drawing over the arrow buttons; the clip is undone when this
    // goes out of scope.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (tabArea);
    g.setFont (tabFont());

    const int active = composition.getActiveSpaceIndex();
    for (const auto& tab : tabs)
    {
        if (tab.bounds.getRight() <= tabArea.getX() || tab.bounds.getX() >= tabArea.getRight())
            continue;

        // Being active wins over being hovered, so the active tab looks the same under the mouse.
        const auto colour = tab.spaceIndex == active       ? QuendoLookAndFeel::text
                            : tab.spaceIndex == hoverIndex ? QuendoLookAndFeel::text.withAlpha (0.7f)
                                                           : QuendoLookAndFeel::secondaryText;
        g.setColour (colour);
        g.drawText (tab.name, tab.bounds.reduced (4, 0), juce::Justification::centred, true);

        if (tab.spaceIndex == active)
        {
            g.setColour (QuendoLookAndFeel::accentBlue);
            g.fillRect (tab.bounds.withTop (tab.bounds.getBottom() - 3));
        }
    }
}

void SpaceSwitcher::mouseMove (const juce::MouseEvent& e)
{
    // Repaints on a change of tab only, not on each pixel moved.
    if (const int index = tabIndexAtPoint (e.getPosition()); index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void SpaceSwitcher::mouseExit (const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void SpaceSwitcher::mouseDown (const juce::MouseEvent& e)
{
    const int index = tabIndexAtPoint (e.getPosition());
    if (index < 0)
        return;

    // The menu acts on the tab under the mouse without making its space active.
    if (e.mods.isRightButtonDown())
    {
        showTabMenu (index);
        return;
    }

    composition.setActiveSpaceIndex (index);
    repaint();
}

void SpaceSwitcher::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The press that belongs to a double-click has already gone through mouseDown(), so the space
    // is active by the time its name is edited.
    if (const int index = tabIndexAtPoint (e.getPosition()); index >= 0)
        beginRename (index);
}

void SpaceSwitcher::buttonClicked (juce::Button* button)
{
    if (button == &scrollLeftButton)
        scrollLeft();
    else if (button == &scrollRightButton)
        scrollRight();
    else if (button == &addButton)
        addSpace();
}

//==============================================================================================
void SpaceSwitcher::showTabMenu (int spaceIndex)
{
    juce::PopupMenu menu;
    menu.addItem (duplicateItem, "Duplicate");
    menu.addItem (deleteItem, "Delete", composition.getNumSpaces() > 1);

    // The menu returns at once and answers later, when the strip may be gone; the safe pointer is
    // then null. Dismissing the menu gives 0, which matches neither item.
    menu.showMenuAsync (juce::PopupMenu::Options().withMousePosition(),
                        [safeThis = juce::Component::SafePointer<SpaceSwitcher> (this), spaceIndex] (int result) {
                            if (safeThis != nullptr)
                                safeThis->tabMenuItemChosen (result, spaceIndex);
                        });
}

void SpaceSwitcher::tabMenuItemChosen (int itemId, int spaceIndex)
{
    if (itemId == duplicateItem)
        duplicateSpace (spaceIndex);
    else if (itemId == deleteItem)
        deleteSpace (spaceIndex);
}

void SpaceSwitcher::addSpace()
{
    // Read before the addition: with 3 spaces the new one is named "Space 4" and index 3 is
    // scrolled into view. refresh() has to come before that, as ensureTabVisible() ignores an
    // index without a tab.
    const int n = composition.getNumSpaces();
    // Its own transaction, so one Undo takes back exactly this space.
    composition.getUndoManager().beginNewTransaction ("Add Space");
    composition.addSpace (Space::createDefault ("Space " + juce::String (n + 1), newSpaceColour), -1);
    refresh();
    ensureTabVisible (n);
}

void SpaceSwitcher::duplicateSpace (int index)
{
    const auto source = composition.getSpaceState (index);
    if (! juce::isPositiveAndBelow (index, composition.getNumSpaces()) || ! source.isValid())
        return;

    // The copy is renamed while still outside the document, so no undo manager is needed; the
    // addition below is the step to be undone.
    auto copy = copyWithFreshIds (source);
    copy.setProperty (IDs::name, source[IDs::name].toString() + " (Copy)", nullptr);

    composition.getUndoManager().beginNewTransaction ("Duplicate Space");
    composition.addSpace (copy, -1);
    refresh();
}

void SpaceSwitcher::deleteSpace (int index)
{
    // The last space cannot be deleted. The menu greys the item out as well, but the number of
    // spaces may have changed while it was open.
    if (composition.getNumSpaces() <= 1 || ! juce::isPositiveAndBelow (index, composition.getNumSpaces()))
        return;

    // The composition keeps the active space on the node the engines play, moving to the space
    // before a deleted active one, and announces the change (also when the number stays 0).
    composition.getUndoManager().beginNewTransaction ("Delete Space");
    composition.removeSpace (index);
    refresh();
}

//==============================================================================================
void SpaceSwitcher::beginRename (int index)
{
    if (! juce::isPositiveAndBelow (index, composition.getNumSpaces()) || ! juce::isPositiveAndBelow (index, getNumTabs()))
        return;

    // Scrolls first, because the editor is placed on the tab's bounds below. An editor still open
    // is then retired without storing its text.
    ensureTabVisible (index);
    endRename();
    renamingIndex = index;

    renameEditor = std::make_unique<juce::TextEditor>();
    auto& editor = *renameEditor;
    editor.setJustification (juce::Justification::centred);
    editor.setText (composition.getSpaceState (index)[IDs::name].toString(), false);
    editor.selectAll();
    editor.onReturnKey = [this] { commitRename(); };
    editor.onFocusLost = [this] { commitRename(); };
    editor.onEscapeKey = [this] { cancelRename(); };
    // A tab wider than the visible area is cut to it, so the editor does not cover the arrows.
    editor.setBounds (tabs[(size_t) index].bounds.getIntersection (tabArea));
    addAndMakeVisible (editor);
    // Keyboard focus can be taken only by a component that is on screen.
    if (editor.isShowing())
        editor.grabKeyboardFocus();
}

void SpaceSwitcher::commitRename()
{
    if (renamingIndex < 0 || renameEditor == nullptr)
        return;

    const auto name = renameEditor->getText().trim();
    // The index is cleared before anything else happens: setting the name calls back into
    // refresh(), and a second commit, from Return followed by focus loss, then stops at the check
    // above.
    const int index = std::exchange (renamingIndex, -1);
    // A blank name keeps the old one and adds no undo step.
    if (name.isNotEmpty() && index < composition.getNumSpaces())
    {
        composition.getUndoManager().beginNewTransaction ("Rename Space");
        composition.getSpaceState (index).setProperty (IDs::name, name, &composition.getUndoManager());
    }
    endRename();
    refresh();
}

void SpaceSwitcher::cancelRename()
{
    if (renamingIndex < 0)
        return;
    // Cleared first, so that a late focus loss finds nothing to commit.
    renamingIndex = -1;
    endRename();
}

void SpaceSwitcher::endRename()
{
    TransientTextEditor::retire (renameEditor);
}

//==============================================================================================
bool SpaceSwitcher::isSpacesContainer (const juce::ValueTree& node) const
{
    // Comparing trees with == asks whether they are the same node, not whether their contents
    // match, so a container of the same type elsewhere does not count.
    return node.hasType (IDs::spaces) && node.getParent() == root;
}

void SpaceSwitcher::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& key)
{
    // Names of objects and other nodes inside a space also arrive here and are passed over.
    if (key == IDs::name && node.hasType (IDs::space) && isSpacesContainer (node.getParent()))
        refresh();
}

void SpaceSwitcher::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&)
{
    // A parent equal to the root covers the whole container being put in place at once, not just a
    // single space joining it.
    if (parent == root || isSpacesContainer (parent))
        refresh();
}

void SpaceSwitcher::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (parent == root || isSpacesContainer (parent))
        refresh();
}

void SpaceSwitcher::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // Moving spaces changes which index belongs to which tab, so the stored indices must be
    // rebuilt.
    if (isSpacesContainer (parent))
        refresh();
}
