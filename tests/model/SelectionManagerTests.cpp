/*
 * Checks when a selection of ids tells its listener of a change, and how the selected point and
 * the rubber band behave beside it. Counter counts the calls. NotificationRules is one long
 * sequence in which each block starts from the selection the one before left, so its steps cannot
 * be reordered.
 */
#include <gtest/gtest.h>

#include "model/SelectionManager.h"

namespace
{
struct Counter : SelectionManager::Listener
{
    int calls = 0;
    void selectionChanged() override { ++calls; }
};

// The counter is a later member and is destroyed before the selection, so it has to be removed in
// the destructor body.
struct SelectionFixture : ::testing::Test
{
    SelectionManager selection;
    Counter counter;
    SelectionFixture() { selection.addListener (&counter); }
    ~SelectionFixture() override { selection.removeListener (&counter); }
};
} // namespace

TEST_F (SelectionFixture, NotificationRules)
{
    selection.select ("b");
    // Selecting the same id again still notifies, unlike adding it again further down.
    selection.select ("b");
    EXPECT_EQ (counter.calls, 2);

    selection.addToSelection ({ "a" });
    EXPECT_EQ (selection.getFirstSelectedUUID(), "a"); // smallest, not first selected
    selection.selectPoint (3);
    counter.calls = 0;
    // Ids already selected and an empty list change nothing: there is no call, and the selected
    // point stays.
    selection.addToSelection ({ "a", "b" });
    selection.addToSelection ({});
    EXPECT_EQ (counter.calls, 0);
    EXPECT_EQ (selection.getSelectedPointIndex(), 3);

    // The point was already 3, yet each call notifies.
    selection.selectPoint (3);
    selection.selectPoint (3);
    EXPECT_EQ (counter.calls, 2);

    // In and out again makes two more calls, leaves "a" and "b", and drops the selected point.
    selection.toggleSelection ("c");
    selection.toggleSelection ("c");
    EXPECT_EQ (counter.calls, 4);
    EXPECT_EQ (selection.getNumSelected(), 2);
    EXPECT_EQ (selection.getSelectedPointIndex(), -1);

    counter.calls = 0;
    // Neither a point that is not selected nor an unknown id is a change.
    selection.deselectPoint();
    selection.deselect ("zzz");
    EXPECT_EQ (counter.calls, 0);

    selection.deselectAll();
    selection.deselectAll();
    EXPECT_EQ (counter.calls, 1);

    // No object is selected here, but a point alone is enough for deselectAll to notify: the count
    // goes from 1 to 3.
    selection.selectPoint (0);
    selection.deselectAll();
    EXPECT_EQ (counter.calls, 3);
    EXPECT_EQ (selection.getSelectedPointIndex(), -1);

    // An empty list over an empty selection still notifies. Repeated ids count once, and ids
    // differ by case.
    selection.selectAll ({});
    EXPECT_EQ (counter.calls, 4);
    selection.selectAll ({ "x", "x", "y" });
    EXPECT_EQ (selection.getNumSelected(), 2);
    EXPECT_TRUE (selection.isSelected ("x"));
    EXPECT_FALSE (selection.isSelected ("X"));
}

TEST_F (SelectionFixture, RubberBandRectangleIsNormalised)
{
    selection.beginRubberBand ({ 100.0f, 50.0f });
    // The drag goes left and down, from x 100 to 40 and y 50 to 80, so the rectangle starts at 40,
    // 50 and is 60 wide and 30 high. It can still be read after the band has ended.
    selection.updateRubberBand ({ 40.0f, 80.0f });
    EXPECT_TRUE (selection.isRubberBandActive());
    selection.endRubberBand();
    EXPECT_FALSE (selection.isRubberBandActive());
    EXPECT_EQ (selection.getRubberBandRect(), juce::Rectangle<float> (40.0f, 50.0f, 60.0f, 30.0f));
    EXPECT_EQ (counter.calls, 0);
}
