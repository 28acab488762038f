/*
 * Checks the editor of an LFO node in both directions: what its controls show for a stored node,
 * and what moving them writes back. The fixture's tree refers to the same data as the editor's, so
 * a write can be read from it at once; controls are set with synchronous notifications, which
 * makes this work without a message loop. Several tests also watch the undo history: opening adds
 * nothing to it, and writes join the transaction that is already open. The last test puts the
 * editor in a real call-out on the desktop and clicks it through its window.
 */
#include "DesktopComponents.h"

#include "model/IDs.h"
#include "support/TestImages.h"
#include "ui/inspector/LFOEditorCallout.h"
#include "ui/inspector/ModulationMenu.h"

#include <gtest/gtest.h>

namespace
{
/** An LFO as the inspector adds one: rate 1, depth 0.5, sine, phase 0, no offset, no slew. */
juce::ValueTree inspectorLfo()
{
    // Written without an undo manager, so the history starts empty. Offset and slew are left out,
    // not set to 0, so the editor has to supply their defaults, and undoing a first write to them
    // removes the property again.
    juce::ValueTree lfo (IDs::lfo);
    lfo.setProperty (IDs::lfoTarget, "gain", nullptr);
    lfo.setProperty (IDs::lfoRate, 1.0, nullptr);
    lfo.setProperty (IDs::lfoDepth, 0.5, nullptr);
    lfo.setProperty (IDs::lfoShape, 0, nullptr);
    lfo.setProperty (IDs::lfoPhase, 0.0, nullptr);
    return lfo;
}

// Goes through the slider's own formatting, so the unit and the number of decimals are checked
// too.
juce::String shownText (juce::Slider& slider) { return slider.getTextFromValue (slider.getValue()); }

// object and lfo are handles to shared nodes: once appended, lfo is the child of object, and a
// change made through one is seen through the other. Appending it without the undo manager keeps
// the setup out of the history.
struct LFOEditorFixture : ::testing::Test
{
    juce::UndoManager undo { 30000, 30 };
    juce::ValueTree object { IDs::spaceObject };
    juce::ValueTree lfo = inspectorLfo();

    LFOEditorFixture() { object.appendChild (lfo, nullptr); }
};
} // namespace

TEST_F (LFOEditorFixture, OpensWithTheNodesValues)
{
    LFOEditorCallout editor (lfo, &undo);

    EXPECT_EQ (editor.getShapeBox().getText(), "Sine");
    EXPECT_EQ (shownText (editor.getRateSlider()), "1.00 Hz");
    EXPECT_EQ (shownText (editor.getDepthSlider()), "0.50");
    EXPECT_EQ (shownText (editor.getPhaseSlider()), "0.00");
    EXPECT_EQ (shownText (editor.getOffsetSlider()), "0.00");
    EXPECT_FALSE (editor.getSlewSlider().isVisible());
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 250, 240)) << "with room for the slew row";
    EXPECT_FALSE (undo.canUndo()) << "opening writes nothing";

    // Rows of 28 with gaps of 6 inside a margin of 10; label 75 wide, control the rest.
    EXPECT_EQ (editor.getShapeBox().getBounds(), juce::Rectangle<int> (85, 10, 155, 28));
    // The fifth row: 10 + 4 x (28 + 6) = 146. The control starts at 10 + 75 = 85 and is 250 - 2 x
    // 10 - 75 = 155 wide.
    EXPECT_EQ (editor.getOffsetSlider().getBounds(), juce::Rectangle<int> (85, 146, 155, 28));
}

// The first case stores a rate of 50, which the slider caps and shows as 20.00 Hz while the node
// keeps 50. The editor must not take that capping for an edit by the user, or just opening it
// would change the document.
TEST_F (LFOEditorFixture, StoredValuesAreLimitedOnDisplayButNotRewritten)
{
    struct Case
    {
        juce::Identifier key;
        // A void value means that the property is not set at all; key is then unused.
        juce::var stored;
        int shape;
        const char* rateText;
        bool slewVisible;
        double slew;
    };
    const Case cases[] = {
        { IDs::lfoRate, 50.0, 0, "20.00 Hz", false, 0.0 },      // beyond the range
        { IDs::lfoSlew, juce::var(), 4, "1.00 Hz", true, 0.0 }, // S&H without a slew: slider at 0
        { IDs::lfoSlew, 0.25, 4, "1.00 Hz", true, 0.25 },
    };

    for (const auto& c : cases)
    {
        auto node = inspectorLfo();
        node.setProperty (IDs::lfoShape, c.shape, nullptr);
        if (! c.stored.isVoid())
            node.setProperty (c.key, c.stored, nullptr);
        // A deep copy: a plain assignment would refer to the same node, and the comparison would
        // hold whatever was written.
        const auto before = node.createCopy();

        LFOEditorCallout editor (node, &undo);
        EXPECT_EQ (shownText (editor.getRateSlider()), c.rateText);
        EXPECT_EQ (editor.getSlewSlider().isVisible(), c.slewVisible);
        EXPECT_NEAR (editor.getSlewSlider().getValue(), c.slew, 1.0e-9);
        EXPECT_TRUE (node.isEquivalentTo (before)) << "nothing written back until the user moves a control";
    }
}

