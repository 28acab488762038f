/*
 * Checks how a Composition reports its changes and keeps its active space valid while spaces are
 * added, removed, undone and replaced. The fixture joins an undo manager, a composition built on
 * it and a listener that logs callbacks as text, so a test can compare both what was sent and in
 * what order. Tests start from the single default space and put further ones behind it with
 * addSpace. Edits meant to be undone separately each open their own transaction first, and the log
 * is cleared when setup calls would otherwise show up in it.
 */
#include <gtest/gtest.h>

#include "model/Composition.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "model/SpaceObject.h"

#include <functional>
#include <set>

namespace
{
struct RecordingListener : Composition::Listener
{
    std::vector<juce::String> calls;
    void compositionChanged (Composition&) override { calls.push_back ("changed"); }
    void activeSpaceChanged (Composition&, int index) override { calls.push_back ("active " + juce::String (index)); }
    void outputModeChanged (Composition&, int mode) override { calls.push_back ("mode " + juce::String (mode)); }
};

struct CompositionFixture : ::testing::Test
{
    // Members are constructed in declaration order and destroyed in reverse, so the undo manager
    // must stay above the composition that is constructed from it.
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    RecordingListener listener;

    CompositionFixture() { composition.addListener (&listener); }
    // This body runs before any member is destroyed, so the listener is unregistered while it and
    // the composition both still exist.
    ~CompositionFixture() override { composition.removeListener (&listener); }

    void addSpace (const juce::String& name)
    {
        // Without a new transaction, consecutive additions would merge into one undo step, and
        // tests that undo them one at a time would fail.
        undo.beginNewTransaction();
        composition.addSpace (Space::createDefault (name, juce::Colours::red), -1);
    }
};
} // namespace

TEST (DocumentKeys, TableHas154UniqueKeysNamedAfterThemselves)
{
    const auto& keys = IDs::allKeys();
    EXPECT_EQ (keys.size(), 154u);

    // A set drops duplicates, so two keys with the same text would leave it smaller than the
    // table.
    std::set<juce::String> texts;
    for (const auto* key : keys)
        texts.insert (key->toString());
    EXPECT_EQ (texts.size(), keys.size());

    EXPECT_EQ (IDs::posX.toString(), "posX");
    EXPECT_EQ (IDs::gravRecvGrainPitch.toString(), "gravRecvGrainPitch");
    EXPECT_EQ (IDs::fxSlotUuid.toString(), "fxSlotUuid");
    EXPECT_EQ (IDs::clipDuration.toString(), "clipDuration");
}

TEST_F (CompositionFixture, NewCompositionHoldsOneDefaultSpace)
{
    const auto& root = composition.getState();
    EXPECT_TRUE (root.hasType (IDs::composition));
    // Asserted rather than expected, so the loop below never asks for a property past the end.
    ASSERT_EQ (root.getNumProperties(), 5);
    const juce::Identifier order[] { IDs::name, IDs::tempo, IDs::sampleRate, IDs::outputMode, IDs::resetOnPlay };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (root.getPropertyName (i), order[i]);

    ASSERT_EQ (composition.getNumSpaces(), 1);
    const auto space = composition.getActiveSpaceState();
    EXPECT_EQ (space[IDs::name].toString(), "Space 1");
    EXPECT_EQ (space[IDs::colour].toString(), "ff533483");
    EXPECT_EQ (space.getNumProperties(), 6);
    EXPECT_EQ (space.getNumChildren(), 1);
    EXPECT_EQ (space.getChildWithName (IDs::objects).getNumChildren(), 0);
    EXPECT_FALSE (space.getChildWithName (IDs::fxChain).isValid());
    EXPECT_EQ (composition.getOutputMode(), 0);
    EXPECT_TRUE (composition.getResetOnPlay());
}

TEST_F (CompositionFixture, ActiveIndexIgnoresInvalidAndUnchangedValues)
{
    addSpace ("Two");
    // With two spaces and index 0 active, 0 is unchanged, -1 is below the range and 2 is one past
    // the last valid index. The log is not cleared after addSpace, so the check below also shows
    // that appending a space notifies nobody.
    for (int index : { 0, -1, 2 })
        composition.setActiveSpaceIndex (index);
    EXPECT_TRUE (listener.calls.empty());

    composition.setActiveSpaceIndex (1);
    EXPECT_EQ (listener.calls, std::vector<juce::String> { "active 1" });
    EXPECT_EQ (composition.getActiveSpaceState()[IDs::name].toString(), "Two");
}

