/*
 * Drives the object inspector's controls and checks what reaches the object trees, the undo
 * history and the panel itself. Each test builds its own InspectorScene, usually adds and selects
 * nodes, works a control through the scene's drag, click and choose helpers or calls its handler
 * directly, then reads the node's properties back. Starting values are written with a null undo
 * manager, so they stay out of the history that the tests later undo. The inspector refreshes
 * through posted messages, so a test that changes a tree or the selection behind its back calls
 * flush() where the panel must catch up first. Table-driven tests either rebuild the scene for
 * each row or run the rows in order on one scene, and then the order matters.
 */
#include "InspectorScene.h"
#include "ui/inspector/EffectsTabContent.h"
#include "ui/inspector/LFOEditorCallout.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/inspector/StepPitch.h"

#include <gtest/gtest.h>

using namespace inspectortest;

// A drag and a click each open a new undo step, while a menu choice adds to the step already open.
// The history therefore holds two steps for three edits, and the second undo must restore both the
// tempo and the loop mode.
TEST (InspectorEdits, DragsAndClicksBeginTransactionsWhileMenusJoinThem)
{
    InspectorScene scene;
    auto seq = scene.add (SpaceObjectType::StepSequencer);
    scene.select ({ seq });
    // Empties the history first, so the names and undos checked below can only belong to the edits
    // made here.
    scene.undo.clearUndoHistory();
    auto& in = scene.inspector;

    scene.drag (in.sequencer.tempo.slider, 140.0);
    scene.choose (in.sequencer.loopMode.combo, 3); // joins the drag
    EXPECT_EQ (scene.undo.getUndoDescription(), "Adjust Parameter");
    scene.click (in.level.mute);
    EXPECT_EQ (scene.undo.getUndoDescription(), "Toggle Property");
    EXPECT_TRUE (static_cast<bool> (seq[IDs::muted]));

    scene.undo.undo();
    EXPECT_FALSE (static_cast<bool> (seq[IDs::muted]));
    scene.undo.undo(); // the drag and the menu choice together
    EXPECT_DOUBLE_EQ (static_cast<double> (seq[IDs::seqTempo]), 120.0);
    EXPECT_EQ (static_cast<int> (seq[IDs::seqLoopMode]), 0);
}

