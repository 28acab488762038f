/*
 * Builds and lays out the step sequencer's controls, with the "Steps:" slider deciding how much of
 * the grid is used. The constructor creates all 16 step buttons and pitch sliders up front, and
 * addTo puts them into the content hidden. From then on getNumVisibleSteps feeds both showSteps,
 * which sets visibility, and placeRows, which sets bounds. A new step count therefore needs both
 * to run, or newly shown steps keep stale bounds.
 */
#include "ui/inspector/SequencerSection.h"

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"

SequencerSection::SequencerSection()
    : InspectorSection ("SEQUENCER", false),
      tempo (IDs::seqTempo),
      steps (IDs::numSteps, 8.0), // a new object's count until an object is shown
      start (IDs::sampleStart),
      end (IDs::sampleEnd),
      attack (IDs::seqAttack),
      decay (IDs::seqDecay)
{
    // The step buttons and pitch sliders are in none of these lists, which is why addTo and
    // setControlsVisible are overridden to handle them.
    sliders = { &tempo, &steps, &start, &end, &attack, &decay };
    combos = { &scale, &root, &octave, &loopMode };
    buttons = { &chooseSample, &trigger };
    others = { &sampleLabel, &pitchCaption };
    pitchCaption.setText ("Pitch:", juce::dontSendNotification);
    pitchCaption.setBorderSize (InspectorLayout::captionBorder);

    root.combo.setSelectedId (1, juce::dontSendNotification);
    octave.combo.setSelectedId (5, juce::dontSendNotification);
    loopMode.combo.setSelectedId (1, juce::dontSendNotification);

    for (int i = 0; i < maxSteps; ++i)
    {
        auto* step = stepButtons.add (new StepButton());
        step->setClickingTogglesState (true);

        auto* pitch = stepPitchSliders.add (new RightClickableSlider());
        pitch->setSliderStyle (juce::Slider::LinearVertical);
        pitch->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        pitch->setRange (0.0, 11.0, 1.0);
        pitch->setValue (0.0, juce::dontSendNotification);
        // There is no text box, so the value appears in a popup during a drag or hover.
        pitch->setPopupDisplayEnabled (true, true, nullptr, 2000);
    }
}

int SequencerSection::getNumVisibleSteps() const
{
    // The limit keeps loops that run to this count inside the two 16-element arrays.
    return juce::jlimit (0, maxSteps, static_cast<int> (steps.slider.getValue()));
}

void SequencerSection::addTo (juce::Component& content, juce::Slider::Listener& sliderListener,
                              juce::Button::Listener& buttonListener)
{
    InspectorSection::addTo (content, sliderListener, buttonListener);
    for (int i = 0; i < maxSteps; ++i)
    {
        content.addChildComponent (stepButtons[i]);
        stepButtons[i]->addListener (&buttonListener);
        content.addChildComponent (stepPitchSliders[i]);
        stepPitchSliders[i]->addListener (&sliderListener);
    }
}

void SequencerSection::showSteps (bool shown)
{
    const auto n = shown ? getNumVisibleSteps() : 0;
    for (int i = 0; i < maxSteps; ++i)
    {
        stepButtons[i]->setVisible (i < n);
        stepPitchSliders[i]->setVisible (i < n);
    }
}

void SequencerSection::setControlsVisible (bool shouldShow)
{
    InspectorSection::setControlsVisible (shouldShow);
    // Comes through showSteps so that showing the section does not reveal steps past the count.
    showSteps (shouldShow);
}

int SequencerSection::placeRows (int top, int width)
{
    using namespace InspectorLayout;
    placeRow (chooseSample, top + 28, width);
    placeRow (sampleLabel, top + 58, width);
    tempo.place (top + 90, width);
    steps.place (top + 120, width);
    scale.place (top + 154, width);
    root.place (top + 184, width);
    octave.place (top + 214, width);

    const auto n = getNumVisibleSteps();
    // Eight cells to a row; the division drops the remainder, so a width of 300 gives cells of 37
    // and leaves 4 pixels at the right.
    const auto cell = juce::jmax (0, width / 8);
    const auto grid = top + 248;
    for (int j = 0; j < n; ++j)
        place (*stepButtons[j], cell * (j % 8), grid + 28 * (j / 8), cell, rowHeight);

    const auto twoRows = n > 8;
    // Two button rows take 56 pixels and one takes 28, each plus a gap of 4.
    const auto pitchTop = grid + (twoRows ? 60 : 32);
    place (pitchCaption, 0, pitchTop, juce::jmin (width, 40), rowHeight);
    for (int j = 0; j < n; ++j)
        place (*stepPitchSliders[j], cell * (j % 8), pitchTop + 28 + 60 * (j / 8), cell, 60);

    // Slider rows are 60 high, plus a gap of 6. With top 0 and 16 steps, pitchTop is 308 and m is
    // 462, so the height returned is 652; with 8 steps it is 564.
    const auto m = pitchTop + 28 + (twoRows ? 126 : 66);
    loopMode.place (m, width);
    start.place (m + 34, width);
    end.place (m + 64, width);
    attack.place (m + 98, width);
    decay.place (m + 128, width);
    placeRow (trigger, m + 162, width);
    return m + 190 - top;
}
