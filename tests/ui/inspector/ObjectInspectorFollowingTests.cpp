/*
 * These tests change a document or its selection and then check what the object inspector shows. A
 * test builds an InspectorScene, adds objects, edits their ValueTree nodes directly or through the
 * undo manager, and reads the panel's widgets. Most edits are made after the object is shown, so
 * the panel has to pick up the change by itself. Such an edit is usually followed by flush()
 * before the expectations. Several tests are tables whose rows run in a new scene of their own.
 */
#include "InspectorScene.h"
#include "model/ParameterRanges.h"

#include <gtest/gtest.h>

using namespace inspectortest;

namespace
{
// The three faces of the panel, reduced to one value so that a table row can name the one it
// expects.
enum class View
{
    single,
    multi,
    canvas
};

// The canvas question comes first, so the multi-selection flag is consulted only when the canvas
// options are not up.
View viewOf (const ObjectInspector& in)
{
    if (in.isShowingCanvasOptions())
        return View::canvas;
    return in.isShowingMultiSelection() ? View::multi : View::single;
}
} // namespace

TEST (InspectorFollowing, TheViewAndItsValuesFollowSelectionAndDocument)
{
    struct Case
    {
        const char* name;
        // The trees are passed by value, but a ValueTree is a handle to a shared node, so edits
        // made through these copies reach the scene's objects.
        std::function<void (InspectorScene&, juce::ValueTree a, juce::ValueTree b)> act;
        View view;
        // This and the gain are compared only for the single and multi views; in a canvas row the
        // two numbers have no effect.
        double x;      // the X slider afterwards
        double gain;   // the Gain slider afterwards
        bool aIsShown; // the first object is the one shown
    };

    const Case cases[] = {
        { "one object", [] (InspectorScene& s, auto a, auto) { s.select ({ a }); }, View::single, 0.25, 0.5, true },
        { "two objects: means, an absent gravity counts 0",
          [] (InspectorScene& s, auto a, auto b) { s.select ({ a, b }); }, View::multi, 0.5, 1.0, false },
        { "nothing", [] (InspectorScene& s, auto, auto) { s.select ({}); }, View::canvas, 0.0, 1.0, false },
        { "an edit made elsewhere (a canvas drag without undo)",
          [] (InspectorScene& s, auto a, auto) {
              // The object is selected before the edit, so 0.875 can reach the slider only by the
              // panel following the node, not by the first fill, which read 0.25.
              s.select ({ a });
              a.setProperty (IDs::posX, 0.875, nullptr);
              s.flush();
          },
          View::single, 0.875, 0.5, true },
        { "undo and redo",
          [] (InspectorScene& s, auto a, auto) {
              s.select ({ a });
              // Each gain edit gets its own transaction. One undo therefore takes back 1.25 alone
              // and leaves 1.5; in a shared transaction it would go all the way back to 0.5.
              s.undo.beginNewTransaction();
              a.setProperty (IDs::gain, 1.5, &s.undo);
              s.undo.beginNewTransaction();
              a.setProperty (IDs::gain, 1.25, &s.undo);
              s.undo.undo();
              s.flush();
          },
          View::single, 0.25, 1.5, true },
        { "the shown object removed by undo",
          [] (InspectorScene& s, auto a, auto) {
              s.select ({ a });
              // The removal is undone and redone without selecting anything again. The panel has
              // to end on the canvas options because the object has left the document, although no
              // test step cleared the selection.
              s.undo.beginNewTransaction();
              s.objects().removeChild (a, &s.undo);
              s.undo.undo(); // back in the document
              s.flush();
              s.undo.redo(); // and out again
              s.flush();
          },
          View::canvas, 0.25, 0.5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new scene for each row keeps selection, undo history and edits from leaking into the
        // next one.
        InspectorScene scene;
        auto a = scene.add (SpaceObjectType::WaveLooper, "A");
        auto b = scene.add (SpaceObjectType::GrainCloud, "B");
        // The values make the means easy to tell from either object: X is (0.25 + 0.75) / 2 = 0.5
        // and gain is (0.5 + 1.5) / 2 = 1.0.
        a.setProperty (IDs::posX, 0.25, nullptr);
        a.setProperty (IDs::gain, 0.5, nullptr);
        b.setProperty (IDs::posX, 0.75, nullptr);
        b.setProperty (IDs::gain, 1.5, nullptr);
        a.setProperty (IDs::gravity, 0.5, nullptr);
        // With the property absent on b, the expected gravity is (0.5 + 0) / 2 = 0.25. Leaving b
        // out of the mean would give 0.5 instead.
        b.removeProperty (IDs::gravity, nullptr);
        // The set-up must not be undoable, or an undo in a row could reach back past the row's own
        // steps.
        scene.undo.clearUndoHistory();
        scene.flush();

        c.act (scene, a, b);
        auto& in = scene.inspector;
        EXPECT_EQ (viewOf (in), c.view);
        // ValueTree's == asks whether both handles refer to the same node, not whether the
        // contents match, so an equal copy would not count as the first object.
        EXPECT_EQ (in.getCurrentObjectTree() == a, c.aIsShown);
        if (c.view != View::canvas)
        {
            EXPECT_DOUBLE_EQ (in.position.x.slider.getValue(), c.x);
            EXPECT_DOUBLE_EQ (in.level.gain.slider.getValue(), c.gain);
        }
        if (c.view == View::multi)
        {
            EXPECT_EQ (in.multiSelectionLabel.getText(), "(2 selected)");
            EXPECT_EQ (in.nameEditor, nullptr);
            EXPECT_DOUBLE_EQ (in.spatial.gravity.slider.getValue(), 0.25);
        }
        if (c.view == View::single)
        {
            // ASSERT rather than EXPECT, because the next line dereferences the pointer. A failure
            // here leaves the whole test, including the rows still to come.
            ASSERT_NE (in.nameEditor, nullptr);
            EXPECT_EQ (in.nameEditor->getText(), "A");
        }
        if (c.view == View::canvas)
        {
            EXPECT_TRUE (in.canvasOptions.chooseImage.isVisible());
            EXPECT_EQ (in.nameEditor, nullptr); // made only while a name shows
        }
    }
}

// Nothing is selected in this test, so the panel shows the canvas options from the start and the
// object selector has no text.
TEST (InspectorFollowing, CanvasOptionsShowTheSpaceBackground)
{
    InspectorScene scene;
    auto space = scene.composition.getActiveSpaceState();
    auto& options = scene.inspector.canvasOptions;
    EXPECT_TRUE (scene.inspector.propertiesTabButton.active);
    EXPECT_EQ (scene.inspector.objectSelector.getText(), "");
    EXPECT_EQ (options.imageLabel.getText(), "No image");

    // Stored as a fraction and shown as a percentage: 0.35 becomes 35.0 on the slider and "35%" as
    // text.
    space.setProperty (IDs::backgroundOpacity, 0.35, nullptr);
    space.setProperty (IDs::backgroundImage, "/somewhere/room.png", nullptr);
    space.setProperty (IDs::backgroundFitMode, 2, nullptr);
    scene.flush();
    EXPECT_DOUBLE_EQ (options.opacity.getValue(), 35.0);
    EXPECT_EQ (options.opacity.getTextFromValue (options.opacity.getValue()), "35%");
    EXPECT_EQ (options.imageLabel.getText(), "room.png (missing)"); // no such file
    // Combo ids are one above the stored mode, 2 giving 3, since JUCE keeps id 0 for "nothing
    // selected".
    EXPECT_EQ (options.fitMode.combo.getSelectedId(), 3);

    juce::TemporaryFile present (".png");
    // TemporaryFile only picks a name, so the file has to be written before it exists. The text is
    // no image, which shows that the label depends on the file being there and not on its content.
    ASSERT_TRUE (present.getFile().replaceWithText ("a file, image or not"));
    space.setProperty (IDs::backgroundImage, present.getFile().getFullPathName(), nullptr);
    scene.flush();
    EXPECT_EQ (options.imageLabel.getText(), present.getFile().getFileName());
}

TEST (InspectorFollowing, SelectorAndMenusTrackTheSpace)
{
    InspectorScene scene;
    // Added first and without a name, so it takes index 0 in the object selector and the looper
    // gets id 2.
    auto path = scene.add (SpaceObjectType::Path, "");
    auto looper = scene.add (SpaceObjectType::WaveLooper, "Loop");
    looper.setProperty (IDs::midiOutDevice, "Synth B", nullptr);
    // Controller 0 is a real choice and must read "CC 0"; the X controller, which this test never
    // sets, reads "Off".
    looper.setProperty (IDs::midiOutCCY, 0, nullptr);
    scene.select ({ looper });
    auto& in = scene.inspector;

    EXPECT_EQ (in.objectSelector.getItemText (0), "Untitled");
    EXPECT_EQ (in.objectSelector.getSelectedId(), 2);
    EXPECT_EQ (in.path.follow.combo.getItemText (1), path[IDs::uuid].toString()); // a nameless path goes by its uuid
    EXPECT_EQ (in.path.follow.combo.getSelectedId(), 1);                          // "(None)" for an empty link
    EXPECT_EQ (in.midiOutput.device.combo.getText(), "Synth B");
    EXPECT_EQ (in.midiOutput.ccY.combo.getText(), "CC 0");
    EXPECT_EQ (in.midiOutput.ccX.combo.getText(), "Off");

    // No path has this uuid. The menu then selects nothing (id 0), which differs from id 1, the
    // "(None)" entry used for an empty link.
    looper.setProperty (IDs::linkedPathUUID, "gone", nullptr);
    path.setProperty (IDs::name, "Track", nullptr);
    scene.flush();
    EXPECT_EQ (in.path.follow.combo.getSelectedId(), 0);
    EXPECT_EQ (in.objectSelector.getItemText (0), "Track");
    EXPECT_EQ (in.objectSelector.getSelectedId(), 2); // kept by position
}

TEST (InspectorFollowing, AnOldScaleNameIsRewrittenWithoutAnUndoStep)
{
    InspectorScene scene;
    auto seq = scene.add (SpaceObjectType::StepSequencer);
    seq.setProperty (IDs::scaleName, "Free", nullptr);
    // Cleared before the selection, so anything undoable at the end could only come from showing
    // the object. Showing it does write to the node: "Free" becomes "Chromatic".
    scene.undo.clearUndoHistory();
    scene.select ({ seq });
    EXPECT_EQ (scene.inspector.sequencer.scale.combo.getSelectedId(), 2);
    EXPECT_EQ (seq[IDs::scaleName].toString(), "Chromatic");
    EXPECT_FALSE (scene.undo.canUndo());
}

TEST (InspectorFollowing, AddingAnObjectRestoresTheDefaultFolding)
{
    InspectorScene scene;
    auto first = scene.add (SpaceObjectType::WaveLooper);
    scene.select ({ first });
    // Both flags are set to the opposite of what is expected later, so the test cannot pass on
    // flags that nobody touched.
    scene.inspector.position.header.collapsed = true;
    scene.inspector.spatial.header.collapsed = false;

    scene.select ({ scene.add (SpaceObjectType::WaveLooper) });
    EXPECT_FALSE (scene.inspector.position.header.collapsed);
    EXPECT_TRUE (scene.inspector.spatial.header.collapsed);
}

TEST (InspectorFollowing, BinauralOutputShowsThe3DSectionOnlyForAShownSoundObject)
{
    struct Case
    {
        SpaceObjectType type;
        // When true, a second object of the same type is selected along with the first.
        bool several;
        bool shown;
    };
    const Case cases[] = { { SpaceObjectType::WaveLooper, false, true },
                           { SpaceObjectType::Path, false, false },
                           { SpaceObjectType::WaveLooper, true, false } };
    for (const auto& c : cases)
    {
        InspectorScene scene;
        auto a = scene.add (c.type);
        if (c.several)
            scene.select ({ a, scene.add (c.type) });
        else
            scene.select ({ a });
        // The mode changes after the selection, so the section has to react to the mode alone. The
        // order matters for several objects: the layout tests set the mode first, then select two
        // objects, and there the 3D AUDIO header is visible.
        scene.composition.setOutputMode (1);
        scene.flush();
        EXPECT_EQ (scene.inspector.ambisonic.header.isVisible(), c.shown);
    }
}

TEST (InspectorFollowing, AnAxisBoundSliderKeepsItsLiveValue)
{
    InspectorScene scene;
    auto looper = scene.add (SpaceObjectType::WaveLooper); // pan is bound to X by default
    looper.setProperty (IDs::posX, 0.125, nullptr);        // where the live display puts pan when it ticks
    scene.select ({ looper });
    // Puts the slider where the axis would, without notifying listeners, so that the value is not
    // taken for a user's edit and written to the node.
    scene.inspector.spatial.pan.slider.setValue (0.125, juce::dontSendNotification);
    looper.setProperty (IDs::spatialPan, 0.75, nullptr);
    looper.setProperty (IDs::spatialFilter, 0.25, nullptr);
    // Without its binding the filter is an ordinary row again and must show the document's 0.25,
    // while the still bound pan ignores the stored 0.75 and stays at 0.125.
    looper.removeChild (looper.getChildWithProperty (IDs::bindParam, "spatialFilter"), nullptr);
    scene.flush();
    EXPECT_DOUBLE_EQ (scene.inspector.spatial.pan.slider.getValue(), 0.125);
    EXPECT_DOUBLE_EQ (scene.inspector.spatial.filter.slider.getValue(), 0.25);
}

TEST (InspectorFollowing, MovingTheSelectedPathPointOnTheCanvasMovesItsSliders)
{
    InspectorScene scene;
    // The last argument is the zero-based index of the selected point, so index 1 appears as
    // "POINT 2" in the header.
    auto path = scene.showPath ("Object", { { 0.25f, 0.25f, 0.25f }, { 0.5f, 0.5f, 0.5f } }, 1);
    SpaceObject object (path);

    // The coordinates are exact in binary, so the floats stored here can be compared as doubles
    // below without a tolerance.
    object.movePathPoint (1, 0.75f, 0.125f, 0.5f, nullptr);
    object.movePathPoint (0, 0.0f, 0.0f, 0.0f, nullptr); // another point: the sliders stay on point 2
    path.setProperty (IDs::posX, 0.0625, nullptr);       // the path's own place is not shown
    scene.flush();
    EXPECT_DOUBLE_EQ (scene.inspector.position.x.slider.getValue(), 0.75);
    EXPECT_DOUBLE_EQ (scene.inspector.position.y.slider.getValue(), 0.125);
    EXPECT_EQ (scene.inspector.position.header.title, "POINT 2 POSITION");
}

TEST (InspectorFollowing, FileLabelsMarkFilesThatAreNotThere)
{
    InspectorScene scene;
    juce::TemporaryFile present (".wav");
    ASSERT_TRUE (present.getFile().replaceWithText ("there"));
    // A sibling of the temporary file: the folder is real and only the file is absent.
    const auto missing = present.getFile().getSiblingFile ("gone-for-good.wav");

    const std::pair<SpaceObjectType, juce::Label*> kinds[] { { SpaceObjectType::WaveLooper, &scene.inspector.sound.fileLabel },
                                                             { SpaceObjectType::StepSequencer, &scene.inspector.sequencer.sampleLabel },
                                                             { SpaceObjectType::GrainCloud, &scene.inspector.grainCloud.sampleLabel } };
    for (const auto& [type, label] : kinds)
    {
        auto node = scene.add (type);
        node.setProperty (IDs::audioFile, missing.getFullPathName(), nullptr);
        scene.select ({ node });
        EXPECT_EQ (label->getText(), "gone-for-good.wav (missing)");

        // The node is already shown, so the label must drop "(missing)" because of the property
        // change, with no new selection.
        node.setProperty (IDs::audioFile, present.getFile().getFullPathName(), nullptr);
        scene.flush();
        EXPECT_EQ (label->getText(), present.getFile().getFileName());
    }
}

TEST (InspectorFollowing, TheEngineBoundsEverySliderKeyToTheSlidersRange)
{
    InspectorScene scene;
    auto& in = scene.inspector;
    // The list is written by hand: a new section with sliders is checked only once it is added
    // here.
    const InspectorSection* sections[] { &in.position, &in.level, &in.sound, &in.sequencer, &in.grainCloud,
                                         &in.path, &in.spatial, &in.ambisonic };
    for (const auto* section : sections)
        for (const auto* row : section->sliders)
        {
            const auto* range = ParameterRanges::find (row->setup.key);
            // Stops the test on a key without a range, since the next lines dereference the
            // pointer. The key is printed because the loop does not otherwise say which row
            // failed.
            ASSERT_NE (range, nullptr) << row->setup.key.toString();
            EXPECT_EQ (range->min, row->setup.minimum) << row->setup.key.toString();
            EXPECT_EQ (range->max, row->setup.maximum) << row->setup.key.toString();
        }
}

TEST (InspectorFollowing, PointsAndPathsThatUndoAndRedoBringOrTakeShowWithoutASelectionChange)
{
    // Undo and redo take path points and paths away and bring them back while the selection
    // stays as it was: the point count, the point the selected number names and the "Follow:"
    // menu show the document, not what the panel read at the last selection change.
    InspectorScene scene;
    auto& in = scene.inspector;
    scene.showPath ("Route", { { 0.125f, 0.5f, 0.5f }, { 0.75f, 0.5f, 0.5f } }, 0);

    // The title is "POINT 1" at each call because the selected number stays put; only the X value
    // tells which point now has that number, 0.125 for the original first and 0.75 for the one
    // left after the removal.
    const auto expectPoints = [&] (const juce::String& count, double firstX) {
        EXPECT_EQ (in.pathPoints.pointCount.getText(), count);
        EXPECT_EQ (in.position.header.title, "POINT 1 POSITION");
        EXPECT_DOUBLE_EQ (in.position.x.slider.getValue(), firstX);
    };
    scene.click (in.pathPoints.removePoint); // the first point; the one left becomes point 1
    expectPoints ("1 points", 0.75);
    scene.undo.undo();
    scene.flush();
    expectPoints ("2 points", 0.125);
    scene.undo.redo();
    scene.flush();
    expectPoints ("1 points", 0.75);

    const auto followItems = [&] {
        juce::StringArray items;
        for (int i = 0; i < in.path.follow.combo.getNumItems(); ++i)
            items.add (in.path.follow.combo.getItemText (i));
        return items.joinIntoString (", ");
    };
    // Separates the looper from the point removal, and the next transaction separates "Detour"
    // from the looper. The undo below then removes the path alone and the looper stays shown.
    scene.undo.beginNewTransaction();
    const auto looper = scene.add (SpaceObjectType::WaveLooper, "Loop");
    scene.select ({ looper });
    EXPECT_EQ (followItems(), "(None), Route");
    scene.undo.beginNewTransaction();
    scene.add (SpaceObjectType::Path, "Detour");
    EXPECT_EQ (followItems(), "(None), Route, Detour");
    scene.undo.undo();
    scene.flush();
    EXPECT_EQ (followItems(), "(None), Route");
    scene.undo.redo();
    scene.flush();
    EXPECT_EQ (followItems(), "(None), Route, Detour");
    // The same node is still shown, so the menu changes above came without the panel moving to
    // another object.
    EXPECT_EQ (in.getCurrentObjectTree(), looper);
}
