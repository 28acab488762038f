/*
 * Drives the spatial canvas with simulated clicks, drags, keys, menu results and file drops, and
 * then reads the outcome from the document tree, the selection and the undo history. Gestures are
 * aimed through the scene, which turns a position in the space into a screen point for the current
 * view, so a target has to be computed after the view or the object has changed. Most tests clear
 * the history after their setup, because their undo checks are about the gesture alone. Drags are
 * expected to leave no undo step, while adding, dropping and deleting leave named ones.
 */
#include <gtest/gtest.h>

#include "CanvasScene.h"

#include <sys/stat.h>

namespace
{
using canvastest::CanvasScene;
using canvastest::ctrl;
using canvastest::shift;

// The references point into the scene, so it has to be declared before them: members are
// initialised in the order of declaration. GoogleTest builds a new fixture for each test, and no
// object or selection carries over.
struct CanvasEditing : ::testing::Test
{
    CanvasScene scene;
    SpatialCanvas& canvas = scene.canvas;
    juce::UndoManager& undo = scene.undo;

    juce::ValueTree add (SpaceObjectType type, float x, float y, float z)
    {
        return scene.addObject (type, x, y, z);
    }

    static juce::String uuidOf (const juce::ValueTree& node) { return node[IDs::uuid].toString(); }

    // Being a set, the result compares without regard to the order in which objects were selected.
    std::set<juce::String> selected() { return scene.selection().getSelectedUUIDs(); }

