/*
 * Turns clicks and a typed tempo into transport commands and undoable document edits, and keeps
 * the widgets in step with both. An edit goes from a widget to the composition; the listener
 * callbacks then write the document's values back without notification, so no loop arises. The
 * transport is polled instead: timerCallback reads its position and state on each tick and sets
 * the clock, the enabled buttons and the REC colours from them. Recording is only requested here,
 * through callbacks; clicks and ticks then go by isRecording, which the owner sets.
 */
#include "ui/shell/TransportBar.h"

#include "audio/TransportController.h"

#include <cmath>

namespace
{
// These are ids, not colours: colourOf looks them up again each time a button is coloured.
constexpr int recordIdle = QuendoLookAndFeel::recordIdleColourId, recordBright = QuendoLookAndFeel::recordOnColourId;
constexpr int recordTextDim = QuendoLookAndFeel::recordDimTextColourId, brightText = QuendoLookAndFeel::transportButtonTextColourId;
} // namespace

TransportBar::TransportBar (TransportController& t, Composition& c)
    : transport (t), composition (c)
{
    playButton.addListener (this);
    stopButton.addListener (this);
    recordButton.addListener (this);
    updateRecordButtonAppearance();

    recordingModeBox.addItem ("Mix", 1);
    recordingModeBox.addItem ("Multitrack", 2);
    // Item ids start at 1 because a combo box keeps 0 for "nothing selected". getRecordingMode
    // hands these ids out unchanged, so renumbering the items changes what its callers receive.
    recordingModeBox.setSelectedId (1, juce::dontSendNotification);

    timeDisplay.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
    timeDisplay.setText ("0:00.000", juce::dontSendNotification);
    timeDisplay.setJustificationType (juce::Justification::centred);

    tempoField.setName ("tempo");
    // A single or a double click opens the editor. The last argument keeps the text when focus is
    // lost, so tempoTyped can also run because the user clicked elsewhere.
    tempoField.setEditable (true, true, false);
    tempoField.setJustificationType (juce::Justification::centred);
    tempoField.setColour (juce::Label::outlineColourId, juce::Colour (0xff4a4a4a));
    tempoField.setTooltip ("Tempo in beats per minute, as plug-ins hear it");
    tempoField.setText (formatTempo (composition.getTempo()), juce::dontSendNotification);
    tempoField.onTextChange = [this] { tempoTyped(); };

    binauralButton.setLookAndFeel (&compactText);
    // The button flips its own state before buttonClicked runs, so the handler reads the new value
    // from the button instead of negating the document's.
    binauralButton.setClickingTogglesState (true);
    binauralButton.setToggleState (composition.getOutputMode() == 1, juce::dontSendNotification);
    binauralButton.setTooltip ("Binaural 3D output (headphones)");
    binauralButton.addListener (this);
    updateBinauralButtonAppearance();

    resetOnPlayButton.setClickingTogglesState (true);
    resetOnPlayButton.setToggleState (composition.getResetOnPlay(), juce::dontSendNotification);
    resetOnPlayButton.setTooltip ("Reset LFOs and paths to start when Play is pressed");
    resetOnPlayButton.addListener (this);

    for (auto* child : std::initializer_list<juce::Component*> { &playButton, &stopButton, &recordButton, &recordingModeBox,
                                                                 &timeDisplay, &binauralButton, &resetOnPlayButton, &tempoField })
        addAndMakeVisible (child);

    // Callbacks are hooked up last, once every widget they write to holds its first value.
    composition.addListener (this);
    frameClock->follow (*this, 2);
}

TransportBar::~TransportBar()
{
    // Both registrations end in the destructor's body, while the widgets that the callbacks write
    // to still exist.
    frameClock->unfollow (*this);
    composition.removeListener (this);
}

int TransportBar::getRecordingMode() const
{
    return recordingModeBox.getSelectedId();
}

void TransportBar::buttonClicked (juce::Button* button)
{
    // Each toggle is its own undo step, never folded into an unrelated earlier edit.
    if (button == &binauralButton)
    {
        composition.getUndoManager().beginNewTransaction ("Toggle Binaural");
        composition.setOutputMode (binauralButton.getToggleState() ? 1 : 0);
        updateBinauralButtonAppearance();
    }
    else if (button == &playButton)
    {
        if (mayPlay == nullptr || mayPlay())
            transport.play();
    }
    else if (button == &stopButton)
    {
        // The recording is ended while the transport has not yet been told to stop. The bar leaves
        // isRecording alone: clearing it is up to the owner.
        if (isRecording && onRecordStop)
            onRecordStop();
        transport.stop();
    }
    else if (button == &resetOnPlayButton)
    {
        composition.getUndoManager().beginNewTransaction ("Toggle Reset On Play");
        composition.setResetOnPlay (resetOnPlayButton.getToggleState());
    }
    else if (button == &recordButton)
    {
        // REC acts as a toggle on isRecording, not on a state of its own. If the owner refuses to
        // start, the flag stays false and the next click asks again.
        if (isRecording)
        {
            if (onRecordStop)
                onRecordStop();
        }
        else if (onRecordStart)
        {
            onRecordStart();
        }
    }
}