TEST (InspectorEdits, AnEditThatComesFirstInItsStepNamesIt)
{
    // Each edit here comes first after the step begun last, as after an undo: its step, of its
    // own, takes its name. (After an edit of another step it joins that one, as above.)
    InspectorScene scene;
    auto path = scene.add (SpaceObjectType::Path, "Route");
    auto looper = scene.add (SpaceObjectType::WaveLooper);
    scene.select ({ looper });
    auto& in = scene.inspector;
    // createTempFile only picks an unused name. Writing some text makes the file exist, which
    // applyChosenFile insists on; the content need not be audio, since only the path is stored.
    const juce::File file = juce::File::createTempFile (".wav");
    file.replaceWithText ("not really audio");
    // The selector is handed to changeListenerCallback by hand below, so setting its colour must
    // not send a notification of its own.
    juce::ColourSelector colours;
    colours.setCurrentColour (juce::Colour (0xff123456), juce::dontSendNotification);
    // Feeds a menu result straight to the handler for the gain slider, so no popup has to be
    // opened.
    const auto menu = [&] (int item) { in.handleModulationMenuResult (item, IDs::gain, &in.level.gain.slider, -1); };
    // Declared outside the table because the callout is made inside one edit and has to outlive
    // it. It holds a pointer to scene.undo, and being declared after the scene it is destroyed
    // before it.
    std::unique_ptr<LFOEditorCallout> lfoEditor;
    // Looked up at each call rather than once, because slot 0 has nothing to offer until the "Add
    // Effect" row has run.
    const auto slot = [&] { return in.effectsTab->getSlot (0); };

    struct Case
    {
        const char* name;
        std::function<void()> edit;
    };
    // The rows share one looper and build on each other, so their order counts: the axis is mapped
    // before it is unmapped, the LFO is added, edited and then removed, the effect exists before
    // its slider is moved, and the deletion comes last because it takes the looper away.
    const Case cases[] = {
        { "Adjust Parameter", [&] { in.level.gain.slider.setValue (0.25, juce::sendNotificationSync); } }, // typed
        { "Follow Path", [&] { scene.choose (in.path.follow.combo, 2); } },
        { "Change Direction", [&] { scene.choose (in.path.direction.combo, 3); } },
        { "Rename Object",
          [&] {
              // Setting the text quietly leaves the return key handler as the one thing that
              // commits the name.
              in.nameEditor->setText ("Renamed", false);
              in.nameEditor->onReturnKey();
          } },
        { "Change Colour", [&] { in.changeListenerCallback (&colours); } },
        { "Choose File", [&] { in.applyChosenFile (ObjectInspector::FilePurpose::soundFile, looper, file); } },
        { "Map to Axis Y", [&] { menu (ModulationMenu::mapToAxisX + 1); } },
        { "Unmap from Axis", [&] { menu (ModulationMenu::unmapAxis); } },
        { "Set Gravity", [&] { menu (ModulationMenu::gravityRepel); } },
        { "Add LFO", [&] { menu (ModulationMenu::addLfo); } },
        { "Edit LFO",
          [&] {
              // Opens the editor on the gain LFO that the row before has added; without it there
              // would be no LFO tree to edit.
              lfoEditor = std::make_unique<LFOEditorCallout> (SpaceObject::getLFO (looper, "gain"), &scene.undo);
              lfoEditor->getRateSlider().setValue (3.0, juce::sendNotificationSync);
          } },
        { "Remove LFO", [&] { menu (ModulationMenu::removeLfo); } },
        { "Toggle Property", [&] { scene.click (in.level.mute); } }, // a click begins its own step
        { "Add Effect",
          [&] {
              // The effects page is opened first, and stays open for the slider row that follows.
              scene.click (in.effectsTabButton);
              in.effectsTab->addDefaultEffect (FXType::Delay);
          } },
        { "Adjust Parameter", [&] { slot()->sliders[1]->setValue (0.125, juce::sendNotificationSync); } },
        { "Delete Object", [&] { scene.click (in.deleteObjectButton); } },
    };

    for (const auto& c : cases)
    {
        // beginNewTransaction records nothing by itself; it only makes the next action start a new
        // step. The count taken after it is thus still the old one, and the edit must raise it by
        // exactly one.
        scene.undo.beginNewTransaction(); // as an undo leaves it
        const auto steps = scene.undo.getUndoDescriptions().size();
        c.edit();
        // Delivers posted work before counting, so a late refresh that wrote to the tree in a
        // further step would show up as a wrong count.
        scene.flush();
        EXPECT_EQ (scene.undo.getUndoDescriptions().size(), steps + 1) << c.name << ": one step of its own";
        EXPECT_EQ (scene.undo.getUndoDescription(), c.name);
    }
    file.deleteFile();

    // A path's points: the same, by the buttons that add and remove them.
    scene.select ({ path });
    // The path starts without points, so the add button has to come first to give the remove
    // button something to take.
    for (auto [button, name] : { std::pair { &in.pathPoints.addPoint, "Add Path Point" }, { &in.pathPoints.removePoint, "Remove Path Point" } })
    {
        scene.undo.beginNewTransaction();
        scene.click (*button);
        EXPECT_EQ (scene.undo.getUndoDescription(), name);
    }
}

// Moving one end of a range past the other pushes the other along, keeping a gap of 0.001 until
// the limit of 0 or 1 leaves no room for it.
TEST (InspectorEdits, StartAndEndPushEachOtherApart)
{
    struct Case
    {
        bool sound;
        bool moveStart;
        double other, to, expectedOther;
    };
    // With the sound's end at 0.8, a start dragged to 0.85 pushes it to 0.851; dragged to 1.0,
    // both meet at 1.0; dragged to 0.5, the end is not touched. In the sequencer rows the end
    // moves instead: with the start at 0.1, an end of 0.05 pushes it down to 0.049, and an end of
    // 0 brings both to 0.
    const Case cases[] = {
        { true, true, 0.8, 0.85, 0.851 },
        { true, true, 0.8, 1.0, 1.0 },
        { true, true, 0.8, 0.5, 0.8 },
        { false, false, 0.1, 0.0, 0.0 },
        { false, false, 0.1, 0.05, 0.049 },
    };
    for (const auto& c : cases)
    {
        InspectorScene scene;
        auto node = scene.add (c.sound ? SpaceObjectType::WaveLooper : SpaceObjectType::StepSequencer);
        scene.select ({ node });
        auto& start = c.sound ? scene.inspector.sound.loopStart : scene.inspector.sequencer.start;
        auto& end = c.sound ? scene.inspector.sound.loopEnd : scene.inspector.sequencer.end;
        // The row decides which of the two controls is dragged and which is only watched. The key
        // in each control's setup names the property it edits, so the same checks serve both
        // object types.
        auto& moved = c.moveStart ? start : end;
        auto& other = c.moveStart ? end : start;
        node.setProperty (other.setup.key, c.other, nullptr);
        // Lets the inspector take in the value just written to the node, so that the drag starts
        // from a panel showing it.
        scene.flush();

        scene.drag (moved.slider, c.to);
        EXPECT_NEAR (static_cast<double> (node[moved.setup.key]), c.to, 1e-9);
        EXPECT_NEAR (static_cast<double> (node[other.setup.key]), c.expectedOther, 1e-9);
        // The pushed slider has to show the new value too, not just the node.
        EXPECT_NEAR (other.slider.getValue(), c.expectedOther, 1e-9);
    }
}