    /** Starts clean: nothing to undo. */
    void forgetHistory() { undo.clearUndoHistory(); }
};

TEST_F (CanvasEditing, ClicksSelectAsTheGesturesSay)
{
    const auto a = uuidOf (add (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.5f));
    const auto b = uuidOf (add (SpaceObjectType::GrainCloud, 0.7f, 0.5f, 0.5f));
    // The two objects stand still during the test, so these points can be computed once.
    const auto atA = scene.screenOf (0.2f, 0.5f, 0.5f), atB = scene.screenOf (0.7f, 0.5f, 0.5f);
    const auto empty = scene.screenOf (0.45f, 0.9f, 0.5f);

    struct Step
    {
        const char* what;
        std::function<void()> gesture;
        std::set<juce::String> expected;
    };
    // The steps build on one another: each starts from the selection the one before it left, so
    // they cannot be reordered. The ctrl-click on a, for example, expects b because a plain click
    // on an unselected object changes nothing.
    const Step steps[] = {
        { "plain click leaves an unselected object unselected", [&] { scene.click (atA); }, {} },
        { "double-click selects alone", [&] { scene.doubleClick (atA); }, { a } },
        { "shift-click adds", [&] { scene.click (atB, shift); }, { a, b } },
        { "shift-click toggles off", [&] { scene.click (atA, shift); }, { b } },
        { "ctrl-click is a plain click", [&] { scene.click (atA, ctrl); }, { b } },
        { "shift on empty canvas keeps", [&] { scene.click (empty, shift); }, { b } },
        { "click on empty canvas clears", [&] { scene.click (empty); }, {} },
    };
    for (const auto& step : steps)
    {
        step.gesture();
        EXPECT_EQ (selected(), step.expected) << step.what;
    }
}

TEST_F (CanvasEditing, DragsWriteTheViewsTwoAxesWithoutUndo)
{
    auto node = add (SpaceObjectType::WaveLooper, 0.3f, 0.4f, 0.6f);
    forgetHistory();

    // Front view: x and y follow the pointer, z stays.
    scene.drag (scene.screenOf (node), scene.screenOf (0.5f, 0.7f, 0.6f));
    // The axes that follow the pointer went through screen coordinates and back, hence the
    // tolerance; the untouched axis must keep its value.
    EXPECT_NEAR ((float) node[IDs::posX], 0.5f, 1e-3f);
    EXPECT_NEAR ((float) node[IDs::posY], 0.7f, 1e-3f);
    EXPECT_FLOAT_EQ ((float) node[IDs::posZ], 0.6f);

    // Past the wall it stops at 1.
    scene.drag (scene.screenOf (node), scene.screenOf (1.4f, 0.7f, 0.6f));
    EXPECT_FLOAT_EQ ((float) node[IDs::posX], 1.0f);

    // Isometric view: x and z; with shift only z.
    canvas.toggleViewMode();
    // The last drag left x at the wall, so it is put back to the middle to leave room for the next
    // one.
    node.setProperty (IDs::posX, 0.5f, nullptr);
    // The target keeps the object's own height of 0.7, so the pointer's way stands for a change in
    // x and z alone.
    scene.drag (scene.screenOf (node), scene.screenOf (0.6f, 0.7f, 0.3f));
    EXPECT_NEAR ((float) node[IDs::posX], 0.6f, 1e-3f);
    EXPECT_NEAR ((float) node[IDs::posZ], 0.3f, 1e-3f);
    EXPECT_FLOAT_EQ ((float) node[IDs::posY], 0.7f);

    // The pointer heads for x = 0.9 as well, but shift drops that part and x stays at 0.6.
    scene.drag (scene.screenOf (node), scene.screenOf (0.9f, 0.7f, 0.5f), shift);
    EXPECT_NEAR ((float) node[IDs::posX], 0.6f, 1e-3f);
    EXPECT_NEAR ((float) node[IDs::posZ], 0.5f, 1e-3f);

    // Covers all four drags above, since the history was cleared before the first.
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (CanvasEditing, GroupDragMovesEverySelectedObjectEachClampedAlone)
{
    auto a = add (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    auto b = add (SpaceObjectType::StepSequencer, 0.8f, 0.2f, 0.5f);
    auto other = add (SpaceObjectType::GrainCloud, 0.2f, 0.2f, 0.5f);
    scene.selection().selectAll ({ uuidOf (a), uuidOf (b) });

    // The dragged object moves by (+0.1, -0.1), and b takes the same step from (0.8, 0.2) to (0.9,
    // 0.1).
    scene.drag (scene.screenOf (a), scene.screenOf (0.6f, 0.4f, 0.5f));
    EXPECT_NEAR ((float) a[IDs::posX], 0.6f, 1e-3f);
    EXPECT_NEAR ((float) a[IDs::posY], 0.4f, 1e-3f);
    EXPECT_NEAR ((float) b[IDs::posX], 0.9f, 1e-3f);
    EXPECT_NEAR ((float) b[IDs::posY], 0.1f, 1e-3f);
    EXPECT_FLOAT_EQ ((float) other[IDs::posX], 0.2f);

    // The step is (+0.3, -0.3): b would reach (1.2, -0.2) and is held at (1, 0), while a still
    // goes the whole way. The distance between the two is therefore not kept.
    scene.drag (scene.screenOf (a), scene.screenOf (0.9f, 0.1f, 0.5f)); // b meets two walls
    EXPECT_NEAR ((float) a[IDs::posX], 0.9f, 1e-3f);
    EXPECT_FLOAT_EQ ((float) b[IDs::posX], 1.0f);
    EXPECT_FLOAT_EQ ((float) b[IDs::posY], 0.0f);

    // Dragging an unselected object moves it alone.
    scene.drag (scene.screenOf (other), scene.screenOf (0.3f, 0.3f, 0.5f));
    EXPECT_NEAR ((float) other[IDs::posX], 0.3f, 1e-3f);
    // Object a is still selected here and must not come along.
    EXPECT_NEAR ((float) a[IDs::posX], 0.9f, 1e-3f);
}

TEST_F (CanvasEditing, RubberBandSelectsByLivePositionPathsIncluded)
{
    const auto a = uuidOf (add (SpaceObjectType::WaveLooper, 0.2f, 0.8f, 0.5f));
    const auto b = uuidOf (add (SpaceObjectType::GrainCloud, 0.3f, 0.7f, 0.5f));
    const auto far = uuidOf (add (SpaceObjectType::StepSequencer, 0.8f, 0.2f, 0.5f));
    // The only point lies at (0.9, 0.9), outside the bands below, while the path object is put at
    // (0.25, 0.75), inside the first. The path can be caught only by its own position.
    auto path = scene.addPath ({ { 0, 0.9f, 0.9f, 0.5f } });
    path.setProperty (IDs::posX, 0.25f, nullptr).setProperty (IDs::posY, 0.75f, nullptr);
    // A band corner far from any object.
    const auto from = scene.screenOf (0.05f, 0.98f, 0.5f);

    // Three pixels each way enclose nothing, and the tiny drag leaves no selection behind.
    scene.drag (from, from + juce::Point<float> (3.0f, 3.0f));
    EXPECT_TRUE (selected().empty());

    // The band covers x from 0.05 to 0.4 and y from 0.6 to 0.98, which leaves out the object at
    // (0.8, 0.2).
    scene.drag (from, scene.screenOf (0.4f, 0.6f, 0.5f));
    EXPECT_EQ (selected(), (std::set<juce::String> { a, b, uuidOf (path) }));
    EXPECT_FALSE (scene.selection().isRubberBandActive());

    scene.selection().select (far);
    // This band ends at x = 0.22, so it takes a at 0.2 but neither the path at 0.25 nor b at 0.3.
    // Shift adds the catch to what was selected.
    scene.drag (from, scene.screenOf (0.22f, 0.6f, 0.5f), shift);
    EXPECT_EQ (selected(), (std::set<juce::String> { a, far }));
}

TEST_F (CanvasEditing, DeleteKeyRemovesSelectionInOneUndoStep)
{
    auto a = add (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.5f);
    auto b = add (SpaceObjectType::GrainCloud, 0.7f, 0.5f, 0.5f);
    add (SpaceObjectType::StepSequencer, 0.5f, 0.2f, 0.5f);
    forgetHistory();

    // The key counts as handled even when there is nothing to delete.
    EXPECT_TRUE (canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey))); // nothing selected: nothing happens
    EXPECT_EQ (scene.objects().getNumChildren(), 3);

    // The selection may name a uuid that the space does not hold; deleting has to pass over it and
    // still remove the other two.
    scene.selection().selectAll ({ uuidOf (a), uuidOf (b), "not-in-this-space" });
    // With ctrl held the key is not the canvas's: it reports false and the selected objects stay.
    EXPECT_FALSE (canvas.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_EQ (scene.objects().getNumChildren(), 3);

    EXPECT_TRUE (canvas.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (scene.objects().getNumChildren(), 1);
    EXPECT_TRUE (selected().empty());
    EXPECT_EQ (undo.getUndoDescription(), "Delete Objects");

    // A single undo brings both objects back, from 1 to 3.
    undo.undo();
    EXPECT_EQ (scene.objects().getNumChildren(), 3);
}

TEST_F (CanvasEditing, DeletingAPathTakesItsFollowersLinksInTheSameStep)
{
    // These handles refer to shared nodes, so they stay readable after a node has left the
    // document. Whether a node has a parent then tells whether it is in the document.
    auto path = add (SpaceObjectType::Path, 0.2f, 0.5f, 0.5f);
    auto other = add (SpaceObjectType::Path, 0.8f, 0.5f, 0.5f);
    auto follower = add (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f);
    auto goesToo = add (SpaceObjectType::GrainCloud, 0.5f, 0.2f, 0.5f);
    auto followsOther = add (SpaceObjectType::StepSequencer, 0.5f, 0.8f, 0.5f);
    // The pairs copy handles, not nodes, so the property still lands in the scene's objects. The
    // links are written without undo and belong to the setup.
    for (auto [node, linked] : { std::pair { follower, path }, { goesToo, path }, { followsOther, other } })
        node.setProperty (IDs::linkedPathUUID, uuidOf (linked), nullptr);
    scene.engine.observeSpace (scene.space()); // as in the application
    forgetHistory();

    // Joins the links of the two objects that survive the deletion, so one comparison shows both
    // the cleared link and the one to the other path that must stay.
    const auto links = [&] {
        return follower[IDs::linkedPathUUID].toString() + "|" + followsOther[IDs::linkedPathUUID].toString();
    };
    const auto before = links();

    // The second selected object follows the path and is deleted along with it, so its link must
    // come back together with the object.
    scene.selection().selectAll ({ uuidOf (path), uuidOf (goesToo) });
    canvas.deleteSelectedObjects();
    EXPECT_FALSE (path.getParent().isValid());
    EXPECT_EQ (links(), "|" + uuidOf (other));

    undo.undo();
    EXPECT_TRUE (path.getParent().isValid());
    EXPECT_EQ (links(), before) << "the path comes back with every link";
    EXPECT_EQ (goesToo[IDs::linkedPathUUID].toString(), uuidOf (path));
    EXPECT_FALSE (undo.canUndo()) << "one step";

    // Redo has to clear the link again as well as remove the path.
    undo.redo();
    EXPECT_FALSE (path.getParent().isValid());
    EXPECT_EQ (links(), "|" + uuidOf (other));
}

TEST_F (CanvasEditing, ContextMenuAddsEachKindAtThePointerAndUndoPrunesTheSelection)
{
    struct Item
    {
        int result;
        juce::String name;
        int type;
    };
    // A menu result is one more than the type number it creates: 3 gives type 2.
    const Item items[] = { { 1, "Wave Looper", 0 }, { 2, "Step Seq", 1 }, { 3, "Grain Cloud", 2 }, { 4, "Path", 3 } };

    // The canvas keeps its view mode between the passes, so it is toggled only where the mode
    // differs.
    for (const auto mode : { ViewMode::Front, ViewMode::Isometric })
    {
        if (canvas.getViewMode() != mode)
            canvas.toggleViewMode();
        for (const auto& item : items)
        {
            SCOPED_TRACE (item.name + " " + juce::String ((int) mode));
            scene.objects().removeAllChildren (nullptr);
            forgetHistory();

            // The front view reads (x, y), the isometric view the floor (x, z).
            canvas.handleContextMenuResult (item.result, mode == ViewMode::Front ? scene.screenOf (0.25f, 0.75f, 0.5f)
                                                                                 : scene.screenOf (0.25f, 0.0f, 0.75f));
            ASSERT_EQ (scene.objects().getNumChildren(), 1);
            const auto node = scene.objects().getChild (0);
            EXPECT_EQ (node[IDs::name].toString(), item.name);
            EXPECT_EQ ((int) node[IDs::type], item.type);
            EXPECT_NEAR ((float) node[IDs::posX], 0.25f, 1e-3f);
            // The view's second axis comes from the pointer, the third keeps its default.
            EXPECT_NEAR ((float) node[IDs::posY], mode == ViewMode::Front ? 0.75f : 0.5f, 1e-3f);
            EXPECT_NEAR ((float) node[IDs::posZ], mode == ViewMode::Front ? 0.5f : 0.75f, 1e-3f);
            // Only a path is born with a point of its own.
            EXPECT_EQ (node.getChildWithName (IDs::pathPoint).isValid(), item.type == 3);
            // The new object replaces the selection, which lets the undo below show that a uuid
            // leaves the selection when its object leaves the document.
            EXPECT_EQ (selected(), (std::set<juce::String> { uuidOf (node) }));
            EXPECT_EQ (undo.getUndoDescription(), "Add Object");

            undo.undo();
            EXPECT_EQ (scene.objects().getNumChildren(), 0);
            EXPECT_TRUE (selected().empty()); // no selected uuid outside the document
        }
    }

    // JUCE menus answer 0 when they are dismissed without a choice, and 5 is past the last kind;
    // neither may add anything.
    canvas.handleContextMenuResult (0, {});
    canvas.handleContextMenuResult (5, {});
    EXPECT_EQ (scene.objects().getNumChildren(), 0);
}

TEST_F (CanvasEditing, PathPointsAreAddedByShiftDoubleClickAndDragged)
{
    auto path = scene.addPath ({ { 0, 0.2f, 0.2f, 0.5f } });
    const auto uuid = uuidOf (path);
    const auto empty = scene.screenOf (0.7f, 0.6f, 0.5f);
    forgetHistory();

    // A plain double-click's first click clears the selection: nothing is added.
    scene.selection().select (uuid);
    scene.doubleClick (empty);
    EXPECT_EQ (path.getNumChildren(), 1);

    // With shift the selection survives the clicks and the point lands under the pointer.
    scene.selection().select (uuid);
    scene.doubleClick (empty, shift);
    ASSERT_EQ (path.getNumChildren(), 2);
    const auto point = path.getChild (1);
    EXPECT_EQ ((int) point[IDs::pathPointIndex], 1);
    EXPECT_NEAR ((float) point[IDs::posX], 0.7f, 1e-3f);
    EXPECT_NEAR ((float) point[IDs::posY], 0.6f, 1e-3f);
    EXPECT_FLOAT_EQ ((float) point[IDs::posZ], 0.5f);
    // Adding a point also selects it, by its index within the path.
    EXPECT_EQ (scene.selection().getSelectedPointIndex(), 1);
    EXPECT_EQ (undo.getUndoDescription(), "Add Path Point");

    // Undoing the add takes the point out of the selection with it.
    undo.undo();
    EXPECT_EQ (path.getNumChildren(), 1);
    // -1 stands for no selected point; the path itself stays selected.
    EXPECT_EQ (scene.selection().getSelectedPointIndex(), -1);
    EXPECT_TRUE (scene.selection().isSelected (uuid));

    // Grabbing the first point selects it and moves it, without undo.
    forgetHistory();
    // Start and end carry the same (2, 1) pixel offset. The point ends exactly at (0.4, 0.3), so
    // the distance between pointer and point at the grab is kept, and the point does not jump
    // under the pointer.
    scene.drag (scene.screenOf (0.2f, 0.2f, 0.5f) + juce::Point<float> (2.0f, 1.0f),
                scene.screenOf (0.4f, 0.3f, 0.5f) + juce::Point<float> (2.0f, 1.0f));
    EXPECT_EQ (scene.selection().getSelectedPointIndex(), 0);
    EXPECT_NEAR ((float) path.getChild (0)[IDs::posX], 0.4f, 1e-3f);
    EXPECT_NEAR ((float) path.getChild (0)[IDs::posY], 0.3f, 1e-3f);
    EXPECT_NEAR ((float) path[IDs::posX], 0.5f, 1e-6f); // the path object itself never moves
    EXPECT_FALSE (undo.canUndo());
}

//==============================================================================================
TEST_F (CanvasEditing, DropsTurnReadableAudioIntoLoopersEachItsOwnUndoStep)
{
    // Four formats that can be read, followed by three entries that cannot become loopers: an mp3
    // that is only three bytes long, a text file, and a folder whose name ends like an audio file.
    const auto buffer = TestAudioFiles::constant (1, 4800, 0.1f);
    juce::StringArray files;
    for (const auto* ext : { "wav", "aiff", "flac", "ogg" })
        files.add (scene.files.write (juce::String ("drop-") + ext, ext, buffer).getFullPathName());
    const auto mp3 = scene.files.writeBytes ("song.mp3", "ID3", 3);
    const auto text = scene.files.writeBytes ("notes.txt", "hi", 2);
    const auto plainFolder = scene.files.getFolder().getChildFile ("folder.wav");
    plainFolder.createDirectory();

    for (const auto& f : { mp3, text, plainFolder })
        EXPECT_FALSE (canvas.isInterestedInFileDrag ({ f.getFullPathName() })) << f.getFileName();
    // One usable file is enough for the canvas to accept the whole drag.
    EXPECT_TRUE (canvas.isInterestedInFileDrag ({ text.getFullPathName(), files[2] }));

    forgetHistory();
    // The unusable files go in between and at the end, so skipping them must neither stop the rest
    // nor disturb its order.
    juce::StringArray dropped (files);
    dropped.insert (1, mp3.getFullPathName());
    dropped.add (text.getFullPathName());
    const auto at = scene.screenOf (0.25f, 0.75f, 0.5f);
    canvas.filesDropped (dropped, juce::roundToInt (at.x), juce::roundToInt (at.y));

    ASSERT_EQ (scene.objects().getNumChildren(), 4);
    for (int i = 0; i < 4; ++i)
    {
        const auto node = scene.objects().getChild (i);
        EXPECT_EQ (node[IDs::audioFile].toString(), files[i]);
        EXPECT_EQ (node[IDs::name].toString(), juce::File (files[i]).getFileNameWithoutExtension());
        EXPECT_EQ ((int) node[IDs::type], 0);
        // A drop arrives in whole pixels, so the tolerance is twice that of the pointer tests.
        EXPECT_NEAR ((float) node[IDs::posX], 0.25f, 2e-3f);
        EXPECT_NEAR ((float) node[IDs::posY], 0.75f, 2e-3f);
    }
    // With several files dropped, the last looper made is the one left selected.
    EXPECT_EQ (selected(), (std::set<juce::String> { uuidOf (scene.objects().getChild (3)) }));

    // Undo takes the loopers away one at a time, leaving 3, 2, 1 and 0.
    for (int left = 3; left >= 0; --left)
    {
        EXPECT_EQ (undo.getUndoDescription(), "Drop Audio File");
        undo.undo();
        EXPECT_EQ (scene.objects().getNumChildren(), left);
    }
    EXPECT_TRUE (selected().empty());
}

TEST_F (CanvasEditing, AddingIntoASpaceWithoutObjectsCreatesThemInTheSameStep)
{
    // Removing the container without undo leaves a space that has nowhere to put an object.
    scene.space().removeChild (scene.objects(), nullptr);
    forgetHistory();

    canvas.handleContextMenuResult (2, scene.screenOf (0.5f, 0.5f, 0.5f));
    ASSERT_TRUE (scene.objects().isValid());
    EXPECT_EQ (scene.objects().getNumChildren(), 1);

    undo.undo();
    // One undo takes away the container along with the object, and no second step remains.
    EXPECT_FALSE (scene.objects().isValid());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (CanvasEditing, DroppedSessionFolderAsksAboutUnsavedChangesFirst)
{
    // A folder with this ending is accepted, unlike the folder with an audio ending in the drop
    // test.
    auto session = scene.files.getFolder().getChildFile ("Other.quendo");
    session.createDirectory();
    EXPECT_TRUE (canvas.isInterestedInFileDrag ({ session.getFullPathName() }));

    add (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.5f); // unsaved change
    ASSERT_TRUE (scene.sessions.isDirty());
    const auto audio = scene.dcFile();

    // The session folder decides about the whole drop: once it is declined, the audio file beside
    // it adds no looper, and the count stays at 1.
    scene.promptAnswer = 2; // Cancel: nothing is opened, the audio file is ignored too
    canvas.filesDropped ({ audio.getFullPathName(), session.getFullPathName() }, 10, 10);
    EXPECT_EQ (scene.prompts, 1);
    EXPECT_EQ (scene.openFailures, 0);
    EXPECT_EQ (scene.objects().getNumChildren(), 1);

    // The counters keep running: a second prompt was shown, and this time the answer let the
    // opening go ahead.
    scene.promptAnswer = 1; // Don't Save: the (empty) folder is tried and fails to open
    canvas.filesDropped ({ session.getFullPathName() }, 10, 10);
    EXPECT_EQ (scene.prompts, 2);
    EXPECT_EQ (scene.openFailures, 1);
}

//==============================================================================================
TEST_F (CanvasEditing, BackgroundImageIsReadOnceFromRegularFilesOnly)
{
    juce::Image picture (juce::Image::RGB, 32, 18, true);
    picture.clear (picture.getBounds(), juce::Colours::red);
    const auto png = scene.files.getFolder().getChildFile ("wall.png");
    {
        // The inner scope closes the stream, so the file is complete on disk before the canvas is
        // told to load it.
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    const auto fifo = scene.files.getFolder().getChildFile ("pipe.png");
    // Opening a FIFO for reading waits for a writer, and there is none here. The loader must
    // therefore look at the kind of file before it opens it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto broken = scene.files.writeBytes ("broken.png", "not an image", 12);

    auto space = scene.space();
    // At full opacity the picture's red reaches the screen unmixed, which is why exactly 255 can
    // be expected.
    space.setProperty (IDs::backgroundOpacity, 1.0f, nullptr);
    space.setProperty (IDs::backgroundImage, png.getFullPathName(), nullptr);
    ASSERT_TRUE (canvas.finishBackgroundImageLoad (10000));
    ASSERT_TRUE (canvas.getBackgroundImage().isValid());
    const auto shown = scene.render();
    EXPECT_EQ (shown.getPixelAt (juce::roundToInt (scene.screenOf (0.1f, 0.1f, 0.5f).x),
                                 juce::roundToInt (scene.screenOf (0.1f, 0.1f, 0.5f).y))
                   .getRed(),
               255);

    // Same text: not read again, even when the file went away.
    png.deleteFile();
    canvas.timerCallback();
    EXPECT_TRUE (canvas.getBackgroundImage().isValid());

    for (const auto& bad : { fifo, broken, scene.files.getFolder().getChildFile ("missing.png") })
    {
        space.setProperty (IDs::backgroundImage, bad.getFullPathName(), nullptr);
        // True means only that the load has come to an end, also for a file that gives no picture;
        // whether there is an image is asked separately.
        EXPECT_TRUE (canvas.finishBackgroundImageLoad (10000)) << bad.getFileName(); // a FIFO would block if it were opened
        EXPECT_FALSE (canvas.getBackgroundImage().isValid()) << bad.getFileName();
    }
    // A relative name gives no picture either; it is not resolved against some folder.
    space.setProperty (IDs::backgroundImage, "relative/name.png", nullptr);
    EXPECT_TRUE (canvas.finishBackgroundImageLoad (10000));
    EXPECT_FALSE (canvas.getBackgroundImage().isValid());
}

TEST_F (CanvasEditing, ViewToggleRemembersEachViewsCamera)
{
    const auto frontZoom = canvas.getCamera().zoom;
    canvas.toggleViewMode();
    EXPECT_EQ (canvas.getViewMode(), ViewMode::Isometric);
    // Zooming moves this view away from the zoom it started with, so the later comparison shows
    // that the user's value was kept.
    canvas.zoomIn();
    canvas.zoomIn();
    const auto isoZoom = canvas.getCamera().zoom;
    canvas.toggleViewMode();
    EXPECT_FLOAT_EQ (canvas.getCamera().zoom, frontZoom);
    canvas.toggleViewMode();
    EXPECT_FLOAT_EQ (canvas.getCamera().zoom, isoZoom);

    canvas.setSize (800, 500); // a resize refits the current view only
    EXPECT_LT (canvas.getCamera().zoom, isoZoom);
    // The front view was hidden during the resize and still has the zoom from the start of the
    // test.
    canvas.toggleViewMode();
    EXPECT_FLOAT_EQ (canvas.getCamera().zoom, frontZoom);
}
} // namespace