void TransportBar::compositionChanged (Composition&)
{
    // The reset-on-play toggle and the tempo follow the document: undo, redo, a loaded or a new
    // session.
    resetOnPlayButton.setToggleState (composition.getResetOnPlay(), juce::dontSendNotification);
    // A document change that arrives during typing must not replace the text being edited.
    if (! tempoField.isBeingEdited())
        tempoField.setText (formatTempo (composition.getTempo()), juce::dontSendNotification);
}

void TransportBar::tempoTyped()
{
    const auto text = tempoField.getText().trim();
    // The number at the front is read and the rest ignored, so "97.5 BPM" gives 97.5 and the unit
    // need not be deleted before editing.
    const auto typed = text.getDoubleValue();
    // "fast", "0" and "-5" all end here, without an undo step. A positive number outside the range
    // is not refused: 5 goes on and becomes 20.
    if (! text.containsAnyOf ("0123456789") || ! std::isfinite (typed) || typed <= 0.0)
    {
        tempoField.setText (formatTempo (composition.getTempo()), juce::dontSendNotification);
        return;
    }

    // Two decimals are all the field shows, so they are all it keeps.
    const auto bpm = std::round (juce::jlimit (20.0, 300.0, typed) * 100.0) / 100.0;
    // By now 97.456 has become 97.46 and 500 has become 300. An equal tempo opens no transaction.
    // The comparison is exact, so a document holding 97.456 is still rewritten when 97.46 is
    // typed.
    if (bpm != composition.getTempo())
    {
        composition.getUndoManager().beginNewTransaction ("Change Tempo");
        composition.setTempo (bpm);
    }
    // Read back from the document, which also restores the unit after a bare "98".
    tempoField.setText (formatTempo (composition.getTempo()), juce::dontSendNotification);
}

juce::String TransportBar::formatTempo (double bpm)
{
    // Rounding comes before the choice of decimals: 119.999 becomes 12000 hundredths and prints as
    // "120", while 97.5 becomes 9750, prints as "97.50" and then loses its last zero.
    const auto hundredths = std::llround (bpm * 100.0);
    auto number = juce::String ((double) hundredths / 100.0, hundredths % 100 == 0 ? 0 : 2);
    // Without this test, trimming zeros would turn "120" into "12".
    if (number.containsChar ('.'))
        number = number.trimCharactersAtEnd ("0");
    return number + " BPM";
}

void TransportBar::outputModeChanged (Composition&, int mode)
{
    // A notification here could reach buttonClicked and open a new undo step for a change already
    // made.
    binauralButton.setToggleState (mode == 1, juce::dontSendNotification);
    updateBinauralButtonAppearance();
}

void TransportBar::updateBinauralButtonAppearance()
{
    const auto on = binauralButton.getToggleState();
    const auto colour = QuendoLookAndFeel::colourOf (*this, on ? QuendoLookAndFeel::binauralOnColourId : QuendoLookAndFeel::binauralOffColourId);
    // The on and off backgrounds get the same colour, since the state was already taken into
    // account when choosing it.
    binauralButton.setColour (juce::TextButton::buttonColourId, colour);
    binauralButton.setColour (juce::TextButton::buttonOnColourId, colour);
    binauralButton.setColour (juce::TextButton::textColourOffId, QuendoLookAndFeel::colourOf (*this, on ? brightText : QuendoLookAndFeel::binauralOffTextColourId));
    binauralButton.setColour (juce::TextButton::textColourOnId, QuendoLookAndFeel::colourOf (*this, brightText));
}

void TransportBar::setRecordButtonColours (int buttonId, int textOffId, int textOnId)
{
    const auto button = QuendoLookAndFeel::colourOf (*this, buttonId);
    recordButton.setColour (juce::TextButton::buttonColourId, button);
    recordButton.setColour (juce::TextButton::buttonOnColourId, button);
    recordButton.setColour (juce::TextButton::textColourOffId, QuendoLookAndFeel::colourOf (*this, textOffId));
    recordButton.setColour (juce::TextButton::textColourOnId, QuendoLookAndFeel::colourOf (*this, textOnId));
}

