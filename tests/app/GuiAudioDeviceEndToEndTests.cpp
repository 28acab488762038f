#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "support/ComponentSearch.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"
#include "ui/shell/SettingsPanel.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
/** One xdotool command, then a moment for the application to take it in. */
void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

/** Where the preferences show the output device's list, inside the dialog: the real panel,
    laid out headless. */
juce::Point<int> outputListInPreferences()
{
    juce::AudioDeviceManager devices;
    SettingsPanel panel (devices, nullptr, nullptr, nullptr, true);
    auto* list = findInTree<juce::ComboBox> (panel.getDeviceSelector());
    return list != nullptr ? apptest::centreIn (panel, *list) : juce::Point<int>();
}
} // namespace

TEST (GuiAudioDeviceEndToEnd, ADeviceThatAppearsAfterAStartWithoutOneIsChosenInThePreferencesAndPlays)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Device.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    ASSERT_TRUE (app.getLog().contains ("Audio device init error: ")) << "the start found no output\n"
                                                                      << app.getLog();

    // An output turns up while the application runs, as a sound card plugged in would.
    ASSERT_TRUE (app.provideAudioOutput());
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+comma" });
    const auto dialog = x11test::waitForSettledWindow ("Preferences", 10000);
    ASSERT_TRUE (dialog.has_value()) << app.getLog();

    // The output list offers it first; choosing it opens it.
    const auto list = dialog->bounds.getPosition() + outputListInPreferences();
    user ({ "mousemove", "--sync", juce::String (list.x), juce::String (list.y) });
    user ({ "click", "1" });
    ASSERT_TRUE (x11test::waitFor ([] { return ! x11test::findWindowsNamed ("menu").empty(); }, 10000)) << app.getLog();
    user ({ "key", "Down" });
    user ({ "key", "Return" });
    juce::Thread::sleep (500);
    user ({ "key", "Escape" });
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Preferences").empty(); }, 10000)) << app.getLog();

    // REC starts the transport and a mix recording, which only a running device feeds.
    const apptest::WindowLayout layout (app.width, app.height);
    const apptest::TransportButtons transport (layout);
    app.clickAt (transport.record.x, transport.record.y);
    ASSERT_TRUE (app.waitForRecordedAudio (0.3, 20000)) << "no audio reached the take: the device did not run\n"
                                                        << app.getLog();
    app.clickAt (transport.stop.x, transport.stop.y);
    const auto revealed = app.waitForRevealed (10000);
    ASSERT_EQ (revealed.size(), 1) << "the take was not shown\n"
                                   << app.getLog();
    const juce::File folder (revealed[0]);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (folder.getChildFile ("Mix.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << folder.getFullPathName();
    EXPECT_GT (reader->lengthInSamples, reader->sampleRate / 4) << "what was on disk before the stop is in the take";

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}