// Box ids are one above the stored shape, since JUCE uses id 0 for no selection: id 5 writes 4 and
// id 4 writes 3.
TEST_F (LFOEditorFixture, ShapeChoicesWriteAndShowTheSlewRowInPlace)
{
    // Stored before the editor opens, to see that neither showing nor hiding the row touches it.
    lfo.setProperty (IDs::lfoSlew, 0.2, nullptr);
    LFOEditorCallout editor (lfo, &undo);

    editor.getShapeBox().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (lfo[IDs::lfoShape], juce::var (4));
    EXPECT_TRUE (editor.getSlewSlider().isVisible());
    EXPECT_EQ (editor.getHeight(), 240);
    // The sixth row: 10 + 5 x 34 = 180. It ends at 208, inside the fixed height of 240.
    EXPECT_EQ (editor.getSlewSlider().getBounds(), juce::Rectangle<int> (85, 180, 155, 28));
    EXPECT_EQ (editor.getOffsetSlider().getBounds(), juce::Rectangle<int> (85, 146, 155, 28)) << "the rows above stay";

    editor.getShapeBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (lfo[IDs::lfoShape], juce::var (3));
    EXPECT_FALSE (editor.getSlewSlider().isVisible());
    EXPECT_EQ (editor.getHeight(), 240) << "the size never changes";
    EXPECT_EQ ((double) lfo[IDs::lfoSlew], 0.2) << "the slew stays stored";
}

// The editor's writes must not begin a transaction of their own; if they did, one undo would take
// back just the latest part and leave the rest.
TEST_F (LFOEditorFixture, SliderWritesAreSinglePrecisionAndJoinTheOpenTransaction)
{
    // The opener's own edit begins the transaction the editor's writes join.
    undo.beginNewTransaction ("Add LFO");
    object.setProperty (IDs::name, "edited", &undo);

    LFOEditorCallout editor (lfo, &undo);

    struct Case
    {
        juce::Slider& slider;
        juce::Identifier key;
        double value;
    };
    // The slew is set although its row is hidden for a sine: visibility does not stop a write.
    const Case cases[] = {
        { editor.getDepthSlider(), IDs::lfoDepth, 0.3 },
        { editor.getPhaseSlider(), IDs::lfoPhase, 0.75 },
        { editor.getOffsetSlider(), IDs::lfoOffset, -0.4 },
        { editor.getRateSlider(), IDs::lfoRate, 5.0 },
        { editor.getSlewSlider(), IDs::lfoSlew, 0.5 },
    };

    for (const auto& c : cases)
    {
        c.slider.setValue (c.value, juce::sendNotificationSync);
        // Near, not equal, as the slider may round to its own steps. The stored value is then
        // compared with what the slider ended up with, narrowed to a float.
        EXPECT_NEAR (c.slider.getValue(), c.value, 0.001) << c.key.toString();
        EXPECT_EQ ((double) lfo[c.key], (double) (float) c.slider.getValue()) << c.key.toString();
    }
    // 0.3 as the nearest float, widened back to double.
    EXPECT_EQ ((double) lfo[IDs::lfoDepth], 0.30000001192092896);

    ASSERT_TRUE (undo.undo());
    // Offset and slew did not exist before, so they have to be gone, not 0, for the trees to be
    // equivalent.
    EXPECT_TRUE (lfo.isEquivalentTo (inspectorLfo())) << "one undo reverts the editor's writes";
    EXPECT_FALSE (object.hasProperty (IDs::name)) << "together with the transaction they joined";
    // Nothing is left, so the name and the five slider writes were a single transaction.
    EXPECT_FALSE (undo.canUndo());
}

// A default-constructed tree has no node behind it. The slew row must then follow the box itself,
// as there is no stored shape to read.
TEST (LFOEditorCallout, AnInvalidNodeWritesNothing)
{
    juce::UndoManager undo;
    LFOEditorCallout editor ({}, &undo);
    editor.getShapeBox().setSelectedId (5, juce::sendNotificationSync);
    editor.getDepthSlider().setValue (0.7, juce::sendNotificationSync);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_TRUE (editor.getSlewSlider().isVisible()) << "the slew row still follows the shape";
}

// A ValueTree is reference-counted, so the editor's handle keeps the node alive without its
// parent. 0.25 fits a float exactly, so it can be compared without a tolerance.
TEST_F (LFOEditorFixture, KeepsEditingANodeRemovedFromTheDocument)
{
    LFOEditorCallout editor (lfo, &undo);
    object.removeChild (lfo, nullptr);
    editor.getDepthSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ ((double) lfo[IDs::lfoDepth], 0.25);
}

