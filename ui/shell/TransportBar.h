#pragma once

#include "model/Composition.h"
#include "ui/inspector/TransportIconButton.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/FrameClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TransportController;

/** The strip above the space tabs: play, stop, reset-on-play, binaural output, the play position,
    the composition's tempo, REC and the recording mode. Recording itself belongs to the owner, through the two callbacks. */
class TransportBar : public juce::Component,
                     public juce::Button::Listener,
                     public Composition::Listener,
                     public juce::Timer
{
public:
    TransportBar (TransportController&, Composition&);
    ~TransportBar() override;

    /** True while a recording runs; written only by the owner's record flows. */
    bool isRecording = false;

    std::function<void()> onRecordStart;
    std::function<void()> onRecordStop;
    /** Asked before Play starts the transport; false leaves it stopped (the owner says why).
        Unset: Play always starts it. */
    std::function<bool()> mayPlay;

    /** 1 for a stereo mix, 2 for one file per object. */
    int getRecordingMode() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void compositionChanged (Composition&) override;
    void outputModeChanged (Composition&, int mode) override;
    void timerCallback() override;

    void updateBinauralButtonAppearance();
    void updateRecordButtonAppearance();

    /** "m:ss.mmm", rounded to whole milliseconds before minutes and seconds are split. */
    static juce::String formatPosition (double seconds);
    /** "120 BPM", "97.5 BPM": at most two decimals, none when whole. */
    static juce::String formatTempo (double bpm);

    // Exposed for tests.
    TransportIconButton& getPlayButton() noexcept { return playButton; }
    TransportIconButton& getStopButton() noexcept { return stopButton; }
    TransportIconButton& getResetOnPlayButton() noexcept { return resetOnPlayButton; }
    juce::TextButton& getRecordButton() noexcept { return recordButton; }
    juce::TextButton& getBinauralButton() noexcept { return binauralButton; }
    juce::ComboBox& getRecordingModeBox() noexcept { return recordingModeBox; }
    juce::Label& getTimeDisplay() noexcept { return timeDisplay; }
    juce::Label& getTempoField() noexcept { return tempoField; }

private:
    // Runs timerCallback with the window's other live displays (see FrameClock).
    juce::SharedResourcePointer<FrameClock> frameClock;
    void setRecordButtonColours (int buttonId, int textOffId, int textOnId); // colour ids
    /** A tempo typed into the field: held to the transport's 20..300 and written as one undo
        step; text that is no number puts the document's tempo back. */
    void tempoTyped();

    /** "BINAURAL" in the standard button font does not fit its 62 px button: a smaller one does. */
    struct CompactTextLookAndFeel : QuendoLookAndFeel
    {
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override
        {
            return juce::Font (juce::jmin (11.0f, (float) buttonHeight * 0.6f));
        }
    };

    TransportController& transport;
    Composition& composition;
    CompactTextLookAndFeel compactText; // outlives the buttons that draw with it

    TransportIconButton playButton { TransportIconButton::play };
    TransportIconButton stopButton { TransportIconButton::stop };
    juce::TextButton recordButton { "REC" };
    juce::ComboBox recordingModeBox;
    juce::Label timeDisplay;
    double shownPosition = 0.0; // the position the clock shows ("0:00.000" at first)
    juce::Label tempoField;
    juce::TextButton binauralButton { "BINAURAL" };
    TransportIconButton resetOnPlayButton { TransportIconButton::returnToStart };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportBar)
};
