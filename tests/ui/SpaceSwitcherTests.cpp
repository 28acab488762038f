/*
 * Drives the space tab strip by calling its handlers and methods directly, then compares three
 * views of the result: the names in the document, the names on the tabs and the space whose
 * objects the audio engine has built. The fixture creates a real main component, so an edit on the
 * strip goes through the composition and its undo manager to the engine just as in the window.
 * Setup that must stay out of the undo history passes a null undo manager. The scroll and width
 * arithmetic is static and is tested on plain numbers without the fixture.
 */
#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "support/MessagePump.h"
#include "support/OfflineAudioDevice.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/SpaceSwitcher.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Builds an event to hand straight to a mouse handler, so no window or real pointer is involved.
// The position is relative to the component, and the mouse-down position and time equal the
// current ones, which makes it a press that has not moved.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                          int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, p.toFloat(), now, clicks, false);
}

// A space holding one object of its own. Without an object, playedSpace() could not recognise it,
// because it looks for the chain of a space's first object.
juce::ValueTree makeSpace (const juce::String& name)
{
    auto space = Space::createDefault (name, juce::Colours::grey);
    space.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault (name, SpaceObjectType::WaveLooper), nullptr);
    return space;
}

/** The main component's document and engines with a tab strip on them, as in the window. */
struct SpaceTabsFixture : ::testing::Test
{
    // Gives the initial space an object for the same reason as makeSpace(), and gives the strip a
    // size, since the tab bounds and hit tests depend on one. The 1280 px width is behind the
    // exact rectangles in the layout test.
    SpaceTabsFixture()
    {
        composition.getSpaceState (0).getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("first", SpaceObjectType::WaveLooper), nullptr);
        tabs.setBounds (0, 0, 1280, 36);
    }

    juce::StringArray names() const
    {
        juce::StringArray result;
        for (int i = 0; i < composition.getNumSpaces(); ++i)
            result.add (composition.getSpaceState (i)[IDs::name].toString());
        return result;
    }

    // Read from the strip rather than the document, so comparing it with names() shows whether the
    // tabs have fallen behind an edit.
    juce::StringArray tabNames() const
    {
        juce::StringArray result;
        for (int i = 0; i < tabs.getNumTabs(); ++i)
            result.add (tabs.getTabName (i));
        return result;
    }

    /** Name of the space whose objects the audio engine has built: the one it plays. */
    juce::String playedSpace()
    {
        // More than one match is joined with "+", so chains left over from the previous space show
        // up as, say, "Two+Three" instead of being hidden by the first hit.
        juce::String result;
        for (int i = 0; i < composition.getNumSpaces(); ++i)
        {
            // Only the first object is examined, and a space without objects is passed over: if
            // such a space is active, the result is empty.
            const auto objects = composition.getSpaceState (i).getChildWithName (IDs::objects);
            if (objects.getNumChildren() > 0 && main.getAudioEngine().hasChain (objects.getChild (0)[IDs::uuid].toString()))
                result << (result.isEmpty() ? "" : "+") << composition.getSpaceState (i)[IDs::name].toString();
        }
        return result;
    }

    // Appends without an undo manager, so it adds no undo step and can be called between an undo
    // and a redo without disturbing the history.
    void giveAnObject (int spaceIndex)
    {
        composition.getSpaceState (spaceIndex).getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault ("object", SpaceObjectType::GrainCloud), nullptr);
    }

    juce::String activeName() const { return composition.getActiveSpaceState()[IDs::name].toString(); }

    // The order of these members matters: each one is initialised from those above it, and
    // destruction runs in reverse, so the strip goes while the composition and engine it refers to
    // still exist.
    juce::AudioDeviceManager devices; // no device
    MainComponent main { devices };
    Composition& composition { main.getComposition() };
    juce::UndoManager& undo { composition.getUndoManager() };
    SpaceSwitcher tabs { composition, main.getAudioEngine() };
};
} // namespace