// With several objects selected, a position drag is applied as a difference, not as an absolute
// value, and each object is clamped on its own.
TEST (InspectorEdits, MultiSelectionDragMovesEveryObjectByTheSameAmount)
{
    InspectorScene scene;
    auto a = scene.add (SpaceObjectType::WaveLooper);
    auto b = scene.add (SpaceObjectType::WaveLooper);
    auto c = scene.add (SpaceObjectType::GrainCloud);
    a.setProperty (IDs::posX, 0.1, nullptr);
    b.setProperty (IDs::posX, 0.5, nullptr);
    c.setProperty (IDs::posX, 0.95, nullptr);
    scene.select ({ a, b, c });
    scene.undo.clearUndoHistory();
    auto& in = scene.inspector;

    // The target is relative to whatever the slider shows for the mixed selection, so the
    // difference is 0.1 whichever value that is. The objects go from 0.1 to 0.2 and from 0.5 to
    // 0.6, while 0.95 stops at 1.0 instead of reaching 1.05.
    const auto start = in.position.x.slider.getValue();
    scene.drag (in.position.x.slider, start + 0.1);
    EXPECT_NEAR (static_cast<double> (a[IDs::posX]), 0.2, 1e-6);
    EXPECT_NEAR (static_cast<double> (b[IDs::posX]), 0.6, 1e-6);
    EXPECT_DOUBLE_EQ (static_cast<double> (c[IDs::posX]), 1.0);

    // Sliders outside the five shared ones, and typed values, write nothing.
    scene.drag (in.spatial.pan.slider, 0.9);
    // Y is one of the position sliders, but a value set without a drag has no start to measure a
    // difference from, so both properties keep their 0.5.
    in.position.y.slider.setValue (0.05, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (static_cast<double> (a[IDs::spatialPan]), 0.5);
    EXPECT_DOUBLE_EQ (static_cast<double> (a[IDs::posY]), 0.5);

    scene.click (in.level.mute);
    for (const auto& node : { a, b, c })
        EXPECT_TRUE (static_cast<bool> (node[IDs::muted]));

    // Two undos are enough to get back to the starting positions, which also shows that the
    // ignored pan drag and the typed Y left no step in between. The clamped object returns to
    // 0.95, not to 1.0 less the difference.
    scene.undo.undo(); // mute
    scene.undo.undo(); // the whole X drag
    EXPECT_DOUBLE_EQ (static_cast<double> (a[IDs::posX]), 0.1);
    EXPECT_DOUBLE_EQ (static_cast<double> (c[IDs::posX]), 0.95);
}

// Changing the step count rewrites the pattern and the pitch list to the new length: cut from the
// end when it shrinks, filled with zeros when it grows.
TEST (InspectorEdits, StepCountCutsAndPadsPatternAndPitches)
{
    InspectorScene scene;
    auto seq = scene.add (SpaceObjectType::StepSequencer);
    seq.setProperty (IDs::numSteps, 16, nullptr);
    seq.setProperty (IDs::stepPattern, "1111000011110000", nullptr);
    seq.setProperty (IDs::stepPitches, "1,2,3,4,5,6,7,8,9,10,11,0,1,2,3,4", nullptr);
    scene.select ({ seq });
    auto& steps = scene.inspector.sequencer.steps.slider;

    scene.drag (steps, 4);
    EXPECT_EQ (seq[IDs::stepPattern].toString(), "1111");
    EXPECT_EQ (seq[IDs::stepPitches].toString(), "1,2,3,4");
    // Growing again does not bring the cut steps back. The pitches prove it, as the old 5,6,7,8
    // come back as 0,0,0,0; the pattern alone could not, since its steps five to eight were zeros
    // anyway.
    scene.drag (steps, 8);
    EXPECT_EQ (seq[IDs::stepPattern].toString(), "11110000");
    EXPECT_EQ (seq[IDs::stepPitches].toString(), "1,2,3,4,0,0,0,0");
    EXPECT_EQ (static_cast<int> (seq[IDs::numSteps]), 8);
    // Buttons are indexed from zero, so index 8 is the ninth step, the first one beyond a count of
    // eight.
    EXPECT_FALSE (scene.inspector.sequencer.stepButtons[8]->isVisible());

    // Clicking flips the one character at that index, here the sixth, and leaves the rest of the
    // pattern as it is.
    scene.click (*scene.inspector.sequencer.stepButtons[5]);
    EXPECT_EQ (seq[IDs::stepPattern].toString(), "11110100");
}

TEST (InspectorEdits, PitchesSnapToTheScaleAndReadAsNotes)
{
    InspectorScene scene;
    auto seq = scene.add (SpaceObjectType::StepSequencer);
    seq.setProperty (IDs::stepPitches, "1,6,3,0,0,0,0,0", nullptr);
    scene.select ({ seq });
    auto& in = scene.inspector;

    scene.choose (in.sequencer.scale.combo, 3); // the built-in "Chromatic": no snapping
    EXPECT_EQ (seq[IDs::scaleName].toString(), "Chromatic");
    EXPECT_EQ (seq[IDs::stepPitches].toString(), "1,6,3,0,0,0,0,0");

    // Finds the scale's menu id by its text, so the test does not depend on where the scale stands
    // in the list. If it is missing, the id stays 0 and the assertion below ends the test before
    // anything is chosen.
    int major = 0;
    for (int i = 0; i < in.sequencer.scale.combo.getNumItems(); ++i)
        if (in.sequencer.scale.combo.getItemText (i) == "Major")
            major = in.sequencer.scale.combo.getItemId (i);
    ASSERT_GT (major, 2);
    scene.choose (in.sequencer.scale.combo, major);
    // The major scale is 0 2 4 5 7 9 11. Pitch 1 lies midway between 0 and 2 and becomes 0, 6 lies
    // between 5 and 7 and becomes 5, and 3 lies between 2 and 4 and becomes 2.
    EXPECT_EQ (seq[IDs::stepPitches].toString(), "0,5,2,0,0,0,0,0"); // a tie goes to the earlier interval

    // Snapping applies to later drags as well, not just when the scale is chosen: 6 is stored as
    // 5.
    scene.drag (*in.sequencer.stepPitchSliders[3], 6);
    EXPECT_EQ (seq[IDs::stepPitches].toString(), "0,5,2,5,0,0,0,0");

    struct Text
    {
        double v;
        bool micro;
        int root, octave;
        const char* text;
    };
    // The pitch counts semitones up from the root, and the octave number rolls over at C: 11 above
    // C# in octave -2 is twelve semitones above C-2, hence C-1. Cents are measured from the
    // nearest semitone, so 0.75 above C reads as C# less 25, not as C plus 75.
    const Text texts[] = { { 0, false, 2, 4, "D4" }, { 0, false, 2, 0, "D0" }, { 0.25, true, 0, 4, "C4 +25ct" }, { 0.75, true, 0, 4, "C#4 -25ct" }, { 11, false, 1, -2, "C-1" } };
    for (const auto& t : texts)
        EXPECT_EQ (StepPitch::text (t.v, t.micro, t.root, t.octave), t.text);

    // The sliders' own text must follow the octave menu, whose first item stands for octave 0.
    scene.choose (in.sequencer.octave.combo, 1);
    EXPECT_EQ (in.sequencer.stepPitchSliders[0]->getTextFromValue (0.0), "C0");
}

// Menu ids start at 1, because a combo box uses 0 for no selection, while the stored values have
// their own form: an index, a device name, a uuid, or a marker for none.
TEST (InspectorEdits, MenusStoreTheirValues)
{
    InspectorScene scene;
    auto looper = scene.add (SpaceObjectType::WaveLooper);
    auto path = scene.add (SpaceObjectType::Path, "Track");
    scene.select ({ looper });
    auto& in = scene.inspector;

    struct Case
    {
        juce::ComboBox& combo;
        int id;
        juce::Identifier key;
        juce::var stored;
    };
    // Where a menu has a "none" item, the row that picks it comes after one that stored a real
    // value, so the reset has something to replace. For the CC menu, id 2 stores controller 0 and
    // id 1 stores -1, which keeps "none" apart from the valid number 0.
    const Case cases[] = {
        { in.midiOutput.ccX.combo, 2, IDs::midiOutCCX, 0 },
        { in.midiOutput.ccX.combo, 1, IDs::midiOutCCX, -1 },
        { in.midiOutput.device.combo, 3, IDs::midiOutDevice, "Synth B" },
        { in.midiOutput.device.combo, 1, IDs::midiOutDevice, "" },
        { in.path.direction.combo, 3, IDs::pathDirection, 2 },
        { in.path.follow.combo, 2, IDs::linkedPathUUID, path[IDs::uuid] },
        { in.path.follow.combo, 1, IDs::linkedPathUUID, "" },
    };
    for (const auto& c : cases)
    {
        scene.choose (c.combo, c.id);
        EXPECT_EQ (looper[c.key], c.stored) << c.key.toString();
    }

    // The selector lists the objects in the order they were added, so its second item makes the
    // path the current object.
    scene.choose (in.objectSelector, 2);
    EXPECT_EQ (in.getCurrentObjectTree(), path);
}

// Adding a point also selects it, and the selection decides whether the position sliders edit that
// point or the path as a whole.
TEST (InspectorEdits, PathPointsAreAddedAndRemovedWithTheSelection)
{
    InspectorScene scene;
    auto path = scene.add (SpaceObjectType::Path);
    scene.select ({ path });
    auto& in = scene.inspector;
    for (int i = 0; i < 3; ++i)
        scene.click (in.pathPoints.addPoint);
    EXPECT_EQ (SpaceObject (path).getNumPathPoints(), 3);
    // The index counts from zero and the title from one, so index 2 is shown as point 3.
    EXPECT_EQ (scene.selection.getSelectedPointIndex(), 2);
    EXPECT_EQ (in.position.header.title, "POINT 3 POSITION");

    // While a point is selected the X slider writes to that point, and the path's own position
    // keeps its 0.5.
    scene.drag (in.position.x.slider, 0.125);
    EXPECT_DOUBLE_EQ (static_cast<double> (SpaceObject (path).getPathPoint (2)[IDs::posX]), 0.125);
    EXPECT_DOUBLE_EQ (static_cast<double> (path[IDs::posX]), 0.5);

    scene.selection.deselectPoint();
    // The panel has to learn that no point is selected before the remove button is used.
    scene.flush();
    scene.click (in.pathPoints.removePoint); // none selected: the last goes, the one before is selected
    EXPECT_EQ (SpaceObject (path).getNumPathPoints(), 2);
    EXPECT_EQ (scene.selection.getSelectedPointIndex(), 1);
    EXPECT_EQ (in.pathPoints.pointCount.getText(), "2 points");
}

// Deletion detaches the node from its parent. The local handle keeps the tree itself alive, so its
// parent can be checked after the deletion and again after the undo.
TEST (InspectorEdits, DeleteObjectUndoesAsOneStep)
{
    InspectorScene scene;
    auto looper = scene.add (SpaceObjectType::WaveLooper);
    scene.select ({ looper });
    scene.click (scene.inspector.deleteObjectButton);
    EXPECT_FALSE (looper.getParent().isValid());
    // With its only selected object gone, the inspector falls back to the canvas options.
    EXPECT_TRUE (scene.inspector.isShowingCanvasOptions());
    EXPECT_EQ (scene.undo.getUndoDescription(), "Delete Object");
    scene.undo.undo();
    EXPECT_TRUE (looper.getParent().isValid());

    // A path goes with its followers' links, alone or in a multi-selection, and comes back with them.
    for (const bool several : { false, true })
    {
        auto path = scene.add (SpaceObjectType::Path);
        // The link is set outside the undo history, so if it returns after the undo, it was the
        // delete step that recorded its clearing.
        looper.setProperty (IDs::linkedPathUUID, path[IDs::uuid], nullptr);
        auto other = scene.add (SpaceObjectType::GrainCloud);
        if (several)
            scene.select ({ path, other });
        else
            scene.select ({ path });
        scene.click (scene.inspector.deleteObjectButton);
        EXPECT_FALSE (path.getParent().isValid());
        EXPECT_EQ (looper[IDs::linkedPathUUID].toString(), "");
        EXPECT_EQ (scene.undo.getUndoDescription(), several ? "Delete Objects" : "Delete Object");

        // One undo has to restore the path and the follower's link together; if they were separate
        // steps, one of the two checks below would fail.
        scene.undo.undo();
        EXPECT_TRUE (path.getParent().isValid());
        EXPECT_EQ (looper[IDs::linkedPathUUID].toString(), path[IDs::uuid].toString());
    }
}

TEST (InspectorEdits, ChosenFilesGoToTheNodeTheChooserWasOpenedFor)
{
    InspectorScene scene;
    auto first = scene.add (SpaceObjectType::WaveLooper);
    auto second = scene.add (SpaceObjectType::WaveLooper);
    scene.select ({ first });
    const juce::File file = juce::File::createTempFile (".wav");
    file.replaceWithText ("not really audio");
    auto& in = scene.inspector;
    using Purpose = ObjectInspector::FilePurpose;

    // The answer arrives after the user moved on to another object: it still belongs to the first.
    const auto openedFor = in.getCurrentObjectTree();
    // The target was taken before the selection moves on, so the file must go to the node passed
    // in, not to the one now shown.
    scene.select ({ second });
    EXPECT_TRUE (in.applyChosenFile (Purpose::soundFile, openedFor, file));
    EXPECT_EQ (first[IDs::audioFile].toString(), file.getFullPathName());
    EXPECT_EQ (second[IDs::audioFile].toString(), "");

    // A node that left the document, or a file that is not there, gets nothing.
    scene.objects().removeChild (first, nullptr);
    // Clears the path stored earlier, so that the property's absence below proves the refused call
    // wrote nothing.
    first.removeProperty (IDs::audioFile, nullptr);
    EXPECT_FALSE (in.applyChosenFile (Purpose::soundFile, first, file));
    EXPECT_FALSE (first.hasProperty (IDs::audioFile));
    // The second object is still in the document, so the missing file is the only reason for this
    // refusal.
    EXPECT_FALSE (in.applyChosenFile (Purpose::soundFile, second, file.getSiblingFile ("missing.wav")));
    file.deleteFile();

    EXPECT_EQ (ObjectInspector::getChooserPatterns (Purpose::soundFile), "*.wav;*.aif;*.aiff;*.flac;*.ogg");
    EXPECT_EQ (ObjectInspector::getChooserPatterns (Purpose::backgroundImage), "*.png;*.jpg;*.jpeg;*.gif");
}

TEST (InspectorEdits, NoEditReachesAnObjectThatLeftTheDocument)
{
    InspectorScene scene;
    auto looper = scene.add (SpaceObjectType::WaveLooper);
    scene.select ({ looper });
    auto& in = scene.inspector;

    // Removed without the inspector having caught up yet (its refresh is still posted).
    scene.objects().removeChild (looper, &scene.undo);
    // No flush has run yet, so the panel still holds live controls for the removed looper. Their
    // handlers must check for themselves that the node is still in the document, and leave its
    // gain at 1.0 and its name at "Object".
    in.level.gain.slider.setValue (1.75, juce::sendNotificationSync);
    // The next line dereferences the editor, so the test stops here if the panel has already
    // dropped it.
    ASSERT_NE (in.nameEditor, nullptr);
    in.nameEditor->setText ("Renamed", juce::dontSendNotification);
    in.nameEditor->onReturnKey();
    EXPECT_DOUBLE_EQ (static_cast<double> (looper[IDs::gain]), 1.0);
    EXPECT_EQ (looper[IDs::name].toString(), "Object");

    // Now the posted refresh arrives, and with nothing left to show the panel turns to the canvas
    // options.
    scene.flush();
    EXPECT_TRUE (in.isShowingCanvasOptions());
}

TEST (InspectorEdits, CanvasOptionsWriteTheSpace)
{
    InspectorScene scene;
    auto space = scene.composition.getActiveSpaceState();
    auto& options = scene.inspector.canvasOptions;
    // The slider works in percent and the space stores a fraction, so 35 becomes 0.35.
    scene.drag (options.opacity, 35);
    EXPECT_NEAR (static_cast<double> (space[IDs::backgroundOpacity]), 0.35, 1e-6);
    // The stored mode counts from zero, one less than the menu id.
    scene.choose (options.fitMode.combo, 3);
    EXPECT_EQ (static_cast<int> (space[IDs::backgroundFitMode]), 2);
    space.setProperty (IDs::backgroundImage, "/a/b.png", nullptr);
    scene.click (options.clearImage);
    EXPECT_EQ (space[IDs::backgroundImage].toString(), "");
    EXPECT_EQ (options.imageLabel.getText(), "No image");
}

TEST (InspectorEdits, TheEffectsTabEditsTheShownObjectsOrTheSpacesChain)
{
    InspectorScene scene;
    auto& in = scene.inspector;
    // Nothing is selected yet, so the effects page edits the active space's own chain.
    scene.click (in.effectsTabButton);
    EXPECT_EQ (in.getCurrentTab(), 1);
    EXPECT_TRUE (in.effectsTabButton.active);
    EXPECT_FALSE (in.propertiesTabButton.active);
    EXPECT_EQ (in.viewport.getViewedComponent(), in.effectsTab.get());
    EXPECT_EQ (in.effectsTab->getOwner(), scene.composition.getActiveSpaceState());

    auto looper = scene.add (SpaceObjectType::WaveLooper);
    // Selecting an object while the page is open must point the same page at that object, without
    // another click on the tab.
    scene.select ({ looper });
    EXPECT_EQ (in.effectsTab->getOwner(), looper);

    scene.click (in.propertiesTabButton);
    EXPECT_EQ (in.viewport.getViewedComponent(), &in.propertiesContent);
}

TEST (InspectorEdits, WithSeveralObjectsTheEffectsPageAsksForOneAndOffersNothing)
{
    InspectorScene scene;
    auto& in = scene.inspector;
    auto a = scene.add (SpaceObjectType::WaveLooper);
    auto b = scene.add (SpaceObjectType::GrainCloud);
    // What the page shows: the components inside it that are visible all the way up to it.
    const auto shown = [&] {
        // Hidden children are not descended into, so a visible button inside a hidden panel does
        // not count as shown. The walk is a std::function because it has to call itself by name.
        std::vector<juce::Component*> found;
        std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
                if (child->isVisible())
                {
                    found.push_back (child);
                    walk (*child);
                }
        };
        walk (*in.effectsTab);
        return found;
    };
    const auto visibleButtons = [&] {
        int count = 0;
        for (auto* c : shown())
            count += dynamic_cast<juce::Button*> (c) != nullptr ? 1 : 0;
        return count;
    };
    // Gives the first visible label, or null when none is shown; the return type is spelled out
    // because the two returns differ in type.
    const auto note = [&]() -> juce::Label* {
        for (auto* c : shown())
            if (auto* label = dynamic_cast<juce::Label*> (c))
                return label;
        return nullptr;
    };

    // Chosen before and after the selection grows: either way the page says what to do.
    for (const bool tabFirst : { true, false })
    {
        // Goes back to one object at the start of each round, so that the selection really grows
        // from one to two. The second round also returns to the properties tab, so that the
        // effects tab is opened only afterwards.
        scene.select ({ a });
        scene.click (tabFirst ? in.effectsTabButton : in.propertiesTabButton);
        scene.select ({ a, b });
        if (! tabFirst)
            scene.click (in.effectsTabButton);

        EXPECT_EQ (visibleButtons(), 0) << "no Add Effect that adds nothing";
        ASSERT_NE (note(), nullptr);
        EXPECT_EQ (note()->getText(), "Select a single object to edit its effect chain.");
        // Looking at the page must not create an empty chain in either object.
        EXPECT_FALSE (a.getChildWithName (IDs::fxChain).isValid());
        EXPECT_FALSE (b.getChildWithName (IDs::fxChain).isValid());
    }

    // Back at a single object the note gives way to the editor, with its add button and the right
    // owner.
    scene.select ({ b });
    EXPECT_EQ (in.effectsTab->getOwner(), b);
    EXPECT_TRUE (in.effectsTab->getAddButton().isVisible());
    EXPECT_EQ (note(), nullptr);
}

