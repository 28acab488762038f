/*
 * Drives the main component's commands as the user would, by direct invocation and by key press,
 * and checks their effect on the object tree, the selection, the undo history, the menus and the
 * layout. The fixture builds one main component per test and keeps references to its undo manager
 * and selection. Objects go in through addObject, each as an undo step of its own, so the tests
 * can count steps back and forth. Enabled and ticked states are read from the command info that
 * the component fills in, not from a menu on screen.
 */
#include <gtest/gtest.h>

#include <map>

#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "ui/canvas/SpatialCanvas.h"
#include "ui/inspector/ObjectInspector.h"
#include "ui/shell/CommandIDs.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/MainToolbar.h"
#include "ui/shell/SpaceSwitcher.h"
#include "ui/shell/TransportBar.h"

namespace
{
// The order of the members matters: main is built on devices, and the two references are taken
// from main, so each has to be declared after what it uses.
struct MainCommands : ::testing::Test
{
    juce::AudioDeviceManager devices; // no device: nothing renders
    MainComponent main { devices };
    juce::UndoManager& undo = main.getComposition().getUndoManager();
    SelectionManager& selection = main.getSelectionManager();

    // Looked up at each call because the active space can change during a test. The tree is
    // invalid when that space has no "objects" container.
    juce::ValueTree objects() { return main.getComposition().getActiveSpaceState().getChildWithName (IDs::objects); }

    // The position is set without the undo manager and before the node joins the tree, so the step
    // "Add Object" holds nothing but the append, and one undo removes the object whole.
    juce::ValueTree addObject (const juce::String& name, float x = 0.5f, float y = 0.5f, float z = 0.5f)
    {
        auto node = SpaceObject::createDefault (name, SpaceObjectType::WaveLooper);
        node.setProperty (IDs::posX, x, nullptr);
        node.setProperty (IDs::posY, y, nullptr);
        node.setProperty (IDs::posZ, z, nullptr);
        undo.beginNewTransaction ("Add Object");
        objects().appendChild (node, &undo);
        return node;
    }

