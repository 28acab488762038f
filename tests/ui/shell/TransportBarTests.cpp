/*
 * Drives a transport bar through its buttons, timer callback and document, and checks what the
 * buttons, clock and tempo field then show. Clicks go through the message loop, while
 * timerCallback is called by hand, so the bar takes up a changed transport or recording flag at a
 * moment the test chooses. Changes to the composition by undo, redo or loading must reach the bar
 * at once, with no tick or message between.
 */
#include "audio/TransportController.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "support/MessagePump.h"
#include "support/RepaintCounter.h"
#include "ui/shell/TransportBar.h"

#include <gtest/gtest.h>

namespace
{
// The order of the members matters: the bar is built on the transport and composition, the
// composition on the undo manager, and C++ destroys them in reverse, so the bar goes first.
struct TransportBarFixture : ::testing::Test
{
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    TransportController transport;
    TransportBar bar { transport, composition };

    TransportBarFixture() { bar.setBounds (0, 0, 1280, 40); }

    /** A click as the user makes it: JUCE delivers it through the message loop. */
    static void click (juce::Button& button)
    {
        bool clicked = false;
        // The button's own onClick is set aside during the click, so the bar's reaction must not
        // depend on it. JUCE calls a button's listeners before onClick, so once the flag is set
        // they have run.
        const auto previous = button.onClick;
        button.onClick = [&] { clicked = true; };
        button.triggerClick();
        pumpMessagesUntil ([&] { return clicked; }, 1000);
        // Put back even if the wait runs out, as it does for a disabled button, because the
        // temporary handler refers to a local flag that ends with this call.
        button.onClick = previous;
    }

    static juce::Colour colour (juce::Component& c, int id) { return c.findColour (id); }
};
} // namespace

// The time is rounded to whole milliseconds before it is split: 59.9996 s is 59999.6 ms, which
// becomes 60000 and shows 1:00.000, where rounding the seconds alone would give 0:60.000. Minutes
// run on past an hour: 3725.25 s is 62 * 60 + 5.25, so 62:05.250.
TEST (TransportBarTime, WholeMillisecondsSplitIntoMinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    for (const auto c : { Case { 0.0, "0:00.000" }, Case { 75.5, "1:15.500" }, Case { 3725.25, "62:05.250" },
                          Case { 59.9996, "1:00.000" }, Case { 59.9994, "0:59.999" }, Case { 119.9999, "2:00.000" },
                          Case { 0.0004, "0:00.000" }, Case { 9.0005, "0:09.001" } })
        EXPECT_EQ (TransportBar::formatPosition (c.seconds), c.text) << c.seconds;
}

TEST_F (TransportBarFixture, LayoutCutsPiecesFromBothEnds)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> play, stop, reset, binaural, mode, rec, time;
    };
    // The first three buttons start 30 apart but are 32 wide, so neighbours overlap by 2. The
    // clock is centred on the whole bar, (1280 - 100) / 2 = 590, and takes no part in the cutting:
    // at width 100 it keeps its full size and lies over the buttons.
    const Case cases[] = {
        { 1280, { 4, 4, 32, 32 }, { 34, 4, 32, 32 }, { 64, 4, 32, 32 }, { 110, 7, 62, 26 }, { 1166, 4, 110, 32 }, { 1112, 7, 48, 26 }, { 590, 4, 100, 32 } },
        // Too narrow: later pieces get what is left, never a negative size.
        { 100, { 4, 4, 32, 32 }, { 34, 4, 32, 32 }, { 64, 4, 32, 32 }, { 96, 7, 0, 26 }, { 96, 4, 0, 32 }, { 96, 7, 0, 26 }, { 0, 4, 100, 32 } },
    };

    for (const auto& c : cases)
    {
        // JUCE lays out the children inside setBounds, and only if the size changes, so the first
        // case checks the layout made in the fixture's constructor.
        bar.setBounds (0, 0, c.width, 40);
        EXPECT_EQ (bar.getPlayButton().getBounds(), c.play) << c.width;
        EXPECT_EQ (bar.getStopButton().getBounds(), c.stop) << c.width;
        EXPECT_EQ (bar.getResetOnPlayButton().getBounds(), c.reset) << c.width;
        EXPECT_EQ (bar.getBinauralButton().getBounds(), c.binaural) << c.width;
        EXPECT_EQ (bar.getRecordingModeBox().getBounds(), c.mode) << c.width;
        EXPECT_EQ (bar.getRecordButton().getBounds(), c.rec) << c.width;
        EXPECT_EQ (bar.getTimeDisplay().getBounds(), c.time) << c.width;
    }
}

