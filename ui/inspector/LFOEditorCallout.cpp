/*
 * Edits one LFO node of a value tree through a shape menu and a column of sliders. The constructor
 * sets up the controls and then loads the node through updateFromState(); user changes go the
 * other way, from each control's handler into the node with the undo manager. The updating flag
 * keeps the two directions apart, and both loading and a new shape end in showSlewRowForShape(),
 * which fits the layout to the shape.
 */
#include "ui/inspector/LFOEditorCallout.h"

#include "model/IDs.h"
#include "model/LFORanges.h"
#include "model/UndoStep.h"

LFOEditorCallout::LFOEditorCallout (juce::ValueTree lfoNode, juce::UndoManager* undoManager)
    : lfo (std::move (lfoNode)), undo (undoManager)
{
    // Calls resized() at once, while the slew slider is still hidden, so the other five rows have
    // their places even when no valid node follows.
    setSize (width, height);

    shapeBox.addItem ("Sine", 1);
    shapeBox.addItem ("Triangle", 2);
    shapeBox.addItem ("Saw", 3);
    shapeBox.addItem ("Square", 4);
    shapeBox.addItem ("S&H", sampleAndHoldItem);
    shapeBox.onChange = [this] { shapeChanged(); };
    shapeLabel.setText ("Shape:", juce::dontSendNotification);

    setUpSlider (rateSlider, rateLabel, "Rate (Hz):", IDs::lfoRate, 55);
    rateSlider.setRange (lforanges::kRate.min, lforanges::kRate.max, 0.001);
    // Puts 1 Hz at the middle of the track. The skew is worked out from the current range, so
    // setRange() has to come first.
    rateSlider.setSkewFactorFromMidPoint (1.0);
    rateSlider.setTextValueSuffix (" Hz");
    rateSlider.setNumDecimalPlacesToDisplay (2);

    setUpSlider (depthSlider, depthLabel, "Depth:", IDs::lfoDepth, 50);
    depthSlider.setRange (lforanges::kDepth.min, lforanges::kDepth.max, 0.01);

    setUpSlider (phaseSlider, phaseLabel, "Phase:", IDs::lfoPhase, 50);
    phaseSlider.setRange (lforanges::kPhase.min, lforanges::kPhase.max, 0.01);

    setUpSlider (offsetSlider, offsetLabel, "Offset:", IDs::lfoOffset, 50);
    offsetSlider.setRange (lforanges::kOffset.min, lforanges::kOffset.max, 0.01);

    setUpSlider (slewSlider, slewLabel, "Slew:", IDs::lfoSlew, 50);
    slewSlider.setRange (lforanges::kSlew.min, lforanges::kSlew.max, 0.001);
    slewSlider.setSkewFactorFromMidPoint (0.1);
    slewSlider.setTextValueSuffix (" s");
    slewSlider.setNumDecimalPlacesToDisplay (3);

    for (auto* c : std::initializer_list<juce::Component*> { &shapeLabel, &shapeBox, &rateLabel, &rateSlider,
                                                             &depthLabel, &depthSlider, &phaseLabel, &phaseSlider,
                                                             &offsetLabel, &offsetSlider })
        addAndMakeVisible (c);

    // Added without being made visible, since the row depends on the shape.
    addChildComponent (slewLabel);
    addChildComponent (slewSlider);

    if (lfo.isValid())
        updateFromState();
}

// Gives a slider its look and a handler that writes to the property named by key. The handler may
// hold the slider by reference because the slider itself owns it, but key is captured by copy
// since it must outlast this call.
void LFOEditorCallout::setUpSlider (juce::Slider& slider, juce::Label& label, const juce::String& labelText,
                                    const juce::Identifier& key, int textBoxWidth)
{
    label.setText (labelText, juce::dontSendNotification);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, textBoxWidth, 20);

    // Stored in single precision, as the engine reads it.
    slider.onValueChange = [this, &slider, key] {
        if (! updating && lfo.isValid())
        {
            UndoStep::nameIfFirst (undo, "Edit LFO");
            lfo.setProperty (key, (double) (float) slider.getValue(), undo);
        }
    };
}

void LFOEditorCallout::updateFromState()
{
    if (! lfo.isValid())
        return;

    // While this is set the handlers write nothing, so a value the slider limits or snaps to its
    // step is not stored back by merely opening the editor. The old value returns on every way
    // out.
    const juce::ScopedValueSetter<bool> guard (updating, true);

    // Shapes are stored from 0 but item ids start at 1, as a combo box uses 0 for no selection: a
    // stored 3 selects id 4, "Square". A node without the property shows "Sine".
    shapeBox.setSelectedId ((int) lfo.getProperty (IDs::lfoShape, 0) + 1, juce::dontSendNotification);
    rateSlider.setValue (lfo.getProperty (IDs::lfoRate, 0.0), juce::dontSendNotification);
    depthSlider.setValue (lfo.getProperty (IDs::lfoDepth, 0.0), juce::dontSendNotification);
    phaseSlider.setValue (lfo.getProperty (IDs::lfoPhase, 0.0), juce::dontSendNotification);
    offsetSlider.setValue (lfo.getProperty (IDs::lfoOffset, 0.0), juce::dontSendNotification);
    slewSlider.setValue (lfo.getProperty (IDs::lfoSlew, 0.0), juce::dontSendNotification);

    showSlewRowForShape();
}

void LFOEditorCallout::shapeChanged()
{
    if (! updating && lfo.isValid())
    {
        UndoStep::nameIfFirst (undo, "Edit LFO");
        // The reverse of the loading step: id 2, "Triangle", is stored as 1.
        lfo.setProperty (IDs::lfoShape, shapeBox.getSelectedId() - 1, undo);
    }

    showSlewRowForShape();
}

void LFOEditorCallout::showSlewRowForShape()
{
    // The slew only means something for sample-and-hold; its value stays stored either way.
    const auto slew = shapeBox.getSelectedId() == sampleAndHoldItem;
    slewLabel.setVisible (slew);
    slewSlider.setVisible (slew);
    // Changing a child's visibility does not lay out its parent, so the row would otherwise appear
    // without bounds.
    resized();
}

void LFOEditorCallout::resized()
{
    auto area = getLocalBounds().reduced (10);

    // Each call uses up 34 px of the area, 28 for the row and 6 for the gap, so the order of the
    // calls is the order on screen.
    const auto row = [&area] (juce::Label& label, juce::Component& control) {
        auto line = area.removeFromTop (28);
        area.removeFromTop (6);
        label.setBounds (line.removeFromLeft (75));
        control.setBounds (line);
    };

    row (shapeLabel, shapeBox);
    row (rateLabel, rateSlider);
    row (depthLabel, depthSlider);
    row (phaseLabel, phaseSlider);
    row (offsetLabel, offsetSlider);

    // Being last, the slew row can come and go without moving the others; it starts at 10 + 5 * 34
    // = 180 px.
    if (slewSlider.isVisible())
        row (slewLabel, slewSlider);
}