TEST (InspectorEdits, TheColourSelectorWritesTheShownOrEverySelectedObject)
{
    InspectorScene scene;
    auto a = scene.add (SpaceObjectType::WaveLooper);
    auto b = scene.add (SpaceObjectType::WaveLooper);
    juce::ColourSelector selector;
    selector.setCurrentColour (juce::Colour (0xff123456), juce::dontSendNotification);

    scene.select ({ a });
    // The callback reads the colour from the selector passed to it, which here stands in for a
    // colour picker sending a change.
    scene.inspector.changeListenerCallback (&selector);
    EXPECT_EQ (a[IDs::colour].toString(), juce::Colour (0xff123456).toString());
    EXPECT_NE (b[IDs::colour].toString(), juce::Colour (0xff123456).toString());

    // A different colour from the first, so the object that was already painted has to be written
    // again to pass.
    selector.setCurrentColour (juce::Colour (0xff654321), juce::dontSendNotification);
    scene.select ({ a, b });
    scene.inspector.changeListenerCallback (&selector);
    for (const auto& node : { a, b })
        EXPECT_EQ (node[IDs::colour].toString(), juce::Colour (0xff654321).toString());
}

TEST (InspectorEdits, TheWheelScrollsThePropertiesAndLeavesSlidersAlone)
{
    InspectorScene scene;
    scene.select ({ scene.add (SpaceObjectType::StepSequencer) });
    auto& in = scene.inspector;
    in.setSize (280, 300); // the sequencer's page is taller than the view
    auto& slider = in.sequencer.tempo.slider;
    const auto before = slider.getValue();

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    const auto now = juce::Time::getCurrentTime();
    // The slider is both the component receiving the event and the one it came from, as if the
    // pointer rested on it. The wheel handler is then called directly, with no real mouse input
    // involved.
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {}, 1.0f, 0, 0, 0, 0, &slider,
                              &slider, now, { 10.0f, 10.0f }, now, 1, false);
    slider.mouseWheelMove (e, wheel);
    EXPECT_EQ (slider.getValue(), before);
    // A negative deltaY scrolls down, so the view has to leave its top position while the slider's
    // value stays put.
    EXPECT_GT (in.viewport.getViewPositionY(), 0);
}