TEST_F (TransportBarFixture, BinauralToggleIsItsOwnUndoStepAndFollowsTheDocument)
{
    // This leaves a transaction open with an edit in it. If the toggle did not begin its own, the
    // undo below would take the name back too.
    undo.beginNewTransaction ("Rename");
    composition.setName ("Renamed");

    click (bar.getBinauralButton());
    EXPECT_EQ (composition.getOutputMode(), 1);
    EXPECT_EQ (colour (bar.getBinauralButton(), juce::TextButton::buttonColourId), juce::Colour (0xffdd8800));
    EXPECT_EQ (colour (bar.getBinauralButton(), juce::TextButton::textColourOffId), juce::Colour (0xffffffff));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (composition.getOutputMode(), 0);
    EXPECT_EQ (composition.getName(), "Renamed") << "the earlier edit stays";
    EXPECT_FALSE (bar.getBinauralButton().getToggleState());
    EXPECT_EQ (colour (bar.getBinauralButton(), juce::TextButton::buttonColourId), juce::Colour (0xff2a2a2a));
    EXPECT_EQ (colour (bar.getBinauralButton(), juce::TextButton::textColourOffId), juce::Colour (0xff777777));

    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (bar.getBinauralButton().getToggleState());
}

TEST_F (TransportBarFixture, ResetOnPlayToggleIsItsOwnUndoStepAndFollowsTheDocument)
{
    const auto initial = composition.getResetOnPlay();
    EXPECT_EQ (bar.getResetOnPlayButton().getToggleState(), initial);

    undo.beginNewTransaction ("Rename");
    composition.setName ("Renamed");

    click (bar.getResetOnPlayButton());
    EXPECT_EQ (composition.getResetOnPlay(), ! initial);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (composition.getResetOnPlay(), initial);
    EXPECT_EQ (composition.getName(), "Renamed") << "the earlier edit stays";
    EXPECT_EQ (bar.getResetOnPlayButton().getToggleState(), initial);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (bar.getResetOnPlayButton().getToggleState(), ! initial);

    // A loaded or new session replaces the document's properties without the undo manager.
    for (const auto loaded : { initial, ! initial })
    {
        // The copy is detached, so the document changes only when the contents are copied over,
        // and its tree stays the same one. After the redo the button shows the opposite of the
        // initial value, so both rounds change it.
        auto session = composition.getState().createCopy();
        session.setProperty (IDs::resetOnPlay, loaded, nullptr);
        composition.getState().copyPropertiesAndChildrenFrom (session, nullptr);
        EXPECT_EQ (bar.getResetOnPlayButton().getToggleState(), loaded);
    }
}