void TransportBar::updateRecordButtonAppearance()
{
    setRecordButtonColours (recordIdle, recordTextDim, brightText);
}

juce::String TransportBar::formatPosition (double seconds)
{
    // Split whole milliseconds, so 59.9996 s reads 1:00.000 and never 0:60.000.
    const auto totalMs = (long long) std::llround (seconds * 1000.0);
    const auto minutes = (int) (totalMs / 60000);
    const auto rest = (double) (totalMs - (long long) minutes * 60000) / 1000.0;
    // Seconds are padded to six characters, so 61.5 s reads "1:01.500". There is no hours field:
    // 3600 s reads "60:00.000".
    return juce::String::formatted ("%d:%06.3f", minutes, rest);
}

void TransportBar::timerCallback()
{
    // The clock is formatted only when the position moves; a label repaints only a new text.
    if (const auto position = transport.getPositionInSeconds(); position != shownPosition)
    {
        shownPosition = position;
        timeDisplay.setText (formatPosition (position), juce::dontSendNotification);
    }

    const auto stopped = transport.getState() == TransportController::State::Stopped;
    // Any state but Stopped counts as running. During a recording Stop stays enabled even on a
    // stopped transport, because it also ends the recording.
    playButton.setEnabled (stopped && ! isRecording);
    stopButton.setEnabled (! stopped || isRecording);

    if (isRecording)
    {
        // A 500 ms blink locked to the millisecond counter.
        const auto dark = (juce::Time::getMillisecondCounter() / 250) % 2 == 1;
        // The parity of the 250 ms slot picks the phase: 1000 ms is slot 4 and bright, 1250 ms is
        // slot 5 and dark. Late or skipped ticks therefore don't change the rate.
        if (dark)
            setRecordButtonColours (recordIdle, recordTextDim, recordTextDim);
        else
            setRecordButtonColours (recordBright, brightText, brightText);
    }
    else
    {
        // Restored on each idle tick, so clearing isRecording is enough to end the blinking.
        updateRecordButtonAppearance();
    }

    recordingModeBox.setEnabled (! isRecording);
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::barBackgroundColourId));
    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::barBorderColourId));
    g.drawLine (0.0f, 0.0f, (float) getWidth(), 0.0f, 1.0f);
}

void TransportBar::resized()
{
    // The height inside the 4 px margins is also the width of the square buttons; the floor of 0
    // keeps a tiny bar from giving negative sizes.
    const auto h = juce::jmax (getHeight() - 8, 0);
    const auto areaWidth = juce::jmax (getWidth() - 8, 0);
    auto area = juce::Rectangle<int> (4, 4, areaWidth, h);

    // The squares overlap by 2 px: the cursor steps back before the next one.
    const auto stepBack = [&area] { area.setLeft (area.getX() - 2); };
    const auto shortRow = [h] (juce::Rectangle<int> r) { return juce::Rectangle<int> (r.getX(), 4 + 3, r.getWidth(), juce::jmax (h - 6, 0)); };

    // In a bar 40 px high, h is 32: play starts at x = 4, stop at 34, reset at 64, and BINAURAL at
    // 110 after the gap.
    playButton.setBounds (area.removeFromLeft (h));
    stepBack();
    stopButton.setBounds (area.removeFromLeft (h));
    stepBack();
    resetOnPlayButton.setBounds (area.removeFromLeft (h));
    area.removeFromLeft (14);
    binauralButton.setBounds (shortRow (area.removeFromLeft (62)));
    // Taken from the right edge inwards, so the mode box comes before REC. At 800 px wide the box
    // starts at 686 and REC at 632.
    recordingModeBox.setBounds (area.removeFromRight (110));
    area.removeFromRight (6);
    recordButton.setBounds (shortRow (area.removeFromRight (48)));

    // Centred on the bar itself, not on the space left between the button groups.
    timeDisplay.setBounds (4 + (areaWidth - 100) / 2, 4, 100, h);

    // Beside the clock, never over REC: the field takes what is left up to its width.
    const auto tempoX = timeDisplay.getRight() + 6;
    const auto tempoRight = juce::jmin (tempoX + 72, recordButton.getX() - 6);
    // At 560 px wide the clock ends at 330 and REC starts at 392, so the field runs from 336 to
    // 386: 50 px instead of 72. With no room left its width is 0.
    tempoField.setBounds (tempoX, 4 + 3, juce::jmax (0, tempoRight - tempoX), juce::jmax (h - 6, 0));
}