TEST (InspectorEdits, MicrotonalPitchesKeepTwoDecimalsWithinTheOctave)
{
    InspectorScene scene;
    auto seq = scene.add (SpaceObjectType::StepSequencer);
    seq.setProperty (IDs::numSteps, 4, nullptr);
    seq.setProperty (IDs::stepPitches, "1,6,3,0", nullptr);
    scene.select ({ seq });
    auto& in = scene.inspector;
    auto& first = *in.sequencer.stepPitchSliders[0];

    scene.choose (in.sequencer.scale.combo, 1);
    EXPECT_EQ (seq[IDs::scaleName].toString(), "Microtonal");
    EXPECT_EQ (seq[IDs::stepPitches].toString(), "1,6,3,0") << "choosing the scale rewrites nothing";
    EXPECT_EQ (first.getMinimum(), 0.0);
    // The range stops a hundredth short of 12, which would already be the root of the next octave.
    EXPECT_EQ (first.getMaximum(), 11.99);
    EXPECT_EQ (first.getInterval(), 0.01);

    // The rows run in order on the same list and only move its first element. The first drag
    // rewrites the whole list, so the untouched 6, 3 and 0 gain two decimals too; 12.0 and -1.0
    // are held at the ends of the range.
    const struct
    {
        double to;
        const char* stored;
    } drags[] {
        { 3.456, "3.46,6.00,3.00,0.00" }, // a hundredth step, and every element with two decimals
        { 12.0, "11.99,6.00,3.00,0.00" }, // the top of the range
        { -1.0, "0.00,6.00,3.00,0.00" },
    };
    for (const auto& d : drags)
    {
        scene.drag (first, d.to);
        EXPECT_EQ (seq[IDs::stepPitches].toString(), d.stored) << d.to;
    }

    // Back to whole semitones: the sliders round to them.
    scene.drag (first, 4.6);
    scene.choose (in.sequencer.scale.combo, 2);
    EXPECT_EQ (first.getMaximum(), 11.0);
    EXPECT_EQ (first.getInterval(), 1.0);
    EXPECT_EQ (first.getValue(), 5.0);
}

