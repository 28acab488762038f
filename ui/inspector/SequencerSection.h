#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/StepButton.h"

/** "SEQUENCER": the step sequencer's sample, tempo, scale, step grid and envelope. */
class SequencerSection : public InspectorSection
{
public:
    static constexpr int maxSteps = 16;

    SequencerSection();

    /** The "Steps:" value as a step count. */
    int getNumVisibleSteps() const;

    /** Shows the first n steps of the grid and hides the rest (all of them when not shown). */
    void showSteps (bool shown);

    void addTo (juce::Component& content, juce::Slider::Listener&, juce::Button::Listener&) override;

    juce::TextButton chooseSample { "Choose Sample..." };
    juce::Label sampleLabel;
    SliderRow tempo;
    SliderRow steps;
    ComboRow scale { "Scale:" };
    ComboRow root { IDs::rootNote, ComboRow::Items::counting, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } };
    ComboRow octave { IDs::seqOctaveTranspose, ComboRow::Items::counting, { "C0", "C1", "C2", "C3", "C4", "C5", "C6", "C7" } };
    juce::OwnedArray<StepButton> stepButtons;
    juce::Label pitchCaption;
    juce::OwnedArray<RightClickableSlider> stepPitchSliders;
    ComboRow loopMode { IDs::seqLoopMode, ComboRow::Items::counting, { "Forward", "Ping Pong", "Random" } };
    SliderRow start, end, attack, decay;
    juce::TextButton trigger { "Trigger" };

protected:
    int placeRows (int top, int width) override;
    void setControlsVisible (bool) override;
};