// On the display: the editor in a real call-out, opened as the inspector opens it, beside a
// slider in the inspector's column at the right of a window in the middle of the screen.
using GuiLFOEditor = LFOEditorFixture;

// If the call-out moved or shrank with its content, a click could miss the control the user aimed
// at or land outside and close it. Targets are therefore measured before a change of shape and
// clicked after it.
TEST_F (GuiLFOEditor, TheCallOutStaysPutWhenTheSlewRowComesAndGoes)
{
    juce::Component slider;
    slider.setBounds (1400, 420, 180, 20);
    slider.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    slider.setVisible (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return slider.isShowing(); }, 2000));
    // Whatever fails, the call-out goes before the node it edits.
    const juce::ScopeGuard closeCallOut { [] { desktoptest::dismissCallOuts(); } };

    // Ownership of the editor goes to the call-out, so it is looked up on the desktop afterwards.
    // The pointer is borrowed and holds just as long as the call-out is open.
    ModulationMenu::launchCallOut (std::make_unique<LFOEditorCallout> (lfo, &undo), slider);
    auto* editor = desktoptest::findOnDesktop<LFOEditorCallout>();
    ASSERT_NE (editor, nullptr);
    auto* box = editor->findParentComponentOfClass<juce::CallOutBox>();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return box->isShowing(); }, 2000));

    // A press and release where the user aimed, on the call-out's window when it lies there.
    const auto clickAt = [&] (juce::Point<int> aimedAt) {
        // The rectangle alone is not enough: hitTest refuses the parts of it that lie outside the
        // drawn outline.
        const auto isInside = box->getScreenBounds().contains (aimedAt)
                              && box->hitTest (aimedAt.x - box->getScreenX(), aimedAt.y - box->getScreenY());
        // The first event has the left button down and the second has none, which makes a press
        // and a release. The window expects positions relative to itself, so the box's screen
        // position is taken off.
        if (isInside)
            for (const int mods : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
                box->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                                  (aimedAt - box->getScreenPosition()).toFloat(), juce::ModifierKeys (mods),
                                                  juce::MouseInputSource::defaultPressure,
                                                  juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        // Gives a dismissal set off by the click time to happen, so that the checks after it would
        // notice.
        pumpMessagesFor (50);
        return isInside;
    };
    // On a slider's track, left of its text box.
    const auto trackPoint = [] (juce::Slider& s) { return s.getScreenPosition() + juce::Point<int> (30, s.getHeight() / 2); };

    const auto opened = box->getScreenBounds();
    // Taken before the shape changes, as a point on the screen, so it does not follow the slider
    // if the layout moves.
    const auto phaseAimedAt = trackPoint (editor->getPhaseSlider());
    testimages::saveScreenshot (box->createComponentSnapshot (box->getLocalBounds()), "lfo-editor-sine.png");

    // "S&H" adds the slew row; the phase is clicked where it was seen before.
    editor->getShapeBox().setSelectedId (5, juce::sendNotificationSync);
    pumpMessagesFor (50);
    ASSERT_TRUE (editor->getSlewSlider().isShowing());
    EXPECT_EQ (box->getScreenPosition(), opened.getPosition()) << box->getScreenBounds().toString() << " was " << opened.toString();
    EXPECT_GE (box->getScreenBounds().getBottom(), opened.getBottom()) << "it may grow downwards only";
    testimages::saveScreenshot (box->createComponentSnapshot (box->getLocalBounds()), "lfo-editor-sample-and-hold.png");

    EXPECT_TRUE (clickAt (phaseAimedAt)) << phaseAimedAt.toString() << " outside " << box->getScreenBounds().toString();
    // The phase starts at 0 and the click lies 30 px in from the slider's left edge, so a hit
    // leaves a value above 0.
    EXPECT_GT ((double) lfo[IDs::lfoPhase], 0.0) << "the click reached the phase slider";
    ASSERT_EQ (desktoptest::findOnDesktop<LFOEditorCallout>(), editor) << "and left the editor open";

    // Back to "Sine": the slew row goes, and a click aimed at it still lands in the call-out.
    const auto slewAimedAt = trackPoint (editor->getSlewSlider());
    // Id 1 stores shape 0. The aimed point then has no slew slider under it, but the editor keeps
    // its height, so the point is still inside the box and must not count as a click outside.
    editor->getShapeBox().setSelectedId (1, juce::sendNotificationSync);
    pumpMessagesFor (50);
    EXPECT_EQ (box->getScreenPosition(), opened.getPosition()) << box->getScreenBounds().toString() << " was " << opened.toString();
    EXPECT_TRUE (clickAt (slewAimedAt)) << slewAimedAt.toString() << " outside " << box->getScreenBounds().toString();
    EXPECT_EQ (desktoptest::findOnDesktop<LFOEditorCallout>(), editor) << "the editor stays open";
}
