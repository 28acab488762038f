#pragma once

#include "audio/MidiEngine.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows and edits which MIDI controller drives one parameter of one object: learn it by moving
    the controller, type its number, or clear it. The popover stores nothing itself; the MIDI
    engine writes the mapping into the document. Mappings made here listen on every channel.
    With no MIDI input open, a note says so and how to get one, and Learn does not wait. */
class MidiCCMappingPopover : public juce::Component,
                             public MidiEngine::Listener
{
public:
    /** currentCC: the mapped controller number, -1 for none. */
    MidiCCMappingPopover (MidiEngine& midiEngine, const juce::String& uuid, const juce::Identifier& param,
                          int currentCC);
    ~MidiCCMappingPopover() override;

    void midiLearnCompleted (const juce::String& uuid, const juce::Identifier& param, int cc) override;

    /** Shows a controller number, or none for a negative value. */
    void updateDisplay (int cc);

    /** Applies the number typed into the field when it is a controller number 0..127. */
    void applyManualCC();

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isLearning() const noexcept { return learning; }

    // Exposed for tests.
    juce::Label& getTitleLabel() noexcept { return title; }
    juce::Label& getStatusLabel() noexcept { return status; }
    juce::TextEditor& getCCField() noexcept { return ccField; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::Label& getInputNote() noexcept { return inputNote; }

private:
    void learnPressed();
    void clearPressed();

    /** Shows or hides the note that no MIDI input is open, and how to get one. */
    void showInputNote (bool show);

    /** Ends this popover's learn; the engine's learn is cancelled only while it is still ours. */
    void stopLearning();

    MidiEngine& midi;
    juce::String uuid;
    juce::Identifier param;

    juce::Label title;
    juce::Label status;
    juce::TextEditor ccField;
    juce::TextButton learnButton { "Learn" };
    juce::TextButton clearButton { "Clear" };
    juce::Label inputNote;

    bool learning = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiCCMappingPopover)
};