// Pressing right aligns the end of the next tab not fully shown with the right edge; pressing left
// aligns the nearest start before the offset with the left edge. Both results stay between 0 and
// the total width less the visible width.
TEST (SpaceSwitcherScroll, ArithmeticOverTabWidths)
{
    // A start is the previous start plus that tab's width plus a 2 px gap, so tab 2 begins at 102
    // + 100 + 2 = 204. No gap follows the last tab, which makes the total 204 + 100 = 304.
    const std::vector<int> three { 100, 100, 100 };    // starts 0, 102, 204; total 304
    const std::vector<int> mixed { 60, 140, 80, 120 }; // starts 0, 62, 204, 286; total 406

    const struct
    {
        const char* what;
        const std::vector<int>& widths;
        // The offset is the strip position at the left edge of the view. With 150 px visible of
        // 304, the largest useful offset is 154; from 0, tab 1 ends at 202, so right gives 202 -
        // 150 = 52.
        int offset, visible;
        // Expected results of one press in each direction. From offset 500, left gives 154 and not
        // 102: the nearest start before 500 is 204, and it is the result that gets limited to 154.
        int left, right;
    } cases[] {
        { "all fit", three, 0, 400, 0, 0 },
        { "at start: right brings tab 1 fully in", three, 0, 150, 0, 52 },
        { "tab 1 ends at the edge: right brings tab 2", three, 52, 150, 0, 154 },
        { "at the end: right does nothing", three, 154, 150, 102, 154 },
        { "exactly on tab 1's start: left reveals tab 0", three, 102, 150, 0, 154 },
        { "tab 1 cut at the left: left shows its start", three, 120, 150, 102, 154 },
        { "offset past the end is clamped", three, 500, 150, 154, 154 },
        { "mixed widths", mixed, 0, 150, 0, 52 },
        { "mixed, inside tab 2", mixed, 250, 150, 204, 256 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (SpaceSwitcher::Scroll::left (c.widths, c.offset, c.visible), c.left);
        EXPECT_EQ (SpaceSwitcher::Scroll::right (c.widths, c.offset, c.visible), c.right);
    }

    EXPECT_EQ (SpaceSwitcher::Scroll::totalWidth ({}), 0);
    EXPECT_EQ (SpaceSwitcher::Scroll::totalWidth (mixed), 406);

    // toShow() moves the view as little as possible. At offset 60 the view covers 60 to 210, and
    // tab 1 spans 102 to 202, so nothing changes; an index without a tab also returns the offset
    // it was given.
    const struct
    {
        int index, offset, expected;
    } show[] {
        { 0, 120, 0 }, // left of the view: its start
        { 2, 0, 154 }, // right of the view: its end meets the edge
        { 1, 60, 60 }, // already visible: unchanged
        { 7, 60, 60 }, // no such tab
        { -1, 60, 60 },
    };
    for (const auto& c : show)
        EXPECT_EQ (SpaceSwitcher::Scroll::toShow (three, c.index, c.offset, 150), c.expected) << "tab " << c.index;
}

// Empty and overlong names land exactly on the limits of 60 and 140. The ordinary name is only
// required to fall strictly between them, so no exact text width is fixed here.
TEST (SpaceSwitcherScroll, TabWidthsStayWithinTheirBounds)
{
    EXPECT_EQ (SpaceSwitcher::tabWidthFor (""), 60);
    EXPECT_EQ (SpaceSwitcher::tabWidthFor ("A rather long space name that cannot fit"), 140);
    const int w = SpaceSwitcher::tabWidthFor ("Space 12");
    EXPECT_GT (w, 60);
    EXPECT_LT (w, 140);
}

TEST_F (SpaceTabsFixture, TabEditsWithUndoAndRedoKeepTheEnginesOnTheActiveSpace)
{
    composition.getSpaceState (0).setProperty (IDs::name, "One", nullptr);
    composition.addSpace (makeSpace ("Two"), -1);
    composition.addSpace (makeSpace ("Three"), -1);
    composition.setActiveSpaceIndex (2);
    // Drops whatever the setup recorded, so the undo calls below can reach only edits made by the
    // steps.
    undo.clearUndoHistory();
    tabs.refresh();

    // The steps build on each other: each starts from the state the previous one left, so
    // inserting or reordering rows changes what later rows must expect.
    const struct
    {
        const char* step;
        std::function<void()> action;
        const char* names;
        // The active index follows the space, not the position: deleting index 0 while "Three" is
        // active at 2 leaves it active at 1. When the active space itself goes, the one before it
        // takes over, or the new first one if it was at 0. Activation is not an undo step, which
        // is why undoing after "make the copy active" removes the duplicate.
        int active;
        const char* played;
    } steps[] {
        { "add with +", [&] { tabs.buttonClicked (&tabs.getAddButton()); }, "One,Two,Three,Space 4", 2, "Three" },
        { "undo add", [&] { undo.undo(); }, "One,Two,Three", 2, "Three" },
        { "redo add", [&] { undo.redo(); giveAnObject (3); }, "One,Two,Three,Space 4", 2, "Three" },
        { "delete a space before the active one", [&] { tabs.deleteSpace (0); }, "Two,Three,Space 4", 1, "Three" },
        { "undo that delete", [&] { undo.undo(); }, "One,Two,Three,Space 4", 2, "Three" },
        { "delete the active space", [&] { tabs.deleteSpace (2); }, "One,Two,Space 4", 1, "Two" },
        { "undo: the space comes back, Two stays active", [&] { undo.undo(); }, "One,Two,Three,Space 4", 1, "Two" },
        { "redo", [&] { undo.redo(); }, "One,Two,Space 4", 1, "Two" },
        { "make the first active", [&] { composition.setActiveSpaceIndex (0); }, "One,Two,Space 4", 0, "One" },
        { "delete the active first space", [&] { tabs.deleteSpace (0); }, "Two,Space 4", 0, "Two" },
        { "undo", [&] { undo.undo(); }, "One,Two,Space 4", 1, "Two" },
        { "redo", [&] { undo.redo(); }, "Two,Space 4", 0, "Two" },
        { "duplicate", [&] { tabs.duplicateSpace (0); }, "Two,Space 4,Two (Copy)", 0, "Two" },
        { "make the copy active", [&] { composition.setActiveSpaceIndex (2); }, "Two,Space 4,Two (Copy)", 2, "Two (Copy)" },
        { "undo the duplicate: the space before takes over", [&] { undo.undo(); }, "Two,Space 4", 1, "Space 4" },
        { "redo it", [&] { undo.redo(); }, "Two,Space 4,Two (Copy)", 1, "Space 4" },
        { "the last space cannot go", [&] { tabs.deleteSpace (1); tabs.deleteSpace (0); tabs.deleteSpace (0); },
          "Two (Copy)", 0, "Two (Copy)" },
        { "adding names by count, even when taken", [&] { tabs.addSpace(); tabs.addSpace(); },
          "Two (Copy),Space 2,Space 3", 0, "Two (Copy)" },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        s.action();
        EXPECT_EQ (names().joinIntoString (","), s.names);
        EXPECT_EQ (tabNames().joinIntoString (","), s.names) << "the tabs follow the document";
        EXPECT_EQ (composition.getActiveSpaceIndex(), s.active);
        EXPECT_EQ (playedSpace(), s.played);
    }
}

// Each edit must open its own transaction. If adding a space joined the one already open, the last
// undo here would also take back the duration of 12.
TEST_F (SpaceTabsFixture, EachTabEditIsOneUndoStep)
{
    undo.beginNewTransaction ("Earlier Edit");
    composition.getSpaceState (0).setProperty (IDs::duration, 12.0, &undo);

    tabs.addSpace();
    // Index 1 is the space just added, initially named "Space 2"; committing strips the blanks
    // around the typed text.
    tabs.beginRename (1);
    tabs.getRenameEditor()->setText ("  Renamed  ");
    tabs.commitRename();
    tabs.duplicateSpace (1);
    EXPECT_EQ (names().joinIntoString (","), "Space 1,Renamed,Renamed (Copy)");

    EXPECT_EQ (undo.getUndoDescription(), "Duplicate Space");
    undo.undo();
    EXPECT_EQ (undo.getUndoDescription(), "Rename Space");
    undo.undo();
    EXPECT_EQ (tabNames().joinIntoString (","), "Space 1,Space 2") << "undo of a rename shows in the tab";
    undo.undo();
    EXPECT_EQ (names().joinIntoString (","), "Space 1");
    EXPECT_EQ ((double) composition.getSpaceState (0)[IDs::duration], 12.0) << "the earlier edit is its own step";
}

// The rename editor is closed from inside its own key callback, so it cannot be destroyed on the
// spot. The test therefore runs the message loop after each key press before looking at the
// outcome.
TEST_F (SpaceTabsFixture, RenameInPlace)
{
    composition.addSpace (makeSpace ("Two"), -1);
    tabs.refresh();
    const auto centreOfTab1 = tabs.getTabBounds (1).getCentre();

    // A double-click opens the editor over the tab with the name selected; Return commits it.
    tabs.mouseDoubleClick (mouseAt (tabs, centreOfTab1, {}, 2));
    // Stops the test here if no editor opened, because the lines below dereference it.
    ASSERT_NE (tabs.getRenameEditor(), nullptr);
    EXPECT_EQ (tabs.getRenamingIndex(), 1);
    EXPECT_EQ (tabs.getRenameEditor()->getText(), "Two");
    // Three characters is the full length of "Two", so typing replaces the whole name.
    EXPECT_EQ (tabs.getRenameEditor()->getHighlightedRegion().getLength(), 3);
    EXPECT_EQ (tabs.getRenameEditor()->getBounds(), tabs.getTabBounds (1));

    tabs.getRenameEditor()->setText ("\t Deux ");
    tabs.getRenameEditor()->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); // commits from its own callback
    // The text editor posts its Return and Escape callbacks to the message queue, so nothing has
    // been committed until the loop runs. The limit turns an editor that stays open into a failed
    // expectation instead of a hang.
    pumpMessagesUntil ([this] { return tabs.getRenameEditor() == nullptr; }, 1000);
    EXPECT_EQ (tabs.getRenameEditor(), nullptr);
    EXPECT_EQ (tabs.getRenamingIndex(), -1);
    EXPECT_EQ (names()[1], "Deux");
    pumpMessagesFor (20); // the retired editor goes once its callback has returned

    const struct
    {
        const char* typed;
        bool escape;
    } unchanged[] { { "   ", false }, { "", false }, { "Other", true } };
    for (const auto& c : unchanged)
    {
        undo.beginNewTransaction();
        // Read just after a transaction is opened: a blank or cancelled rename that still wrote to
        // the document would add an action and raise this count.
        const int steps = undo.getNumActionsInCurrentTransaction();
        tabs.beginRename (1);
        tabs.getRenameEditor()->setText (c.typed);
        tabs.getRenameEditor()->keyPressed (juce::KeyPress (c.escape ? juce::KeyPress::escapeKey : juce::KeyPress::returnKey));
        pumpMessagesUntil ([this] { return tabs.getRenameEditor() == nullptr; }, 1000);
        EXPECT_EQ (names()[1], "Deux") << "typed '" << c.typed << "'";
        EXPECT_EQ (undo.getNumActionsInCurrentTransaction(), steps);
        EXPECT_EQ (tabs.getRenameEditor(), nullptr);
    }

    // Nothing happens for a double-click beside the tabs or an index that names no space.
    tabs.mouseDoubleClick (mouseAt (tabs, { 5, 18 }, {}, 2));
    tabs.beginRename (5);
    EXPECT_EQ (tabs.getRenameEditor(), nullptr);
}

