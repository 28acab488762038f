/*
 * Fills two combo boxes, one with the built-in scales and one with the twelve roots, and turns
 * their selected ids back into a scale and a MIDI note. Either box changing ends in
 * comboBoxChanged, which sends the same scaleChanged without saying which box it was. Listeners
 * therefore read both getters again.
 */
#include "ui/inspector/ScaleSelector.h"

#include "ui/shell/QuendoLookAndFeel.h"

ScaleSelector::ScaleSelector()
{
    // Ids are the index plus one, because a ComboBox uses id 0 for "nothing selected";
    // getSelectedScale subtracts the one again.
    for (size_t i = 0; i < scales.size(); ++i)
        scaleBox.addItem (scales[i].name, (int) i + 1);

    const char* roots[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    for (int i = 0; i < 12; ++i)
        rootBox.addItem (roots[i], i + 1);

    // The asynchronous notification is delivered by the message loop, after the listeners below
    // are registered, so the initial choice also reaches scaleChanged.
    scaleBox.setSelectedId (1, juce::sendNotificationAsync);
    rootBox.setSelectedId (1, juce::sendNotificationAsync);
    scaleBox.addListener (this);
    rootBox.addListener (this);

    addAndMakeVisible (scaleLabel);
    addAndMakeVisible (scaleBox);
    addAndMakeVisible (rootLabel);
    addAndMakeVisible (rootBox);
}

ScaleSelector::~ScaleSelector()
{
    scaleBox.removeListener (this);
    rootBox.removeListener (this);
}

ScaleDefinition ScaleSelector::getSelectedScale() const
{
    const int index = scaleBox.getSelectedId() - 1;
    return juce::isPositiveAndBelow (index, (int) scales.size()) ? scales[(size_t) index] : ScaleDefinition::getChromaticScale();
}

int ScaleSelector::getRootNote() const
{
    return rootBox.getSelectedId() + 59;
}

void ScaleSelector::addListener (Listener* l) { listeners.add (l); }
void ScaleSelector::removeListener (Listener* l) { listeners.remove (l); }

void ScaleSelector::comboBoxChanged (juce::ComboBox*)
{
    listeners.call ([] (Listener& l) { l.scaleChanged(); });
}

void ScaleSelector::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::panel);
}

void ScaleSelector::resized()
{
    auto area = getLocalBounds().reduced (4);
    auto layoutRow = [] (juce::Rectangle<int> row, juce::Label& label, juce::ComboBox& box) {
        label.setBounds (row.removeFromLeft (juce::jmin (45, row.getWidth())));
        box.setBounds (row);
    };
    layoutRow (area.removeFromTop (28), scaleLabel, scaleBox);
    area.removeFromTop (4);
    layoutRow (area.removeFromTop (28), rootLabel, rootBox);
}
