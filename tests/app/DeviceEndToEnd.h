#pragma once

#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "support/ComponentSearch.h"
#include "support/RunningApp.h"
#include "support/WavHeaderCheck.h"
#include "support/X11Windows.h"
#include "ui/shell/SettingsPanel.h"

/** What the end-to-end tests of the audio devices do as a user would: choose a device in the
    preferences, record a take, and look at what was written. */
namespace devicetest
{
/** One xdotool command, then a moment for the application to take it in. */
inline void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

/** Where the preferences show the output device's list, inside the dialog: the real panel,
    laid out headless. */
inline juce::Point<int> outputListInPreferences()
{
    juce::AudioDeviceManager devices;
    SettingsPanel panel (devices, nullptr, nullptr, nullptr, true);
    auto* list = findInTree<juce::ComboBox> (panel.getDeviceSelector());
    return list != nullptr ? apptest::centreIn (panel, *list) : juce::Point<int>();
}

/** Opens the preferences with their key, chooses the item `position` places below the one
    chosen now (from the top when none is) in the list at `list` of the dialog, and closes them
    again, as a user would. */
inline void chooseInPreferences (RunningApp& app, juce::Point<int> listInDialog, int position)
{
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+comma" });
    const auto dialog = x11test::waitForSettledWindow ("Preferences", 10000);
    ASSERT_TRUE (dialog.has_value()) << app.getLog();

    const auto list = dialog->bounds.getPosition() + listInDialog;
    user ({ "mousemove", "--sync", juce::String (list.x), juce::String (list.y) });
    user ({ "click", "1" });
    ASSERT_TRUE (x11test::waitFor ([] { return ! x11test::findWindowsNamed ("menu").empty(); }, 10000)) << app.getLog();
    for (int i = 0; i < position; ++i)
        user ({ "key", "Down" });
    user ({ "key", "Return" });
    juce::Thread::sleep (500);
    user ({ "key", "Escape" });
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Preferences").empty(); }, 10000)) << app.getLog();
}

/** Opens the preferences, chooses the device at `position` (from 1) in the output list of a
    start without a device of the one type ALSA, and closes them again. */
inline void chooseOutputInPreferences (RunningApp& app, int position)
{
    chooseInPreferences (app, outputListInPreferences(), position);
}

inline void chooseFirstOutputInPreferences (RunningApp& app)
{
    chooseOutputInPreferences (app, 1);
}

/** The folders the application has revealed, oldest first; a note still being written is not
    one yet. */
inline juce::StringArray revealedFolders (const RunningApp& app)
{
    const auto text = app.revealedLog.loadFileAsString();
    juce::StringArray lines;
    lines.addLines (text.upToLastOccurrenceOf ("\n", false, false));
    lines.removeEmptyStrings();
    return lines;
}

/** The frame count of a take's Mix.wav, after checking that its header was completed; -1 when it
    was not. */
inline juce::int64 completeMixFrames (const juce::String& folder)
{
    juce::int64 frames = -1;
    const auto problem = wavcheck::headerProblem (juce::File (folder).getChildFile ("Mix.wav"), frames);
    EXPECT_EQ (problem, "") << folder;
    return problem.isEmpty() ? frames : -1;
}

/** Every take's mix file in the application's home, wherever its documents folder lies. */
inline juce::Array<juce::File> mixFilesOf (const RunningApp& app)
{
    return app.sessionFile.getParentDirectory().getParentDirectory().findChildFiles (juce::File::findFiles, true, "Mix.wav");
}

/** REC, as a user would; then waits until the new take's Mix.wav holds `bytes`. The new file;
    none when no take began or it did not grow. */
inline juce::File startATake (RunningApp& app, const apptest::TransportButtons& transport, juce::int64 bytes)
{
    const auto before = mixFilesOf (app);
    const auto newTake = [&] {
        for (const auto& file : mixFilesOf (app))
            if (! before.contains (file))
                return file;
        return juce::File();
    };

    app.clickAt (transport.record.x, transport.record.y);
    x11test::waitFor ([&] { return newTake() != juce::File(); }, 10000);

    const auto take = newTake();
    if (take == juce::File() || ! x11test::waitFor ([&] { return take.getSize() >= bytes; }, 10000))
    {
        ADD_FAILURE() << "no take began, or it did not grow: the device did not run\n"
                      << app.getLog();
        return {};
    }
    return take;
}

/** REC, at least half a second of recording, Stop, as a user would: the frames of the take's
    Mix.wav once its header is checked complete; -1 without a complete take. */
inline juce::int64 recordAWhile (RunningApp& app, const apptest::TransportButtons& transport)
{
    const auto takesBefore = revealedFolders (app).size();
    if (startATake (app, transport, 144000) == juce::File()) // 24-bit stereo: half a second at 48 kHz
        return -1;
    app.clickAt (transport.stop.x, transport.stop.y);

    if (! x11test::waitFor ([&] { return revealedFolders (app).size() > takesBefore; }, 10000))
    {
        ADD_FAILURE() << "the take was not revealed\n"
                      << app.getLog();
        return -1;
    }
    return completeMixFrames (revealedFolders (app)[takesBefore]);
}
} // namespace devicetest