// Copying must replace the ids of objects and effect slots, then redirect references between them
// to the new ids. References that point at nothing inside the copied space must stay as they are.
TEST_F (SpaceTabsFixture, DuplicateRenewsEveryIdAndFollowsItInsideTheCopy)
{
    // A ValueTree is a handle to shared data, so the changes made through these variables land in
    // the document itself.
    auto source = composition.getSpaceState (0);
    auto objects = source.getChildWithName (IDs::objects);
    auto path = SpaceObject::createDefault ("Path", SpaceObjectType::Path);
    objects.appendChild (path, nullptr);
    auto looper = objects.getChild (0);
    looper.setProperty (IDs::linkedPathUUID, path[IDs::uuid], nullptr);

    juce::ValueTree slot (IDs::effect), spaceSlot (IDs::effect);
    slot.setProperty (IDs::fxSlotUuid, "slot-a", nullptr);
    spaceSlot.setProperty (IDs::fxSlotUuid, "slot-s", nullptr);
    looper.getOrCreateChildWithName (IDs::fxChain, nullptr).appendChild (slot, nullptr);
    source.getOrCreateChildWithName (IDs::fxChain, nullptr).appendChild (spaceSlot, nullptr);
    // Must be read after the effect chain exists, since creating it may add a child. The four
    // children appended below then sit at this index plus 0 to 3, in the source and in the copy.
    const int firstModulation = looper.getNumChildren();

    // One target for each case: a slot on the object, a slot on the space, a plain parameter
    // without a slot id, and a slot id that occurs nowhere in this space.
    juce::ValueTree lfo (IDs::lfo), binding (IDs::axisBinding), positionLfo (IDs::lfo), foreign (IDs::lfo);
    lfo.setProperty (IDs::lfoTarget, "slot-a:mix", nullptr);
    binding.setProperty (IDs::bindParam, "slot-s:roomSize", nullptr);
    positionLfo.setProperty (IDs::lfoTarget, "posX", nullptr);
    foreign.setProperty (IDs::lfoTarget, "elsewhere:mix", nullptr);
    for (auto& child : { lfo, binding, positionLfo, foreign })
        looper.appendChild (child, nullptr);

    // A deep copy taken as a snapshot; another handle to the same tree would compare equal
    // whatever the duplication did to it.
    const auto before = source.createCopy();
    tabs.duplicateSpace (0);
    tabs.duplicateSpace (7); // no such space: nothing

    ASSERT_EQ (composition.getNumSpaces(), 2);
    EXPECT_TRUE (source.isEquivalentTo (before)) << "the source is untouched";
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);

    const auto copy = composition.getSpaceState (1);
    EXPECT_EQ (copy[IDs::name].toString(), "Space 1 (Copy)");
    const auto copiedObjects = copy.getChildWithName (IDs::objects);
    const auto copiedLooper = copiedObjects.getChild (0), copiedPath = copiedObjects.getChild (1);
    const auto newSlot = copiedLooper.getChildWithName (IDs::fxChain).getChild (0)[IDs::fxSlotUuid].toString();
    const auto newSpaceSlot = copy.getChildWithName (IDs::fxChain).getChild (0)[IDs::fxSlotUuid].toString();

    const juce::StringArray oldIds { looper[IDs::uuid].toString(), path[IDs::uuid].toString(), "slot-a", "slot-s" };
    for (const auto& id : { copiedLooper[IDs::uuid].toString(), copiedPath[IDs::uuid].toString(), newSlot, newSpaceSlot })
    {
        EXPECT_TRUE (id.isNotEmpty());
        EXPECT_FALSE (oldIds.contains (id)) << id;
    }

    EXPECT_EQ (copiedLooper[IDs::linkedPathUUID].toString(), copiedPath[IDs::uuid].toString());
    // Only the part before the colon is an id, so "slot-a:mix" becomes the new slot's id followed
    // by ":mix".
    EXPECT_EQ (copiedLooper.getChild (firstModulation)[IDs::lfoTarget].toString(), newSlot + ":mix");
    EXPECT_EQ (copiedLooper.getChild (firstModulation + 1)[IDs::bindParam].toString(), newSpaceSlot + ":roomSize");
    EXPECT_EQ (copiedLooper.getChild (firstModulation + 2)[IDs::lfoTarget].toString(), "posX");
    EXPECT_EQ (copiedLooper.getChild (firstModulation + 3)[IDs::lfoTarget].toString(), "elsewhere:mix");
    // The source path had no link, so the copy must not gain one; a missing property and an empty
    // one both count as no link.
    EXPECT_FALSE (copiedPath.hasProperty (IDs::linkedPathUUID) && copiedPath[IDs::linkedPathUUID].toString().isNotEmpty());

    // The copy plays like its source once active: its own looper and path are built.
    composition.setActiveSpaceIndex (1);
    EXPECT_TRUE (main.getAudioEngine().hasChain (copiedLooper[IDs::uuid].toString()));
    EXPECT_TRUE (main.getAudioEngine().hasChain (copiedPath[IDs::uuid].toString()));
}