    // The info starts without flags and the component sets them, so a command counts as enabled
    // unless the component says otherwise.
    bool isEnabled (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        main.getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    bool isTicked (juce::CommandID id)
    {
        juce::ApplicationCommandInfo info (id);
        main.getCommandInfo (id, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }

    // False asks for a synchronous call: the command's effect can be checked as soon as this
    // returns.
    bool invoke (juce::CommandID id) { return main.getCommandManager().invokeDirectly (id, false); }

    // Goes through the key mappings, so it covers the shortcut as well as the command. It gives
    // false when no enabled command takes the key.
    bool press (const juce::KeyPress& key) { return main.getCommandManager().getKeyMappings()->keyPressed (key, &main); }
};
} // namespace

TEST_F (MainCommands, PasteRenamesOffsetsAndRenewsEachObjectAsOneUndoStep)
{
    struct Case
    {
        juce::String name;
        float x, y, z;
        juce::String pastedName;
        float pastedX, pastedY;
    };
    // A paste moves x and y by 0.03, stops at 1 and leaves z alone: 0.99 would become 1.02 and
    // ends at 1.0, while 0.5 becomes 0.53. The name gets " copy" unless it already ends so, and
    // case counts: "Pad Copy" becomes "Pad Copy copy".
    const Case cases[] = {
        { "Drone", 0.99f, 0.5f, 0.25f, "Drone copy", 1.0f, 0.53f },
        { "Kick copy", 0.2f, 0.985f, 0.75f, "Kick copy", 0.23f, 1.0f },
        { "Pad Copy", 0.0f, 0.0f, 0.0f, "Pad Copy copy", 0.03f, 0.03f },
    };

    // The map sorts by uuid, which is the order the paste is expected to follow; uuids differ from
    // run to run, so the order of the table can't be used. The pointers refer to the array above,
    // which outlives the map.
    std::map<juce::String, const Case*> caseByUuid;
    for (const auto& c : cases)
    {
        auto node = addObject (c.name, c.x, c.y, c.z);
        // A child node, to show that a paste copies what lies below an object and not just its
        // properties.
        node.appendChild (juce::ValueTree (IDs::lfo).setProperty (IDs::lfoTarget, "gain", nullptr), nullptr);
        caseByUuid[node[IDs::uuid].toString()] = &c;
        selection.addToSelection ({ node[IDs::uuid].toString() });
    }

    EXPECT_FALSE (isEnabled (CommandIDs::paste));
    ASSERT_TRUE (invoke (CommandIDs::copy));
    ASSERT_TRUE (isEnabled (CommandIDs::paste));
    ASSERT_TRUE (invoke (CommandIDs::paste));

    // A ValueTree is a handle to shared data, so this one sees the later pastes and undos without
    // being fetched again.
    const auto all = objects();
    ASSERT_EQ (all.getNumChildren(), 6);

    // Pasted in ascending order of the copied uuids; only the last of them stays selected.
    auto expectedOrder = caseByUuid.begin();
    // Children 0 to 2 are the originals; the pasted ones follow at 3 to 5.
    for (int i = 3; i < 6; ++i, ++expectedOrder)
    {
        const auto pasted = all.getChild (i);
        const auto& c = *expectedOrder->second;
        SCOPED_TRACE (c.name);
        EXPECT_NE (pasted[IDs::uuid].toString(), expectedOrder->first);
        // Stricter than the line above: the new uuid may not belong to any of the three copied
        // objects.
        EXPECT_EQ (caseByUuid.count (pasted[IDs::uuid].toString()), 0u);
        EXPECT_EQ (pasted[IDs::name].toString(), c.pastedName);
        EXPECT_FLOAT_EQ (static_cast<float> (pasted[IDs::posX]), c.pastedX);
        EXPECT_FLOAT_EQ (static_cast<float> (pasted[IDs::posY]), c.pastedY);
        EXPECT_FLOAT_EQ (static_cast<float> (pasted[IDs::posZ]), c.z);
        EXPECT_EQ (pasted.getChildWithName (IDs::lfo)[IDs::lfoTarget].toString(), "gain");
    }
    EXPECT_EQ (selection.getNumSelected(), 1);
    EXPECT_TRUE (selection.isSelected (all.getChild (5)[IDs::uuid].toString()));
    EXPECT_EQ (undo.getUndoDescription(), "Paste Objects");

    // The clipboard is untouched: a second paste gives new uuids again.
    ASSERT_TRUE (invoke (CommandIDs::paste));
    // Three more, although only one object was selected by then: the paste takes the clipboard,
    // not the selection.
    ASSERT_EQ (all.getNumChildren(), 9);
    EXPECT_NE (all.getChild (8)[IDs::uuid], all.getChild (5)[IDs::uuid]);

    // Each paste is one step, so the count goes from 9 to 6 to 3, and one redo brings it back to
    // 6.
    ASSERT_TRUE (invoke (CommandIDs::undo));
    EXPECT_EQ (all.getNumChildren(), 6);
    ASSERT_TRUE (invoke (CommandIDs::undo));
    EXPECT_EQ (all.getNumChildren(), 3);
    ASSERT_TRUE (invoke (CommandIDs::redo));
    EXPECT_EQ (all.getNumChildren(), 6);
}

TEST_F (MainCommands, PasteFollowsTheClipboardAcrossSpacesAndStaleSelections)
{
    const auto original = addObject ("Solo");
    selection.select (original[IDs::uuid].toString());
    invoke (CommandIDs::copy);

    // Still pastable after the source is gone, and into another space.
    selection.deselectAll();
    // Keeps the removal out of the "Add Object" step, which is still the open transaction.
    undo.beginNewTransaction();
    objects().removeChild (original, &undo);
    auto& composition = main.getComposition();
    // The index -1 appends, so the new space is number 1 behind the one the composition starts
    // with.
    composition.addSpace (juce::ValueTree (IDs::space), -1); // a space without an "objects" container
    composition.setActiveSpaceIndex (1);
    ASSERT_TRUE (isEnabled (CommandIDs::paste));
    ASSERT_TRUE (invoke (CommandIDs::paste));
    ASSERT_EQ (objects().getNumChildren(), 1);
    EXPECT_EQ (objects().getChild (0)[IDs::name].toString(), "Solo copy");

    // A copy whose selection names nothing in this space leaves an empty clipboard.
    selection.select ("no-such-object");
    invoke (CommandIDs::copy);
    EXPECT_EQ (main.getClipboard().getNumChildren(), 0);
    EXPECT_FALSE (isEnabled (CommandIDs::paste));

    // One undo takes the paste back whole, the container it needed included.
    undo.undo();
    EXPECT_FALSE (objects().isValid());
}

TEST_F (MainCommands, EnabledAndTickedStatesFollowTheirSources)
{
    EXPECT_FALSE (isEnabled (CommandIDs::undo));
    EXPECT_FALSE (isEnabled (CommandIDs::redo));
    EXPECT_FALSE (isEnabled (CommandIDs::copy));
    EXPECT_FALSE (isEnabled (CommandIDs::deleteSelected));
    EXPECT_TRUE (isEnabled (CommandIDs::selectAllObjects));
    EXPECT_TRUE (isTicked (CommandIDs::toggleInspector));
    EXPECT_TRUE (isTicked (CommandIDs::toggleGrid));

    addObject ("A");
    EXPECT_TRUE (isEnabled (CommandIDs::undo));
    // Nothing has been undone yet, so redo is disabled and its key is not taken.
    EXPECT_FALSE (press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (objects().getNumChildren(), 0);
    EXPECT_TRUE (isEnabled (CommandIDs::redo));
    EXPECT_TRUE (press (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (objects().getNumChildren(), 1);

    ASSERT_TRUE (invoke (CommandIDs::toggleGrid));
    EXPECT_FALSE (isTicked (CommandIDs::toggleGrid));
    EXPECT_FALSE (main.isGridVisible());

    // Every command of the table is known, in one of the four menus, and has its own id.
    juce::Array<juce::CommandID> ids;
    main.getAllCommands (ids);
    EXPECT_EQ (ids.size(), 23);
    int menuItems = 0;
    for (int index = 0; index < 4; ++index)
    {
        // The menu needs a name of its own, because the iterator only refers to it and would
        // outlive a temporary.
        const auto menu = main.getMenuForIndex (index, {});
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
            {
                ++menuItems;
                EXPECT_TRUE (ids.contains (it.getItem().itemID)) << it.getItem().itemID;
            }
    }
    // Separators were skipped, so both sides count commands alone. A new command has to be added
    // to a menu and to the 23 above.
    EXPECT_EQ (menuItems, ids.size());
    // An index past the last menu gives an empty menu.
    EXPECT_EQ (main.getMenuForIndex (4, {}).getNumItems(), 0);

    // The View menu's toggles carry their tick and their command, as every command item does.
    const auto view = main.getMenuForIndex (2, {});
    for (juce::PopupMenu::MenuItemIterator it (view); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == CommandIDs::toggleInspector || item.itemID == CommandIDs::toggleGrid)
        {
            EXPECT_EQ (item.isTicked, item.itemID == CommandIDs::toggleInspector) << item.text; // the grid was hidden above
            EXPECT_EQ (item.commandManager, &main.getCommandManager()) << item.text;            // which draws its key
        }
    }
}

TEST_F (MainCommands, TheEditMenuNamesTheStepsToUndoAndRedo)
{
    // Joins the item's text in the Edit menu with the command's description, so one comparison
    // covers both. If the menu lacks the command, the part before the bar stays empty.
    const auto shown = [this] (juce::CommandID id) {
        juce::String text;
        const auto edit = main.getMenuForIndex (1, {});
        for (juce::PopupMenu::MenuItemIterator it (edit); it.next();)
            if (it.getItem().itemID == id)
                text = it.getItem().text;
        juce::ApplicationCommandInfo info (id);
        main.getCommandInfo (id, info);
        return text + " | " + info.description;
    };

    EXPECT_EQ (shown (CommandIDs::undo), "Undo | Undo the last action");
    EXPECT_EQ (shown (CommandIDs::redo), "Redo | Redo the last undone action");

    addObject ("A");
    // Only B is selected, so the delete removes one object and lies on top of two "Add Object"
    // steps.
    selection.select (addObject ("B")[IDs::uuid].toString());
    ASSERT_TRUE (press (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (shown (CommandIDs::undo), "Undo Delete Objects | Undo the last action: Delete Objects");
    EXPECT_EQ (shown (CommandIDs::redo), "Redo | Redo the last undone action");

    ASSERT_TRUE (invoke (CommandIDs::undo));
    EXPECT_EQ (shown (CommandIDs::undo), "Undo Add Object | Undo the last action: Add Object");
    EXPECT_EQ (shown (CommandIDs::redo), "Redo Delete Objects | Redo the last undone action: Delete Objects");
}

TEST_F (MainCommands, SelectAllTakesOnlyObjectsAndClearsThePathPoint)
{
    const auto a = addObject ("A");
    const auto b = addObject ("B");
    // It has a uuid but another node type, so a select-all that went by uuid alone would pick it
    // up.
    objects().appendChild (juce::ValueTree ("somethingElse").setProperty (IDs::uuid, "stray", nullptr), nullptr);
    // Sets a path point first; the -1 expected below stands for none.
    selection.selectPoint (0);

    EXPECT_TRUE (press (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (selection.getNumSelected(), 2);
    EXPECT_TRUE (selection.isSelected (a[IDs::uuid].toString()));
    EXPECT_TRUE (selection.isSelected (b[IDs::uuid].toString()));
    EXPECT_FALSE (selection.isSelected ("stray"));
    EXPECT_EQ (selection.getSelectedPointIndex(), -1);
    EXPECT_TRUE (isEnabled (CommandIDs::copy));
    EXPECT_TRUE (isEnabled (CommandIDs::deleteSelected));
}

TEST_F (MainCommands, BackspaceDeletesTheSelectionAsOneUndoStep)
{
    addObject ("A");
    addObject ("B");
    // One command removes both objects, so a single undo has to bring both back.
    main.performSelectAll();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (objects().getNumChildren(), 0);
    EXPECT_EQ (undo.getUndoDescription(), "Delete Objects");
    undo.undo();
    EXPECT_EQ (objects().getNumChildren(), 2);
}

TEST_F (MainCommands, TheInspectorToggleGivesItsWidthToTheCanvas)
{
    // Layout: toolbar on top, tabs and transport bar at the bottom, the inspector to the right.
    struct Case
    {
        int width, height;
        bool inspector;
        juce::Rectangle<int> toolbar, transport, tabs, inspectorArea, canvas;
    };
    // In the first row the toolbar takes 40 px, the tabs 36 and the transport bar 40, which leaves
    // 684 of 800 for the middle. When height runs short, the toolbar is served first, then the
    // tabs, then the transport bar: of 100 px the last gets 24. A hidden inspector keeps its old
    // bounds, so the second row has to follow a shown one of the same size.
    const Case cases[] = {
        { 1280, 800, true, { 0, 0, 1280, 40 }, { 0, 724, 1280, 40 }, { 0, 764, 1280, 36 }, { 1000, 40, 280, 684 }, { 0, 40, 1000, 684 } },
        { 1280, 800, false, { 0, 0, 1280, 40 }, { 0, 724, 1280, 40 }, { 0, 764, 1280, 36 }, { 1000, 40, 280, 684 }, { 0, 40, 1280, 684 } },
        { 200, 100, true, { 0, 0, 200, 40 }, { 0, 40, 200, 24 }, { 0, 64, 200, 36 }, { 0, 40, 200, 0 }, { 0, 40, 0, 0 } },
        { 640, 30, true, { 0, 0, 640, 30 }, { 0, 30, 640, 0 }, { 0, 30, 640, 0 }, { 360, 30, 280, 0 }, { 0, 30, 360, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + (c.inspector ? " shown" : " hidden"));
        // The command only toggles and the state carries over from the previous case, so it is
        // sent just when the two differ.
        if (main.isInspectorVisible() != c.inspector)
        {
            ASSERT_TRUE (press (juce::KeyPress ('i', juce::ModifierKeys::commandModifier, 0)));
        }
        main.setSize (c.width, c.height);
        // setSize lays out again only if the size changes, and two neighbouring cases share one;
        // the explicit call covers that.
        main.resized();

        EXPECT_EQ (main.getInspector().isVisible(), c.inspector);
        EXPECT_EQ (isTicked (CommandIDs::toggleInspector), c.inspector);
        EXPECT_EQ (main.getToolbar().getBounds(), c.toolbar);
        EXPECT_EQ (main.getTransportBar().getBounds(), c.transport);
        EXPECT_EQ (main.getSpaceSwitcher().getBounds(), c.tabs);
        EXPECT_EQ (main.getInspector().getBounds(), c.inspectorArea);
        EXPECT_EQ (main.getCanvas().getBounds(), c.canvas);
    }
}
