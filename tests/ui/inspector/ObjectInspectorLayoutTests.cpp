/*
 * These tests pin down where the inspector puts its sections, rows and frame, in pixels, and which
 * controls are visible. The main one turns the whole stack into a single line of text and compares
 * it with a table of kinds, folding states and output modes. The others check row geometry,
 * folding by a header press, the canvas options after a deselection and a panel too small for its
 * viewport. The numbers depend on each other: a change to a row height or gap moves the sections
 * below it and so alters many expected strings.
 */
#include "InspectorScene.h"

#include <gtest/gtest.h>

using namespace inspectortest;

namespace
{
/** The visible headers with their tops, then "Delete Object"'s top and the content height. */
std::string layoutOf (ObjectInspector& inspector)
{
    // Hidden sections are left out, so one string checks both which sections are present and where
    // they are. Tops are relative to each header's parent, not to the window.
    juce::String text;
    for (auto* section : inspector.getSections())
        if (section->header.isVisible())
            text << section->header.title << "@" << section->header.getY() << " ";
    if (inspector.deleteObjectButton.isVisible())
        text << "delete@" << inspector.deleteObjectButton.getY() << " ";
    text << "h=" << inspector.propertiesContent.getHeight();
    return text.toStdString();
}

// Calls the header's own mouse handler with a made-up single click, no modifiers and no drag, so
// that folding takes the path of a real press instead of setting the flag.
void pressHeader (CollapsibleSectionHeader& header)
{
    header.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0, 0, 0, 0, &header,
                                        &header, juce::Time(), {}, juce::Time(), 1, false));
}

int visibleSteps (ObjectInspector& inspector)
{
    // A step has a button and a pitch slider, so both are counted and the sum is halved: 8 visible
    // steps give 16 controls and a result of 8.
    int n = 0;
    for (int j = 0; j < SequencerSection::maxSteps; ++j)
        n += (inspector.sequencer.stepButtons[j]->isVisible() ? 1 : 0) + (inspector.sequencer.stepPitchSliders[j]->isVisible() ? 1 : 0);
    return n / 2;
}
} // namespace