TEST_F (SpaceTabsFixture, ClicksMenuAndHitTesting)
{
    composition.addSpace (makeSpace ("Two"), -1);
    tabs.refresh();
    const auto tab0 = tabs.getTabBounds (0), tab1 = tabs.getTabBounds (1);

    EXPECT_EQ (tabs.tabIndexAtPoint (tab1.getCentre()), 1);
    // getRight() is the first x beyond the tab, so this point already lies in the gap.
    EXPECT_EQ (tabs.tabIndexAtPoint ({ tab0.getRight(), tab0.getCentreY() }), -1) << "the 2-px gap";
    EXPECT_EQ (tabs.tabIndexAtPoint ({ 5, 18 }), -1) << "the scroll button";

    tabs.mouseDown (mouseAt (tabs, tab1.getCentre()));
    EXPECT_EQ (composition.getActiveSpaceIndex(), 1);
    EXPECT_EQ (playedSpace(), "Two");

    tabs.mouseDown (mouseAt (tabs, tab0.getCentre(), juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (composition.getActiveSpaceIndex(), 1) << "a right click opens the menu only";

    // The copy goes to the end, giving "Space 1,Two,Space 1 (Copy)", so deleting index 1 below
    // removes "Two". That was the active space, and "Space 1" before it takes over.
    tabs.tabMenuItemChosen (SpaceSwitcher::duplicateItem, 0);
    tabs.tabMenuItemChosen (0, 0); // dismissed
    tabs.tabMenuItemChosen (SpaceSwitcher::deleteItem, 1);
    EXPECT_EQ (tabNames().joinIntoString (","), "Space 1,Space 1 (Copy)");
    EXPECT_EQ (playedSpace(), "Space 1");
}

TEST_F (SpaceTabsFixture, CrossfadeSliderShowsAndSetsTheEngineTime)
{
    auto& engine = main.getAudioEngine();
    OfflineAudioDevice device (48000.0, 256);
    // Prepares the engine with a sample rate and block size as a real device would. The test
    // renders no blocks, so a fade that has started does not play out before it is checked.
    engine.audioDeviceAboutToStart (&device);
    composition.addSpace (makeSpace ("Two"), -1);

    auto& slider = tabs.getCrossfadeSlider();
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "0.3s");

    composition.setActiveSpaceIndex (1);
    EXPECT_TRUE (engine.isCrossfadeActive()) << "the engine fades over the time the slider shows";

    // The synchronous notification runs the slider's callback within this call, so the new time is
    // in place before the next switch. The earlier fade was still running, and none may be active
    // after that switch.
    slider.setValue (0.0, juce::sendNotificationSync);
    composition.setActiveSpaceIndex (0);
    EXPECT_FALSE (engine.isCrossfadeActive()) << "moving the slider to 0 switches at once";
    // The device is local while the engine belongs to the fixture, so the engine is told to stop
    // before the device goes out of scope.
    engine.audioDeviceStopped();
}

TEST_F (SpaceTabsFixture, LayoutFollowsTheInspectorAndScrollsManyTabs)
{
    // With the initial space this makes 24 tabs, at indices 0 to 23. Even at the minimum width
    // they need 24 * 60 + 23 * 2 = 1486 px, so they overflow the 952 px tab area whatever the
    // font.
    for (int i = 2; i <= 24; ++i)
        composition.addSpace (Space::createDefault ("Space " + juce::String (i), juce::Colours::grey), -1);
    tabs.refresh();

    EXPECT_EQ (tabs.getAddButton().getBounds(), juce::Rectangle<int> (1000, 2, 30, 32));
    EXPECT_EQ (tabs.getCrossfadeSlider().getBounds(), juce::Rectangle<int> (1079, 2, 197, 32));
    EXPECT_EQ (tabs.getTabArea(), juce::Rectangle<int> (24, 2, 952, 32));
    EXPECT_FALSE (tabs.getScrollLeftButton().isEnabled());
    EXPECT_TRUE (tabs.getScrollRightButton().isEnabled());

    // Each press brings one more whole tab in, until the last one ends at the edge.
    int presses = 0, last = -1;
    // The press limit ends the loop if the right button were to stay enabled at the end of the
    // strip.
    while (tabs.getScrollRightButton().isEnabled() && presses < 100)
    {
        tabs.buttonClicked (&tabs.getScrollRightButton());
        ++presses;
        EXPECT_GT (tabs.getScrollOffset(), last);
        last = tabs.getScrollOffset();
        // The last pixel column inside the tab area, where the tab just brought in must end.
        const auto edgeTab = tabs.tabIndexAtPoint ({ tabs.getTabArea().getRight() - 1, 18 });
        ASSERT_GE (edgeTab, 0);
        EXPECT_EQ (tabs.getTabBounds (edgeTab).getRight(), tabs.getTabArea().getRight());
    }
    EXPECT_EQ (tabs.getTabBounds (23).getRight(), tabs.getTabArea().getRight());
    EXPECT_TRUE (tabs.getScrollLeftButton().isEnabled());

    // Activating and painting the last tab: the bar sits along its bottom, the strip's top line above.
    composition.setActiveSpaceIndex (23);
    // Scrolling left first moves the last tab partly out of view, so ensureTabVisible() has to
    // bring it back before its pixels are checked.
    tabs.buttonClicked (&tabs.getScrollLeftButton());
    tabs.ensureTabVisible (23);
    juce::Image image (juce::Image::ARGB, tabs.getWidth(), tabs.getHeight(), true);
    {
        // The inner scope destroys the graphics context before the pixels are read, so any drawing
        // still pending has reached the image.
        juce::Graphics g (image);
        tabs.paintEntireComponent (g, false);
    }
    const auto bar = tabs.getTabBounds (23);
    EXPECT_EQ (image.getPixelAt (bar.getCentreX(), bar.getBottom() - 1), juce::Colour (0xff5599dd));
    EXPECT_EQ (image.getPixelAt (bar.getCentreX(), 0), juce::Colour (0xff4a4a4a));
    EXPECT_EQ (image.getPixelAt (tabs.getTabBounds (22).getCentreX(), bar.getBottom() - 1), juce::Colour (0xff2a2a2a));
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("space-tabs.png"));
        // A JUCE file stream opens an existing file at its end; without rewinding and truncating,
        // a new picture would be appended to the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // With the inspector hidden "+" and the slider lie beyond the right edge.
    tabs.setInspectorWidth (0);
    EXPECT_GE (tabs.getAddButton().getX(), tabs.getWidth());
    EXPECT_EQ (tabs.getScrollRightButton().getRight(), tabs.getWidth());
}