TEST_F (CompositionFixture, LastSpaceCannotBeRemoved)
{
    const auto before = composition.getState().toXmlString();
    undo.beginNewTransaction();
    composition.removeSpace (0);
    EXPECT_EQ (composition.getState().toXmlString(), before);
    // Opening a transaction records nothing by itself, so a refused removal must leave the history
    // empty.
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (CompositionFixture, RootPropertyNotifications)
{
    composition.setOutputMode (1);
    // The specific callback comes before the general one. The extra parentheses keep the macro
    // from splitting its arguments at the comma inside the braces.
    EXPECT_EQ (listener.calls, (std::vector<juce::String> { "mode 1", "changed" }));

    listener.calls.clear();
    composition.setOutputMode (1);
    EXPECT_TRUE (listener.calls.empty());

    composition.setResetOnPlay (false);
    EXPECT_EQ (listener.calls, std::vector<juce::String> { "changed" });

    listener.calls.clear();
    // A ValueTree is a handle to a shared node, so these edits reach the composition's own tree.
    // Changes below the root must not reach its listeners.
    auto space = composition.getActiveSpaceState();
    space.setProperty (IDs::name, "Renamed", nullptr);
    auto object = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    space.getChildWithName (IDs::objects).appendChild (object, nullptr);
    object.setProperty (IDs::gain, 0.25, nullptr);
    EXPECT_TRUE (listener.calls.empty());
}

TEST_F (CompositionFixture, AbsentOptionsReadAsDefaults)
{
    composition.getState().removeProperty (IDs::outputMode, nullptr);
    composition.getState().removeProperty (IDs::resetOnPlay, nullptr);
    EXPECT_EQ (composition.getOutputMode(), 0);
    EXPECT_TRUE (composition.getResetOnPlay());
    // Removing the property is itself a mode change, reported with the default that the getter now
    // falls back to.
    EXPECT_EQ (listener.calls.front(), "mode 0");
}

TEST_F (CompositionFixture, RemovingTheActiveSpaceMovesTheIndexToTheLastSpace)
{
    addSpace ("Two");
    addSpace ("Three");
    composition.setActiveSpaceIndex (2);
    listener.calls.clear();

    undo.beginNewTransaction();
    composition.removeSpace (2);
    // Three spaces become two, so the valid indices are 0 and 1 and the old index 2 falls back to
    // 1.
    EXPECT_EQ (composition.getActiveSpaceIndex(), 1);
    EXPECT_EQ (listener.calls, std::vector<juce::String> { "active 1" });
    EXPECT_EQ (composition.getActiveSpaceState()[IDs::name].toString(), "Two");

    // Undo brings the space back without moving the index; redo removes it again and repairs.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (composition.getNumSpaces(), 3);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 1);

    // Makes the space that redo will remove active again, so redo has to move the index too.
    composition.setActiveSpaceIndex (2);
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (composition.getNumSpaces(), 2);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 1);
    EXPECT_TRUE (composition.getActiveSpaceState().isValid());

    // Undoing the additions down to one space keeps the active space a real one all the way.
    while (undo.canUndo())
    {
        // The history holds two additions and the redone removal, so the number of spaces goes
        // from 2 to 3, 2 and then 1.
        undo.undo();
        EXPECT_TRUE (composition.getActiveSpaceState().isValid());
    }
    EXPECT_EQ (composition.getNumSpaces(), 1);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);
}

TEST_F (CompositionFixture, RemovingAnEarlierSpaceKeepsAValidIndex)
{
    addSpace ("Two");
    composition.setActiveSpaceIndex (1);
    undo.beginNewTransaction();
    composition.removeSpace (0);
    // Two was active at index 1 and stays active; only its number drops.
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);
    EXPECT_EQ (composition.getActiveSpaceState()[IDs::name].toString(), "Two");
}

TEST_F (CompositionFixture, ReplacingTheDocumentStartsAtItsFirstSpace)
{
    addSpace ("Two");
    addSpace ("Three");
    composition.setActiveSpaceIndex (1);
    listener.calls.clear();

    auto replacement = composition.getState().createCopy();
    replacement.setProperty (IDs::name, "Other", nullptr);
    // The root node stays the same while its children are replaced by new ones. The copy also has
    // a Two at index 1, but equal content does not keep it active, and the reset to 0 sends no
    // active callback.
    composition.getState().copyPropertiesAndChildrenFrom (replacement, nullptr);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);
    EXPECT_EQ (listener.calls, std::vector<juce::String> { "changed" });

    // Index 2 is valid here because the replacement still has three spaces; the default document
    // that follows has only one.
    composition.setActiveSpaceIndex (2);
    composition.getState().copyPropertiesAndChildrenFrom (Composition::createDefault(), nullptr);
    EXPECT_EQ (composition.getNumSpaces(), 1);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);
    EXPECT_TRUE (composition.getActiveSpaceState().isValid());
}

TEST_F (CompositionFixture, TheActiveIndexFollowsTheActiveSpacesNode)
{
    addSpace ("Two");
    addSpace ("Three");
    composition.setActiveSpaceIndex (1);
    listener.calls.clear();

    // The steps share one composition and run in order, each starting from what the last one left.
    // At first Two is active at 1 of Space 1, Two, Three; inserting Zero in front makes that 2,
    // and undo makes it 1 again.
    const struct
    {
        const char* step;
        std::function<void()> action;
        int active;
        const char* name;
        // Empty when the same space stays active, even if its number moved. Deleting the active
        // first space leaves the number at 0 but still expects a call, because another space now
        // holds it.
        std::vector<juce::String> calls;
    } steps[] {
        { "a space inserted before moves the number only", [&] { undo.beginNewTransaction(); composition.addSpace (Space::createDefault ("Zero", {}), 0); }, 2, "Two", {} },
        { "undo of that insertion", [&] { undo.undo(); }, 1, "Two", {} },
        { "the first active space deleted: the next one plays, and it is told",
          [&] { composition.setActiveSpaceIndex (0); listener.calls.clear(); undo.beginNewTransaction(); composition.removeSpace (0); },
          0,
          "Two",
          { "active 0" } },
        { "undo brings the first space back, Two stays active", [&] { undo.undo(); }, 1, "Two", {} },
        { "an active middle space deleted: the one before plays",
          [&] { undo.beginNewTransaction(); composition.removeSpace (1); },
          0,
          "Space 1",
          { "active 0" } },
    };

    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        s.action();
        EXPECT_EQ (composition.getActiveSpaceIndex(), s.active);
        EXPECT_EQ (composition.getActiveSpaceState()[IDs::name].toString(), s.name);
        EXPECT_EQ (listener.calls, s.calls);
        listener.calls.clear();
    }
}