TEST (InspectorLayout, SectionsStackByKindFoldingAndOutputMode)
{
    struct Case
    {
        const char* name;
        std::function<void (InspectorScene&)> setUp;
        std::string expected;
    };
    // Returns a set-up function for the plain rows. The type is captured by value because the
    // returned lambda is called long after this one has ended.
    auto single = [] (SpaceObjectType type) { return [type] (InspectorScene& s) { s.select ({ s.add (type) }); }; };

    // An open section of n rows takes 22 + 30n + 6 px: POSITION with 3 rows takes 118 (42 to 160),
    // LEVEL with 2 takes 88 (160 to 248). A folded one takes 28. "Delete Object" starts 34 px
    // below the last header when that section is folded, and the content ends 28 px below the
    // button's top.
    const Case cases[] = {
        { "wave looper", single (SpaceObjectType::WaveLooper),
          "POSITION@42 LEVEL@160 SOUND@248 PATH@456 SPATIAL@484 VISUALIZATION@512 MIDI OUTPUT@540 delete@574 h=602" },
        { "wave looper, binaural",
          [] (InspectorScene& s) {
              // 3D AUDIO comes in folded above MIDI OUTPUT and moves everything from there on down
              // by 28 px. The path row further down uses the same mode and gets no such section.
              s.composition.setOutputMode (1);
              s.select ({ s.add (SpaceObjectType::WaveLooper) });
          },
          "POSITION@42 LEVEL@160 SOUND@248 PATH@456 SPATIAL@484 VISUALIZATION@512 3D AUDIO@540 MIDI OUTPUT@568 delete@602 h=630" },
        { "step sequencer, 8 steps", single (SpaceObjectType::StepSequencer),
          "POSITION@42 LEVEL@160 SEQUENCER@248 PATH@812 SPATIAL@840 VISUALIZATION@868 MIDI OUTPUT@896 delete@930 h=958" },
        { "step sequencer, 9 steps: a second grid row moves the rest 88 down",
          [] (InspectorScene& s) {
              auto node = s.add (SpaceObjectType::StepSequencer);
              node.setProperty (IDs::numSteps, 9, nullptr);
              s.select ({ node });
          },
          "POSITION@42 LEVEL@160 SEQUENCER@248 PATH@900 SPATIAL@928 VISUALIZATION@956 MIDI OUTPUT@984 delete@1018 h=1046" },
        { "grain cloud", single (SpaceObjectType::GrainCloud),
          "POSITION@42 LEVEL@160 GRAIN CLOUD@248 PATH@584 SPATIAL@612 VISUALIZATION@640 MIDI OUTPUT@668 delete@702 h=730" },
        { "path without a selected point, binaural",
          [] (InspectorScene& s) {
              s.composition.setOutputMode (1);
              s.select ({ s.add (SpaceObjectType::Path) });
          },
          "PATH POINTS@42 VISUALIZATION@130 delete@164 h=192" },
        { "path with point 0 selected",
          [] (InspectorScene& s) {
              auto node = s.add (SpaceObjectType::Path);
              // The point is written to the node before the selection is made. Compared with the
              // row above, the position section appears and pushes PATH POINTS from 42 to 160.
              SpaceObject (node).addPathPoint (0.25f, 0.5f, 0.75f, nullptr);
              s.selection.select (node[IDs::uuid].toString());
              s.selection.selectPoint (0);
              s.flush();
          },
          "POINT 1 POSITION@42 PATH POINTS@160 VISUALIZATION@248 delete@282 h=310" },
        { "two objects, binaural",
          [] (InspectorScene& s) {
              s.composition.setOutputMode (1);
              // Sections that belong to one kind, SOUND and GRAIN CLOUD, are absent for a mixed
              // selection, and so is PATH.
              s.select ({ s.add (SpaceObjectType::WaveLooper), s.add (SpaceObjectType::GrainCloud) });
          },
          "POSITION@42 LEVEL@160 SPATIAL@248 VISUALIZATION@276 3D AUDIO@304 MIDI OUTPUT@332 delete@366 h=394" },
        { "SOUND collapsed, SPATIAL expanded",
          [] (InspectorScene& s) {
              s.select ({ s.add (SpaceObjectType::WaveLooper) });
              s.inspector.sound.header.collapsed = true;
              s.inspector.spatial.header.collapsed = false;
              // The flags are set directly, not by a press, so the layout is asked for here. SOUND
              // shrinks to 28 px (248 to 276) and SPATIAL grows to four rows, 148 px (304 to 452).
              s.inspector.resized();
          },
          "POSITION@42 LEVEL@160 SOUND@248 PATH@276 SPATIAL@304 VISUALIZATION@452 MIDI OUTPUT@480 delete@514 h=542" },
        { "nothing selected", [] (InspectorScene&) {}, "h=166" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        InspectorScene scene;
        c.setUp (scene);
        EXPECT_EQ (layoutOf (scene.inspector), c.expected);
    }
}

TEST (InspectorLayout, RowsSplitTheContentWidth)
{
    InspectorScene scene;
    scene.select ({ scene.add (SpaceObjectType::WaveLooper) });
    auto& in = scene.inspector;
    // The widths below are derived from this 250: a 70 px caption leaves 180 for the slider, and
    // two toggles get 125 each. If it fails, the other numbers mean nothing, hence the ASSERT.
    ASSERT_EQ (in.propertiesContent.getWidth(), 250);

    EXPECT_EQ (in.position.x.caption.getBounds(), juce::Rectangle<int> (0, 64, 70, 28));
    EXPECT_EQ (in.position.x.slider.getBounds(), juce::Rectangle<int> (70, 64, 180, 28));
    EXPECT_EQ (in.position.z.slider.getY(), 124);
    EXPECT_EQ (in.level.mute.getBounds(), juce::Rectangle<int> (0, 212, 125, 28));
    EXPECT_EQ (in.level.solo.getBounds(), juce::Rectangle<int> (125, 212, 125, 28));
    EXPECT_EQ (in.sound.chooseFile.getY(), 270);

    // Both sections start folded, so they are opened and laid out before their rows are measured.
    in.visualization.header.collapsed = false;
    in.path.header.collapsed = false;
    in.resized();
    // The top is zeroed because it depends on the sections above; only the column, width and
    // height matter here.
    EXPECT_EQ (in.visualization.colourButton.getBounds().withY (0), juce::Rectangle<int> (70, 0, 60, 28));
    // The follow row: menu, then 64 px at the right for the loop, start and stop buttons.
    const auto followY = in.path.follow.combo.getY();
    // The menu ends at 178 and 8 px of gap follow. The buttons then fill 186 to 250, three of 20
    // px with 2 px between them.
    EXPECT_EQ (in.path.follow.combo.getBounds(), juce::Rectangle<int> (70, followY, 108, 28));
    EXPECT_EQ (in.path.loopPath.getBounds(), juce::Rectangle<int> (186, followY, 20, 28));
    EXPECT_EQ (in.path.startPath.getBounds(), juce::Rectangle<int> (208, followY, 20, 28));
    EXPECT_EQ (in.path.stopPath.getBounds(), juce::Rectangle<int> (230, followY, 20, 28));

    // The frame: selector, tabs split in halves, viewport below.
    EXPECT_EQ (in.objectSelector.getBounds(), juce::Rectangle<int> (8, 8, 264, 28));
    EXPECT_EQ (in.propertiesTabButton.getBounds(), juce::Rectangle<int> (8, 42, 132, 28));
    EXPECT_EQ (in.effectsTabButton.getBounds(), juce::Rectangle<int> (140, 42, 132, 28));
    // The tabs end at 70 and the viewport starts 8 px lower, with the same left edge and width as
    // the selector.
    EXPECT_EQ (in.viewport.getBounds(), juce::Rectangle<int> (8, 78, 264, 814));
}

TEST (InspectorLayout, FoldingHidesControlsAndTheStepGridFollowsTheStepCount)
{
    InspectorScene scene;
    scene.select ({ scene.add (SpaceObjectType::StepSequencer) });
    auto& in = scene.inspector;
    EXPECT_EQ (visibleSteps (in), 8);
    EXPECT_FALSE (in.spatial.pan.slider.isVisible()); // SPATIAL starts collapsed

    // A press on the header folds it through its own callback.
    pressHeader (in.sequencer.header);
    EXPECT_EQ (visibleSteps (in), 0);
    EXPECT_FALSE (in.sequencer.tempo.slider.isVisible());
    EXPECT_EQ (in.path.header.getY(), 276); // SEQUENCER now takes its 28 px header only
    // The second press has to bring back what the first one hid, the eight steps as well as the
    // ordinary rows.
    pressHeader (in.sequencer.header);
    EXPECT_EQ (visibleSteps (in), 8);
    EXPECT_TRUE (in.sequencer.tempo.slider.isVisible());
}

TEST (InspectorLayout, DeselectingAPathLeavesOnlyTheCanvasOptions)
{
    InspectorScene scene;
    scene.select ({ scene.add (SpaceObjectType::Path) });
    scene.selection.deselectAll();
    scene.flush();

    auto& in = scene.inspector;
    // Walks through all the children of the content instead of a list of known controls, so a
    // control added later that stays visible without a selection fails here too.
    for (auto* child : in.propertiesContent.getChildren())
    {
        const auto isCanvasOption = child == &in.canvasOptions.chooseImage || child == &in.canvasOptions.imageLabel
                                    || child == &in.canvasOptions.opacityCaption || child == &in.canvasOptions.opacity
                                    || child == &in.canvasOptions.fitMode.caption || child == &in.canvasOptions.fitMode.combo
                                    || child == &in.canvasOptions.clearImage;
        // Children may have no name, so the message adds the C++ type to help find the one that
        // failed.
        EXPECT_EQ (child->isVisible(), isCanvasOption) << child->getName() << " " << typeid (*child).name();
    }
    // Its bottom edge, 138 + 28 = 166, is the content height expected for "nothing selected" in
    // the table above.
    EXPECT_EQ (in.canvasOptions.clearImage.getBounds(), juce::Rectangle<int> (0, 138, 250, 28));
}

TEST (InspectorLayout, ANarrowPanelLeavesTheViewportNoWidth)
{
    InspectorScene scene;
    scene.select ({ scene.add (SpaceObjectType::StepSequencer) });
    // Margins of 8 px on both sides need 16 of the 12 px available. The remainder would be -4, and
    // the viewport must end up with a width of 0.
    scene.inspector.setSize (12, 10);
    EXPECT_EQ (scene.inspector.viewport.getWidth(), 0);
}
