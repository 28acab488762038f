#include "ui/inspector/MidiCCMappingPopover.h"

MidiCCMappingPopover::MidiCCMappingPopover (MidiEngine& midiEngine, const juce::String& objectUuid,
                                            const juce::Identifier& parameter, int currentCC)
    : midi (midiEngine), uuid (objectUuid), param (parameter)
{
    title.setText ("MIDI CC: " + param.toString(), juce::dontSendNotification);
    title.setFont (juce::Font (12.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colours::white);

    ccField.setInputRestrictions (3, "0123456789");
    ccField.setFont (juce::Font (12.0f));
    ccField.setJustification (juce::Justification::centred);
    ccField.onReturnKey = [this] { applyManualCC(); };
    ccField.onFocusLost = [this] { applyManualCC(); };
    // Escape (and Return, after applying the number) go on to the call-out, which closes on Escape
    // wherever the keyboard focus is.
    ccField.setEscapeAndReturnKeysConsumed (false);

    learnButton.onClick = [this] { learnPressed(); };
    clearButton.onClick = [this] { clearPressed(); };

    for (auto* c : std::initializer_list<juce::Component*> { &title, &status, &ccField, &learnButton, &clearButton })
        addAndMakeVisible (c);

    midi.addListener (this);
    updateDisplay (currentCC);
    setSize (200, 120);
}

MidiCCMappingPopover::~MidiCCMappingPopover()
{
    stopLearning();
    midi.removeListener (this);
}

void MidiCCMappingPopover::stopLearning()
{
    // Another popover may have started a learn of its own since: that one stays armed.
    if (learning && midi.isLearning (uuid, param))
        midi.cancelLearn();

    learning = false;
    learnButton.setButtonText ("Learn");
}

void MidiCCMappingPopover::learnPressed()
{
    if (learning)
    {
        stopLearning();
        return;
    }

    learning = true;
    learnButton.setButtonText ("Waiting...");
    midi.startLearn (uuid, param);
}

void MidiCCMappingPopover::clearPressed()
{
    midi.clearCCMapping (uuid, param);
    stopLearning();
    updateDisplay (-1);
}

void MidiCCMappingPopover::midiLearnCompleted (const juce::String& learnedUuid, const juce::Identifier&, int cc)
{
    if (learnedUuid != uuid)
        return;

    learning = false;
    learnButton.setButtonText ("Learn");
    updateDisplay (cc);
}

void MidiCCMappingPopover::updateDisplay (int cc)
{
    if (cc < 0)
    {
        status.setText ("Not mapped", juce::dontSendNotification);
        ccField.setText ({}, false);
    }
    else
    {
        status.setText ("CC " + juce::String (cc), juce::dontSendNotification);
        ccField.setText (juce::String (cc), false);
    }
}

void MidiCCMappingPopover::applyManualCC()
{
    const auto text = ccField.getText().trim();
    if (text.isEmpty())
        return;

    const auto cc = text.getIntValue();
    if (cc < 0 || cc > 127)
        return;

    midi.setCCMapping (uuid, param, cc, -1);
    updateDisplay (cc);
}

void MidiCCMappingPopover::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2d2d2d));
}

void MidiCCMappingPopover::resized()
{
    auto area = getLocalBounds().reduced (8);

    title.setBounds (area.removeFromTop (24));
    area.removeFromTop (6);
    status.setBounds (area.removeFromTop (24));
    area.removeFromTop (6);
    ccField.setBounds (area.removeFromTop (24));
    area.removeFromTop (6);

    auto buttons = area.removeFromTop (24);
    learnButton.setBounds (buttons.removeFromLeft (buttons.getWidth() / 2 - 3));
    buttons.removeFromLeft (6);
    clearButton.setBounds (buttons);
}
