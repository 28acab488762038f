#include "model/IDs.h"
#include "ui/inspector/LFOEditorCallout.h"

#include <gtest/gtest.h>

namespace
{
/** An LFO as the inspector adds one: rate 1, depth 0.5, sine, phase 0, no offset, no slew. */
juce::ValueTree inspectorLfo()
{
    juce::ValueTree lfo (IDs::lfo);
    lfo.setProperty (IDs::lfoTarget, "gain", nullptr);
    lfo.setProperty (IDs::lfoRate, 1.0, nullptr);
    lfo.setProperty (IDs::lfoDepth, 0.5, nullptr);
    lfo.setProperty (IDs::lfoShape, 0, nullptr);
    lfo.setProperty (IDs::lfoPhase, 0.0, nullptr);
    return lfo;
}

juce::String shownText (juce::Slider& slider) { return slider.getTextFromValue (slider.getValue()); }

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
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 250, 240));
    EXPECT_FALSE (undo.canUndo()) << "opening writes nothing";

    // Rows of 28 with gaps of 6 inside a margin of 10; label 75 wide, control the rest.
    EXPECT_EQ (editor.getShapeBox().getBounds(), juce::Rectangle<int> (85, 10, 155, 28));
    EXPECT_EQ (editor.getOffsetSlider().getBounds(), juce::Rectangle<int> (85, 146, 155, 28));
}

TEST_F (LFOEditorFixture, StoredValuesAreLimitedOnDisplayButNotRewritten)
{
    struct Case
    {
        juce::Identifier key;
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
        const auto before = node.createCopy();

        LFOEditorCallout editor (node, &undo);
        EXPECT_EQ (shownText (editor.getRateSlider()), c.rateText);
        EXPECT_EQ (editor.getSlewSlider().isVisible(), c.slewVisible);
        EXPECT_EQ (editor.getHeight(), c.slewVisible ? 274 : 240);
        EXPECT_NEAR (editor.getSlewSlider().getValue(), c.slew, 1.0e-9);
        EXPECT_TRUE (node.isEquivalentTo (before)) << "nothing written back until the user moves a control";
    }
}

TEST_F (LFOEditorFixture, ShapeChoicesWriteAndResize)
{
    lfo.setProperty (IDs::lfoSlew, 0.2, nullptr);
    LFOEditorCallout editor (lfo, &undo);

    editor.getShapeBox().setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (lfo[IDs::lfoShape], juce::var (4));
    EXPECT_TRUE (editor.getSlewSlider().isVisible());
    EXPECT_EQ (editor.getHeight(), 274);
    EXPECT_EQ (editor.getSlewSlider().getBounds(), juce::Rectangle<int> (85, 180, 155, 28));

    editor.getShapeBox().setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (lfo[IDs::lfoShape], juce::var (3));
    EXPECT_FALSE (editor.getSlewSlider().isVisible());
    EXPECT_EQ (editor.getHeight(), 240);
    EXPECT_EQ ((double) lfo[IDs::lfoSlew], 0.2) << "the slew stays stored";
}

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
        EXPECT_NEAR (c.slider.getValue(), c.value, 0.001) << c.key.toString();
        EXPECT_EQ ((double) lfo[c.key], (double) (float) c.slider.getValue()) << c.key.toString();
    }
    EXPECT_EQ ((double) lfo[IDs::lfoDepth], 0.30000001192092896);

    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (lfo.isEquivalentTo (inspectorLfo())) << "one undo reverts the editor's writes";
    EXPECT_FALSE (object.hasProperty (IDs::name)) << "together with the transaction they joined";
    EXPECT_FALSE (undo.canUndo());
}

TEST (LFOEditorCallout, AnInvalidNodeWritesNothing)
{
    juce::UndoManager undo;
    LFOEditorCallout editor ({}, &undo);
    editor.getShapeBox().setSelectedId (5, juce::sendNotificationSync);
    editor.getDepthSlider().setValue (0.7, juce::sendNotificationSync);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (editor.getHeight(), 274) << "the slew row still follows the shape";
}

TEST_F (LFOEditorFixture, KeepsEditingANodeRemovedFromTheDocument)
{
    LFOEditorCallout editor (lfo, &undo);
    object.removeChild (lfo, nullptr);
    editor.getDepthSlider().setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ ((double) lfo[IDs::lfoDepth], 0.25);
}
