#include "model/AutomationPath.h"
#include "support/MessagePump.h"
#include "ui/inspector/AutomationEditor.h"
#include "ui/inspector/FXChainEditor.h"
#include "ui/inspector/ScaleSelector.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                             now, p, now, 1, false);
}
} // namespace

TEST (SpareEditors, FXChainEditorStacksItsButtons)
{
    FXChainEditor editor;
    editor.setSize (200, 200);
    EXPECT_EQ (editor.getHeading().getBounds(), juce::Rectangle<int> (8, 8, 184, 24));
    EXPECT_EQ (editor.getButton (0).getBounds(), juce::Rectangle<int> (8, 40, 184, 28));
    EXPECT_EQ (editor.getButton (3).getButtonText(), "Distortion");
    EXPECT_EQ (editor.getButton (3).getBounds(), juce::Rectangle<int> (8, 136, 184, 28));

    editor.setSize (200, 100); // the area runs out: the last buttons get no height
    EXPECT_EQ (editor.getButton (3).getHeight(), 0);
}

TEST (SpareEditors, AutomationEditorAddsSelectsAndDrags)
{
    AutomationEditor editor;
    editor.setSize (400, 100);

    // Without a path: 10 s across, nothing happens on a press.
    EXPECT_FLOAT_EQ (editor.timeToX (5.0), 200.0f);
    editor.mouseDown (mouseAt (editor, { 100, 50 }));

    AutomationPath path;
    Keyframe only;
    only.time = 0.0;
    path.addKeyframe (only);
    editor.setAutomationPath (&path);
    EXPECT_FLOAT_EQ (editor.timeToX (5.0), 200.0f) << "an end time of 0 shows 10 s";

    // A press on empty ground adds a keyframe (x and y from the height) without selecting it.
    editor.mouseDown (mouseAt (editor, { 200, 25 }));
    ASSERT_EQ (path.getKeyframes().size(), 2u);
    EXPECT_DOUBLE_EQ (path.getKeyframes()[1].time, 5.0);
    EXPECT_FLOAT_EQ (path.getKeyframes()[1].x, 0.75f);
    EXPECT_FLOAT_EQ (path.getKeyframes()[1].y, 0.75f);
    EXPECT_FLOAT_EQ (path.getKeyframes()[1].z, 0.5f);
    EXPECT_EQ (editor.getSelectedKeyframe(), -1);

    // The last keyframe now sits at the right edge; a press within 8 px selects it.
    editor.mouseDown (mouseAt (editor, { 395, 27 }));
    EXPECT_EQ (editor.getSelectedKeyframe(), 1);

    const struct
    {
        juce::Point<float> to;
        double time;
        float value;
    } drags[] {
        { { 400, -30 }, 5.0, 1.0f }, // at the edge the time stays; above the top gives 1
        { { 480, 200 }, 6.0, 0.0f }, // beyond the edge lengthens the curve; below gives 0
        { { -40, 50 }, -0.6, 0.5f }, // left of the editor: a negative time, re-sorted first
    };
    for (const auto& d : drags)
    {
        editor.mouseDrag (mouseAt (editor, d.to));
        bool found = false;
        for (const auto& k : path.getKeyframes())
            found = found || (std::abs (k.time - d.time) < 1e-5 && std::abs (k.x - d.value) < 1e-6f);
        EXPECT_TRUE (found) << "drag to " << d.to.toString();
    }
    EXPECT_EQ (editor.getSelectedKeyframe(), 1) << "the selection keeps its index";

    // A right press away from the dots clears the selection and adds nothing.
    editor.mouseDown (mouseAt (editor, { 150, 90 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (editor.getSelectedKeyframe(), -1);
    EXPECT_EQ (path.getKeyframes().size(), 2u);

    juce::Image image (juce::Image::ARGB, 400, 100, true);
    {
        juce::Graphics g (image);
        editor.paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff2a2a2a));
}

TEST (SpareEditors, ScaleSelectorReportsItsChoice)
{
    struct Counter : ScaleSelector::Listener
    {
        void scaleChanged() override { ++calls; }
        int calls = 0;
    } counter;

    ScaleSelector selector;
    selector.addListener (&counter);
    EXPECT_EQ (selector.getRootNote(), 60);
    EXPECT_EQ (selector.getSelectedScale().name, ScaleDefinition::getBuiltInScales().front().name);
    pumpMessagesFor (50);
    EXPECT_EQ (counter.calls, 2) << "each box delivers its first change once the loop runs";

    selector.getRootBox().setSelectedId (12, juce::sendNotificationSync);
    EXPECT_EQ (selector.getRootNote(), 71);
    EXPECT_EQ (counter.calls, 3);

    selector.getScaleBox().setSelectedId (0, juce::dontSendNotification);
    const auto chromatic = selector.getSelectedScale();
    EXPECT_EQ (chromatic.name, "Chromatic");
    EXPECT_EQ (chromatic.intervals.size(), 12u);
    selector.removeListener (&counter);

    selector.setSize (200, 68);
    EXPECT_EQ (selector.getRootBox().getBounds(), juce::Rectangle<int> (49, 36, 147, 28));
}
