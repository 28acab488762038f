/*
 * Binds one parameter of one object to a MIDI controller by learning, typing or clearing. Pressing
 * Learn arms the engine and raises a flag here; the engine's callback, a second press, Clear or
 * destruction lowers it again. Mappings are written through the engine, while updateDisplay only
 * changes what is shown. The constructor registers this object as an engine listener, and the
 * destructor ends its own pending learn before it unregisters.
 */
#include "ui/inspector/MidiCCMappingPopover.h"

#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
constexpr int kNoteHeight = 44; // three lines of the labels' 14-point font
}

MidiCCMappingPopover::MidiCCMappingPopover (MidiEngine& midiEngine, const juce::String& objectUuid,
                                            const juce::Identifier& parameter, int currentCC)
    : midi (midiEngine), uuid (objectUuid), param (parameter)
{
    title.setText ("MIDI CC: " + param.toString(), juce::dontSendNotification);
    title.setFont (juce::Font (12.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::titleTextColourId));

    // Three digits still allow 128 to 999, so applyManualCC checks the range again.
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

    inputNote.setText ("No MIDI input. Connect a MIDI controller, then press Learn.", juce::dontSendNotification);
    inputNote.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::midiInputNoteColourId));
    inputNote.setJustificationType (juce::Justification::centredLeft);
    inputNote.setMinimumHorizontalScale (1.0f); // wrapped onto its lines rather than squeezed

    for (auto* c : std::initializer_list<juce::Component*> { &title, &status, &ccField, &learnButton, &clearButton })
        addAndMakeVisible (c);
    addChildComponent (inputNote);

    midi.addListener (this);
    updateDisplay (currentCC);
    // Called in either case, since it also gives the popover its first size and so its first
    // layout.
    showInputNote (! midi.lookForInputs());
}

void MidiCCMappingPopover::showInputNote (bool show)
{
    // The note takes a row above the buttons only while it is needed; the call-out follows the size.
    inputNote.setVisible (show);
    // 130 is the sum of the rows in resized(): margins of 8 twice, four rows of 24 and three gaps
    // of 6. The note adds its own height and one more gap, which makes 180.
    setSize (200, show ? 130 + kNoteHeight + 6 : 130);
    // setSize lays out only when the size really changes; this call places the children in the
    // other case too.
    resized();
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
    // While waiting, the same button works as a cancel.
    if (learning)
    {
        stopLearning();
        return;
    }

    // Without an input no controller can come: say so rather than wait for ever.
    const auto hasInput = midi.lookForInputs();
    showInputNote (! hasInput);
    if (! hasInput)
        return;

    learning = true;
    learnButton.setButtonText ("Waiting...");
    midi.startLearn (uuid, param);
}

void MidiCCMappingPopover::clearPressed()
{
    midi.clearCCMapping (uuid, param);
    stopLearning();
    // Emptying the field also matters for a later focus loss: applyManualCC ignores empty text, so
    // the cleared number is not written back.
    updateDisplay (-1);
}

void MidiCCMappingPopover::midiLearnCompleted (const juce::String& learnedUuid, const juce::Identifier&, int cc)
{
    if (learnedUuid != uuid)
        return;

    // The engine's learn has already finished here, so only this popover's own state is reset and
    // nothing is cancelled.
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
    // An empty field leaves the mapping as it is; removing one takes the Clear button.
    if (text.isEmpty())
        return;

    const auto cc = text.getIntValue();
    // A number such as 200 is ignored: the mapping and the status stay, and the typed text remains
    // in the field.
    if (cc < 0 || cc > 127)
        return;

    midi.setCCMapping (uuid, param, cc, -1);
    updateDisplay (cc);
}

void MidiCCMappingPopover::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::panelBackgroundColourId));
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
    if (inputNote.isVisible())
    {
        inputNote.setBounds (area.removeFromTop (kNoteHeight));
        area.removeFromTop (6);
    }

    auto buttons = area.removeFromTop (24);
    // At a width of 200 the row is 184 wide, so each button gets 89 with a gap of 6 between them.
    learnButton.setBounds (buttons.removeFromLeft (buttons.getWidth() / 2 - 3));
    buttons.removeFromLeft (6);
    clearButton.setBounds (buttons);
}