TEST_F (TransportBarFixture, PlayStopAndTheEnabledButtons)
{
    // Recording outranks the transport: Play needs a stopped transport and no recording, Stop
    // needs either playing or recording, and the mode box depends on recording alone.
    struct Case
    {
        TransportController::State state;
        bool recording;
        bool playEnabled, stopEnabled, modeEnabled;
    };
    for (const auto c : { Case { TransportController::Stopped, false, true, false, true },
                          Case { TransportController::Playing, false, false, true, true },
                          Case { TransportController::Stopped, true, false, true, false },
                          Case { TransportController::Playing, true, false, true, false } })
    {
        if (c.state == TransportController::Playing)
            transport.play();
        else
            transport.stop();
        bar.isRecording = c.recording;
        bar.timerCallback();
        EXPECT_EQ (bar.getPlayButton().isEnabled(), c.playEnabled) << c.state << c.recording;
        EXPECT_EQ (bar.getStopButton().isEnabled(), c.stopEnabled) << c.state << c.recording;
        EXPECT_EQ (bar.getRecordingModeBox().isEnabled(), c.modeEnabled) << c.state << c.recording;
    }

    // The last case left the transport playing and recording on. Play has to be enabled again, or
    // the click would be ignored.
    bar.isRecording = false;
    transport.stop();
    bar.timerCallback();
    click (bar.getPlayButton());
    EXPECT_EQ (transport.getState(), TransportController::Playing);

    // That is 3624000 samples, and at 48000 a second they last 75.5 s.
    transport.advanceSamples (48000 * 75 + 24000, 48000.0);
    bar.timerCallback();
    EXPECT_EQ (bar.getTimeDisplay().getText(), "1:15.500");

    click (bar.getStopButton());
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    bar.timerCallback();
    EXPECT_EQ (bar.getTimeDisplay().getText(), "0:00.000");
}

TEST_F (TransportBarFixture, TheBarRepaintsOnlyWhatChanged)
{
    bar.setVisible (true); // JUCE passes on the repaints of visible components only
    bar.timerCallback();
    auto& repaints = RepaintCounter::attachTo (bar);
    for (int tick = 0; tick < 5; ++tick)
        bar.timerCallback();
    EXPECT_TRUE (repaints.areas.empty()) << "stopped, nothing moves";

    transport.play();
    bar.timerCallback(); // play and stop change places
    // The tick above repainted the buttons, and those areas must not count against the next one.
    repaints.areas.clear();
    bar.timerCallback();
    EXPECT_TRUE (repaints.areas.empty()) << "playing, but the clock has not moved";

    transport.advanceSamples (4800, 48000.0);
    bar.timerCallback();
    EXPECT_EQ (bar.getTimeDisplay().getText(), "0:00.100");
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE (repaints.areas.empty());
    for (const auto& area : repaints.areas)
        EXPECT_TRUE (bar.getTimeDisplay().getBounds().contains (area)) << area.toString();
}

TEST_F (TransportBarFixture, TheDisabledOneOfPlayAndStopIsDrawnDimmer)
{
    const auto iconColours = [this] {
        bar.timerCallback();
        const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
        // These are the centres of the two 32 by 32 buttons: 4 + 16 = 20 and 34 + 16 = 50.
        return std::pair { image.getPixelAt (20, 20), image.getPixelAt (50, 20) }; // play, stop
    };
    const juce::Colour grey (0xff777777);

    const auto [playWhileStopped, stopWhileStopped] = iconColours();
    EXPECT_EQ (playWhileStopped, grey);
    EXPECT_LT (stopWhileStopped.getBrightness(), grey.getBrightness() - 0.1f);

    transport.play();
    const auto [playWhilePlaying, stopWhilePlaying] = iconColours();
    EXPECT_EQ (stopWhilePlaying, grey);
    EXPECT_EQ (playWhilePlaying, stopWhileStopped);
}

