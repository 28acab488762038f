#pragma once

// The application's main component without an audio device, for a test that edits it as a user
// does and saves and opens sessions: its session dialogs answer "Don't Save", save into one
// place in a folder of the test's own, replace what is there, and fail the test when an open
// fails. A sound file and a picture are there to be chosen.

#include <gtest/gtest.h>

#include "model/SessionManager.h"
#include "support/EncodedImages.h"
#include "support/TestAudioFiles.h"
#include "ui/shell/MainComponent.h"

struct ScriptedMainComponent
{
    ScriptedMainComponent()
    {
        SessionManager::Dialogs dialogs;
        dialogs.askToSave = [] (std::function<void (int)> answer) { answer (1); }; // Don't Save
        dialogs.chooseSessionToSave = [to = savedSession] (const juce::File&, std::function<void (const juce::File&)> answer) { answer (to); };
        dialogs.chooseSessionToOpen = [] (const juce::File&, std::function<void (const juce::File&)> answer) { answer ({}); };
        dialogs.confirmReplace = [] (const juce::File&, std::function<void (bool)> answer) { answer (true); };
        dialogs.showOpenFailed = [] (const juce::File&, const juce::String& why) { FAIL() << "the session did not open: " << why; };
        dialogs.showMissingFiles = [] (const juce::StringArray&) {};
        main.getSessionManager().setDialogs (dialogs);
    }

    ~ScriptedMainComponent() { folder.deleteRecursively(); }

    /** Runs a command as its menu item or key does. */
    void command (juce::CommandID id) { ASSERT_TRUE (main.getCommandManager().invokeDirectly (id, false)) << id; }

    juce::AudioDeviceManager devices; // no device: nothing renders
    MainComponent main { devices };
    /** The test's own folder, and where "Save As" saves. */
    const juce::File folder = [] {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("TolvoScript", {}, false);
        made.createDirectory();
        return made;
    }();
    const juce::File savedSession = folder.getChildFile ("Saved.quendo");
    TestAudioFiles files;
    const juce::File loop = files.write ("loop", "wav", TestAudioFiles::make (1, 12000, [] (int, int i) { return (i % 400) < 200 ? 0.8f : -0.5f; }));
    const juce::File picture = encodedimages::write (folder, "room.png",
                                                     encodedimages::png (encodedimages::quarters (160, 90)));
};