TEST (InspectorEdits, ChoosingARootSnapsThePitchesToTheNamedScale)
{
    const struct
    {
        const char* scale;
        const char* pitches; // after choosing the root D
    } cases[] {
        { "Major", "0,5,2,0" },     // 1 and 6 are not in the scale; a tie goes to the earlier interval
        { "Hirajoshi", "0,7,3,0" }, // 0 2 3 7 8
        { "Chromatic", "1,6,3,0" }, // nothing to snap to
        { "Microtonal", "1,6,3,0" },
        { "", "1,6,3,0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        InspectorScene scene;
        auto seq = scene.add (SpaceObjectType::StepSequencer);
        seq.setProperty (IDs::numSteps, 4, nullptr);
        // The scale and the pitches go straight into the node, not through the scale menu, so the
        // root menu below is what sets off the snapping.
        seq.setProperty (IDs::scaleName, c.scale, nullptr);
        seq.setProperty (IDs::stepPitches, "1,6,3,0", nullptr);
        scene.select ({ seq });

        // The third item is D, stored as 2 semitones above C.
        scene.choose (scene.inspector.sequencer.root.combo, 3);
        EXPECT_EQ ((int) seq[IDs::rootNote], 2);
        EXPECT_EQ (seq[IDs::stepPitches].toString(), c.pitches);
    }
}