TEST_F (TransportBarFixture, RecordAndStopHandRecordingToTheOwner)
{
    std::vector<std::string> calls;
    bar.onRecordStart = [&] { calls.push_back ("start"); bar.isRecording = true; transport.play(); };
    bar.onRecordStop = [&] {
        // The transport's state is noted at the moment of the call, since afterwards it no longer
        // tells which of the two ended first.
        calls.push_back (transport.getState() == TransportController::Playing ? "stop while playing" : "stop while stopped");
        bar.isRecording = false;
    };

    click (bar.getRecordButton());
    EXPECT_EQ (calls, std::vector<std::string> ({ "start" }));
    bar.timerCallback();
    const auto blinking = colour (bar.getRecordButton(), juce::TextButton::buttonColourId);
    // The tick may fall in either half of the blink, so both colours pass.
    EXPECT_TRUE (blinking == juce::Colour (0xffdd3333) || blinking == juce::Colour (0xff882222));
    EXPECT_FALSE (bar.getRecordingModeBox().isEnabled());

    // Stop ends the recording before it stops the transport.
    click (bar.getStopButton());
    EXPECT_EQ (calls.back(), "stop while playing");
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    bar.timerCallback();
    EXPECT_EQ (colour (bar.getRecordButton(), juce::TextButton::buttonColourId), juce::Colour (0xff882222));
    EXPECT_EQ (colour (bar.getRecordButton(), juce::TextButton::textColourOffId), juce::Colour (0xffcccccc));
    EXPECT_TRUE (bar.getRecordingModeBox().isEnabled());

    // REC while recording ends it and leaves the transport playing.
    click (bar.getRecordButton());
    // The first click's callback set isRecording, which makes this one a stop. It also added
    // "start" to the list, so the "stop while playing" found below cannot be the earlier entry.
    click (bar.getRecordButton());
    EXPECT_EQ (calls.back(), "stop while playing");
    EXPECT_EQ (transport.getState(), TransportController::Playing);

    // Without callbacks REC does nothing.
    bar.onRecordStart = nullptr;
    bar.onRecordStop = nullptr;
    const auto before = calls.size();
    click (bar.getRecordButton());
    EXPECT_EQ (calls.size(), before);
    EXPECT_FALSE (bar.isRecording);

    EXPECT_EQ (bar.getRecordingMode(), 1);
    // A combo box sends its change notice asynchronously by default and no message is pumped
    // before the next line, so the mode must come from the box itself.
    bar.getRecordingModeBox().setSelectedId (2);
    EXPECT_EQ (bar.getRecordingMode(), 2);
}

TEST_F (TransportBarFixture, TheTempoFieldBesideTheClockWritesTheCompositionsTempoAsOneUndoStep)
{
    auto& field = bar.getTempoField();
    EXPECT_EQ (field.getText(), "120 BPM");
    EXPECT_TRUE (field.isEditableOnSingleClick());
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (696, 7, 72, 26)) << "beside the clock (590..690)";
    EXPECT_TRUE (bar.getRecordButton().getX() >= field.getRight());

    // Typed as the user types it: held to 20..300 BPM, two decimals, each its own undo step.
    struct Case
    {
        const char* typed;
        double stored;
        const char* shown;
    };
    for (const auto c : { Case { "90", 90.0, "90 BPM" }, Case { "97.5 bpm", 97.5, "97.5 BPM" }, Case { "1000", 300.0, "300 BPM" },
                          Case { "5", 20.0, "20 BPM" }, Case { "133.333", 133.33, "133.33 BPM" } })
    {
        // The synchronous notice lets the bar take the text before setText returns. The field is
        // then rewritten from the stored value, so "97.5 bpm" comes back as "97.5 BPM".
        field.setText (c.typed, juce::sendNotificationSync);
        EXPECT_EQ (composition.getTempo(), c.stored) << c.typed;
        EXPECT_EQ (field.getText(), c.shown) << c.typed;
    }
    EXPECT_EQ (undo.getUndoDescription(), "Change Tempo");

    // Text that is no tempo changes nothing.
    for (const auto* typed : { "fast", "", "-40", "0" })
    {
        // Zero and negative numbers are refused rather than raised to 20 as 5 was, and the field
        // goes back to the stored tempo.
        field.setText (typed, juce::sendNotificationSync);
        EXPECT_EQ (composition.getTempo(), 133.33) << typed;
        EXPECT_EQ (field.getText(), "133.33 BPM") << typed;
    }

    // Undo, redo and a loaded document show in the field.
    undo.undo();
    // One step back from 133.33 is the 20 stored for "5", so the refused texts left no step
    // between.
    EXPECT_EQ (composition.getTempo(), 20.0);
    EXPECT_EQ (field.getText(), "20 BPM");
    undo.redo();
    EXPECT_EQ (field.getText(), "133.33 BPM");
    composition.getState().setProperty (IDs::tempo, 72.0, nullptr);
    EXPECT_EQ (field.getText(), "72 BPM");
}
