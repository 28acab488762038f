#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "audio/DeviceStallWatch.h"
#include "audio/DeviceSupervisor.h"
#include "audio/ProcessEnd.h"
#include "audio/RecordingManager.h"
#include "audio/RescanningDeviceType.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/ComponentSearch.h"
#include "support/MessagePump.h"
#include "support/OfflineDeviceType.h"
#include "support/StallingDisk.h"
#include "support/TestImages.h"
#include "support/WavHeaderCheck.h"
#include "ui/shell/CommandIDs.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/MainToolbar.h"
#include "ui/shell/SettingsPanel.h"
#include "ui/shell/TransportBar.h"

#include <cstdlib>

namespace
{
/** Points HOME at a temporary folder, so recordings land there rather than in the user's
    documents folder. */
struct ScopedHome
{
    juce::TemporaryFile folder;
    juce::String previous = juce::SystemStats::getEnvironmentVariable ("HOME", {});

    ScopedHome()
    {
        folder.getFile().createDirectory();
        setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.getFile().deleteRecursively();
    }

    juce::File recordings() const { return RecordingManager::getBaseFolder ({}); }
};

/** The main component on a device manager whose output runs (the offline device), or has none. */
struct MainRecording : ::testing::Test
{
    explicit MainRecording (bool withOutput = true) : deviceOpen (withOutput && OfflineDeviceType::install (devices, processEnd))
    {
        main.showRecordingError = [this] (const juce::String& m) { errors.add (m); };
        main.showRecordingLoss = [this] (const juce::String& m, std::function<void()> read) {
            losses.add (m);
            if (read != nullptr)
                read();
        };
        main.showNoAudioOutput = [this] (const juce::String& m) { alerts.add (m); };
        main.showRecordingDiskNotice = [this] (const juce::String& m) { notices.add (m); };
        main.openOnDesktop = [this] (const juce::String& t) { revealed.add (t); return true; };
        main.askAboutUnwrittenTakes = [this] (const juce::String& m, std::function<void (bool)> answer) {
            questions.add (m);
            answerQuestion = answer;
            return std::function<void()> ([this] { answerQuestion = nullptr; });
        };
    }

    ScopedHome home;
    StallingDisk disk; // outlives the takes that write through it
    ProcessEnd processEnd;
    juce::AudioDeviceManager devices;
    const bool deviceOpen;
    MainComponent main { devices, nullptr, nullptr, &processEnd };
    TransportBar& bar = main.getTransportBar();
    TransportController& transport = main.getAudioEngine().getTransport();
    juce::StringArray errors, alerts, revealed, losses, questions, notices;
    std::function<void (bool quitAnyway)> answerQuestion; // while a question is open

    /** Waits until the device has called back `blocks` more times. */
    bool playFor (int blocks)
    {
        auto* device = OfflineDeviceType::currentDevice (devices);
        const auto from = device != nullptr ? device->getBlocksCalled() : 0;
        return device != nullptr && pumpMessagesUntil ([&] { return device->getBlocksCalled() >= from + blocks; }, 20000);
    }

    /** REC on the stalling disk; once the take's file holds `bytesOnDisk`, the disk takes
        nothing more while `blocksHeld` blocks wait in memory. The take's file. */
    juce::File recordUntilTheDiskStalls (juce::int64 bytesOnDisk, int blocksHeld)
    {
        main.getRecordingManager().setOpenStreamForTesting (disk.opener());
        bar.onRecordStart();
        EXPECT_TRUE (bar.isRecording);
        const auto mix = [this] { return home.recordings().findChildFiles (juce::File::findFiles, true, "Mix.wav")[0]; };
        EXPECT_TRUE (pumpMessagesUntil ([&] { return mix().getSize() >= bytesOnDisk; }, 20000));
        disk.hold();
        EXPECT_TRUE (disk.waitForAStalledWrite());
        EXPECT_TRUE (playFor (blocksHeld));
        return mix();
    }

    /** Runs what was posted before the call. */
    static void deliverWhatWaits()
    {
        bool delivered = false;
        juce::MessageManager::callAsync ([&delivered] { delivered = true; });
        pumpMessagesUntil ([&delivered] { return delivered; }, 20000);
    }

    void add (const juce::ValueTree& space, const juce::String& name, SpaceObjectType kind)
    {
        space.getChildWithName (IDs::objects).appendChild (SpaceObject::createDefault (name, kind), nullptr);
    }
};
struct MainWithoutOutput : MainRecording
{
    MainWithoutOutput() : MainRecording (false) {}
};

/** The toolbar's audio-settings button, the gear. */
juce::Button* gearOf (MainComponent& main)
{
    for (auto* child : main.getToolbar().getChildren())
        if (child->getName() == "Settings")
            return dynamic_cast<juce::Button*> (child);
    return nullptr;
}
} // namespace

TEST_F (MainRecording, StartsTheTransportOnlyWhenStoppedAndRevealsTheFolderOnStop)
{
    ASSERT_TRUE (deviceOpen);
    ASSERT_EQ (transport.getState(), TransportController::Stopped);
    bar.onRecordStart();
    ASSERT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");
    EXPECT_TRUE (bar.isRecording);
    EXPECT_EQ (transport.getState(), TransportController::Playing);

    bar.onRecordStop();
    EXPECT_FALSE (bar.isRecording);
    EXPECT_EQ (transport.getState(), TransportController::Playing) << "stopping a recording leaves playback running";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return revealed.size() == 1; }, 20000));
    EXPECT_TRUE (losses.isEmpty()) << losses.joinIntoString ("\n");
    EXPECT_TRUE (juce::File (revealed[0]).getChildFile ("Mix.wav").existsAsFile());
    EXPECT_TRUE (juce::File (revealed[0]).isAChildOf (home.folder.getFile()));

    // A second start while playing keeps playing.
    bar.onRecordStart();
    EXPECT_TRUE (bar.isRecording);
    EXPECT_EQ (transport.getState(), TransportController::Playing);
    bar.onRecordStop();
}

TEST_F (MainRecording, AFailedStartShowsTheManagersTextAndChangesNothing)
{
    ASSERT_TRUE (deviceOpen);
    // A file where the recordings folder should be: no session folder can be made in it.
    ASSERT_TRUE (home.recordings().getParentDirectory().createDirectory());
    ASSERT_TRUE (home.recordings().replaceWithText ("in the way"));

    bar.onRecordStart();
    ASSERT_EQ (errors.size(), 1);
    EXPECT_TRUE (errors[0].startsWith ("Could not create session directory: ")) << errors[0];
    EXPECT_FALSE (bar.isRecording);
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
}

TEST_F (MainRecording, WhatATakeLostIsToldAtStop)
{
    ASSERT_TRUE (deviceOpen);
    // A disk that takes the files' headers, then refuses every write, as a full one does.
    struct FullDisk : juce::FileOutputStream
    {
        FullDisk (const juce::File& f, std::atomic<bool>& full) : juce::FileOutputStream (f), isFull (full) {}
        bool write (const void* data, size_t size) override { return ! isFull && juce::FileOutputStream::write (data, size); }
        std::atomic<bool>& isFull;
    };
    std::atomic<bool> full { false };
    main.getRecordingManager().setOpenStreamForTesting ([&full] (const juce::File& f) { return std::make_unique<FullDisk> (f, full); });

    bar.onRecordStart();
    ASSERT_TRUE (bar.isRecording);
    full = true;
    auto* device = OfflineDeviceType::currentDevice (devices);
    ASSERT_NE (device, nullptr);
    const auto blocks = device->getBlocksCalled();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return device->getBlocksCalled() > blocks + 2; }, 10000));

    bar.onRecordStop();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return losses.size() == 1; }, 20000));
    EXPECT_TRUE (losses[0].startsWith ("The disk refused to write part of this take (it may be full):\n\n0:00.000 to ")) << losses[0];
    EXPECT_TRUE (losses[0].endsWith ("): Mix.wav")) << losses[0];
}

TEST_F (MainRecording, StopWaitsOnNoDiskAndTheFolderShowsOnceItsFilesAreComplete)
{
    ASSERT_TRUE (deviceOpen);
    const auto mix = recordUntilTheDiskStalls (100000, 50);

    const StallingDisk::Rescue rescue (disk, 10000);
    const auto stopAt = juce::Time::getMillisecondCounter();
    bar.onRecordStop();
    EXPECT_LT (juce::Time::getMillisecondCounter() - stopAt, 2000u) << "Stop waited on the disk";
    EXPECT_FALSE (bar.isRecording);
    deliverWhatWaits();
    EXPECT_TRUE (revealed.isEmpty()) << "shown before its files were complete";

    // The disk goes on: the folder shows, once, with its file complete.
    disk.release();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! revealed.isEmpty(); }, 20000));
    EXPECT_EQ (juce::File (revealed[0]), mix.getParentDirectory());
    juce::int64 frames = 0;
    EXPECT_EQ (wavcheck::headerProblem (mix, frames), "");
    EXPECT_GT (frames, 100000 / 6 + 50 * 512);
    EXPECT_EQ (frames % 512, 0);
    deliverWhatWaits();
    EXPECT_EQ (revealed.size(), 1);
    EXPECT_TRUE (losses.isEmpty()) << losses.joinIntoString ("\n");
}

TEST_F (MainRecording, AQuitEndsTheTakeAndWaitsForItsFilesWhileTheDiskTakesThem)
{
    ASSERT_TRUE (deviceOpen);
    const auto mix = recordUntilTheDiskStalls (100000, 100);

    bool quit = false;
    juce::String whenQuit;
    main.tryToQuit ([&] (bool mayQuit) {
        juce::int64 frames = 0;
        whenQuit = mayQuit ? wavcheck::headerProblem (mix, frames) : "refused";
        quit = true;
    });
    EXPECT_FALSE (bar.isRecording) << "the quit ended the take";
    EXPECT_FALSE (quit) << "the quit went on before the files were complete";

    // The window stays usable while the quit waits: an edit made then is asked about too.
    int askedToSave = 0;
    SessionManager::Dialogs dialogs;
    dialogs.askToSave = [&] (std::function<void (int)> answer) {
        ++askedToSave;
        answer (1); // Don't Save
    };
    main.getSessionManager().setDialogs (dialogs);
    main.getComposition().setName ("Edited while the quit waits");

    // A disk slower than real time: it takes a piece a good while apart, but it takes them.
    disk.slowDown (100);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quit; }, 60000));
    EXPECT_EQ (askedToSave, 1);
    EXPECT_EQ (whenQuit, "") << "the file was not complete when the quit went on";
    EXPECT_TRUE (questions.isEmpty()) << questions.joinIntoString ("\n");
    EXPECT_TRUE (revealed.isEmpty()) << "the take the quit ended was shown";
}

TEST_F (MainRecording, AQuitAsksWhileTheDiskTakesNothingAndQuitAnywayEndsAtOnceWithHeadersForWhatReachedTheDisk)
{
    ASSERT_TRUE (deviceOpen);
    const auto mix = recordUntilTheDiskStalls (100000, 50);
    bar.onRecordStop();

    bool quit = false, mayQuit = false;
    main.tryToQuit ([&] (bool answer) {
        quit = true;
        mayQuit = answer;
    });

    // Asked once the disk has taken nothing for a while, naming the take and what it still holds.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return questions.size() == 1; }, 20000));
    EXPECT_FALSE (quit);
    const auto& question = questions[0];
    EXPECT_TRUE (question.startsWith ("The recording in \"" + mix.getParentDirectory().getFullPathName() + "\" is not yet complete on the disk: "))
        << question;
    EXPECT_TRUE (question.contains (" KB of it is still to be written, and the disk has taken nothing of it for ")) << question;

    // Waiting on: asked again after as long a stall.
    answerQuestion (false);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return questions.size() == 2; }, 20000));
    EXPECT_FALSE (quit);

    // Quit anyway: at once, and the file keeps what reached the disk, its header complete.
    answerQuestion (true);
    EXPECT_TRUE (quit && mayQuit);
    ASSERT_TRUE (processEnd.waitForWrites (10000));
    juce::int64 frames = 0;
    EXPECT_EQ (wavcheck::headerProblem (mix, frames), "");
    EXPECT_GE (frames, 100000 / 6 - 16384);
    EXPECT_TRUE (revealed.isEmpty());

    // The disk goes on at last: the take left behind ends on its own.
    disk.release();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return processEnd.closeWhatLetGo() == 0; }, 20000));
}

TEST_F (MainRecording, ADiskThatTakesNothingDuringATakeIsToldWithinSecondsAndAgainWhenItTakesItAgain)
{
    ASSERT_TRUE (deviceOpen);
    recordUntilTheDiskStalls (100000, 0);
    const auto heldAt = juce::Time::getMillisecondCounter();
    {
        const StallingDisk::Rescue rescue (disk, 20000);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! notices.isEmpty(); }, 10000));
        EXPECT_LT (juce::Time::getMillisecondCounter() - heldAt, 5000u);
        EXPECT_TRUE (bar.isRecording);
        ASSERT_EQ (notices.size(), 1) << notices.joinIntoString ("\n");
        EXPECT_TRUE (notices[0].startsWith ("The disk is not taking the recording: ")) << notices[0];
        EXPECT_TRUE (notices[0].endsWith (" are held in memory.")) << notices[0];
        disk.release();
    }
    ASSERT_TRUE (pumpMessagesUntil ([this] { return notices.size() == 2; }, 10000));
    EXPECT_EQ (notices[1], "The disk is taking the recording again.");
    bar.onRecordStop();
}

TEST_F (MainRecording, TheObjectListCoversEverySpaceInOrder)
{
    auto& composition = main.getComposition();
    add (composition.getSpaceState (0), "Alpha", SpaceObjectType::WaveLooper);
    add (composition.getSpaceState (0), "Route", SpaceObjectType::Path);
    auto second = Space::createDefault ("Two", juce::Colours::grey);
    add (second, "Beta", SpaceObjectType::GrainCloud);
    second.getChildWithName (IDs::objects).appendChild (juce::ValueTree ("notAnObject"), nullptr);
    composition.addSpace (juce::ValueTree (IDs::space), -1); // no "objects": adds nothing
    composition.addSpace (second, -1);

    juce::StringArray listed;
    for (const auto& info : MainComponent::listObjectsToRecord (composition))
    {
        listed.add (info.name);
        EXPECT_TRUE (info.uuid.isNotEmpty());
    }
    EXPECT_EQ (listed.joinIntoString (","), "Alpha,Route,Beta");
}

//==============================================================================================
// The dialogs open real windows: on the display, one at a time.
namespace
{
using GuiMainRecording = MainRecording;

SettingsPanel* findSettingsPanel (const juce::String& title)
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
            if (window->getName() == title)
                return dynamic_cast<SettingsPanel*> (window->getContentComponent());
    return nullptr;
}

using GuiMainWithoutOutput = MainWithoutOutput;

/** Lists the devices connected when it first looks and never again, as JUCE's ALSA type does. */
struct ListOnceDeviceType : juce::AudioIODeviceType
{
    explicit ListOnceDeviceType (const juce::StringArray& connectedNow)
        : juce::AudioIODeviceType ("Offline"), connected (connectedNow) {}

    void scanForDevices() override
    {
        if (! std::exchange (scanned, true))
            names = connected;
    }
    juce::StringArray getDeviceNames (bool wantInputNames) const override { return wantInputNames ? juce::StringArray() : names; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        return asInput || device == nullptr ? -1 : names.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        return names.contains (outputName) ? new OfflineDeviceType::Device() : nullptr;
    }

    const juce::StringArray& connected;
    bool scanned = false;
    juce::StringArray names;
};

juce::String itemsOf (juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (box.getItemText (i));
    return items.joinIntoString (", ");
}
} // namespace

TEST_F (GuiMainWithoutOutput, BothDialogsListAnOutputThatTurnedUpAndChoosingItLetsPlayStart)
{
    juce::StringArray connected; // nothing at the start
    devices.addAudioDeviceType (std::make_unique<RescanningDeviceType> (
        "Offline", [&connected] {
            return std::make_unique<ListOnceDeviceType> (connected);
        },
        processEnd));
    ASSERT_TRUE (devices.initialise (0, 2, nullptr, false).isEmpty());
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    // An output is plugged in: the toolbar's "Settings" lists it, and choosing it opens it with
    // the engine as its callback.
    connected.add ("Offline");
    auto* gear = gearOf (main);
    ASSERT_NE (gear, nullptr);
    gear->triggerClick();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findSettingsPanel ("Settings") != nullptr; }, 2000));
    auto* list = findInTree<juce::ComboBox> (findSettingsPanel ("Settings")->getDeviceSelector());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (itemsOf (*list), "Offline, << none >>");

    auto* panel = findSettingsPanel ("Settings");
    const auto heightWithoutDevice = panel->getHeight();
    list->setSelectedItemIndex (0, juce::sendNotificationSync);
    auto* device = OfflineDeviceType::currentDevice (devices);
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isPlaying());
    EXPECT_EQ (main.getAudioEngine().getSampleRate(), 48000.0) << "the engine was told the device starts";

    // The selector grows by the device's rows; the recording rows move down below them.
    const auto selectorBottom = [panel] {
        int bottom = 0;
        for (auto* child : panel->getDeviceSelector().getChildren())
            bottom = juce::jmax (bottom, child->getBottom());
        return bottom;
    };
    EXPECT_TRUE (pumpMessagesUntil ([&] { return panel->getHeight() > heightWithoutDevice && panel->getHeight() == selectorBottom() + 76; }, 2000))
        << panel->getHeight() << " for a selector ending at " << selectorBottom();
    testimages::saveScreenshot (panel->createComponentSnapshot (panel->getLocalBounds()), "settings-after-a-device-turned-up.png");
    findSettingsPanel ("Settings")->findParentComponentOfClass<juce::DialogWindow>()->closeButtonPressed();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findSettingsPanel ("Settings") == nullptr; }, 2000));

    bar.getPlayButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return transport.getState() == TransportController::Playing; }, 2000));
    EXPECT_TRUE (alerts.isEmpty()) << alerts.joinIntoString ("\n");
    transport.stop();

    // Another one later: "Preferences" lists it beside the running one.
    connected.add ("USB Interface");
    main.showPreferencesDialog();
    ASSERT_TRUE (pumpMessagesUntil ([] { return findSettingsPanel ("Preferences") != nullptr; }, 2000));
    list = findInTree<juce::ComboBox> (findSettingsPanel ("Preferences")->getDeviceSelector());
    ASSERT_NE (list, nullptr);
    EXPECT_EQ (itemsOf (*list), "Offline, USB Interface, << none >>");
    EXPECT_EQ (list->getText(), "Offline");
    findSettingsPanel ("Preferences")->findParentComponentOfClass<juce::DialogWindow>()->closeButtonPressed();
    pumpMessagesUntil ([] { return findSettingsPanel ("Preferences") == nullptr; }, 2000);
}

TEST_F (GuiMainRecording, TheDeviceIsLockedWhileRecordingInBothDialogs)
{
    bar.onRecordStart();
    ASSERT_TRUE (bar.isRecording);

    // The toolbar's "Settings" and the command's "Preferences".
    for (const auto* title : { "Settings", "Preferences" })
    {
        SCOPED_TRACE (title);
        if (juce::String (title) == "Settings")
        {
            auto* gear = gearOf (main);
            ASSERT_NE (gear, nullptr);
            gear->triggerClick();
        }
        else
        {
            main.showPreferencesDialog();
        }
        ASSERT_TRUE (pumpMessagesUntil ([title] { return findSettingsPanel (title) != nullptr; }, 2000));
        auto* panel = findSettingsPanel (title);
        EXPECT_FALSE (panel->getDeviceSelector().isEnabled());

        bar.onRecordStop();
        EXPECT_TRUE (pumpMessagesUntil ([panel] { return panel->getDeviceSelector().isEnabled(); }, 2000));
        bar.onRecordStart();

        if (auto* window = panel->findParentComponentOfClass<juce::DialogWindow>())
            window->closeButtonPressed();
        pumpMessagesUntil ([title] { return findSettingsPanel (title) == nullptr; }, 2000);
    }
    bar.onRecordStop();
}

TEST_F (MainWithoutOutput, PlayAndRecordSayWhyAndDoNothing)
{
    ASSERT_EQ (devices.getCurrentAudioDevice(), nullptr);

    // At start: the device manager's reason, once, with where to choose a device.
    main.audioOutputFailedToOpen ("No audio output device could be opened.");
    ASSERT_EQ (alerts.size(), 1);
    EXPECT_EQ (alerts[0], "No audio output device could be opened.");

    // The alert names the places that exist: the menu item, as the menu bar shows it, and the
    // toolbar button, by its tooltip.
    const auto message = MainComponent::noAudioOutputMessage (alerts[0]);
    juce::String preferencesItem;
    const auto fileMenu = main.getMenuForIndex (0, {});
    for (juce::PopupMenu::MenuItemIterator item (fileMenu); item.next();)
        if (item.getItem().itemID == CommandIDs::showPreferences)
            preferencesItem = main.getMenuBarNames()[0] + " > " + item.getItem().text;
    EXPECT_EQ (preferencesItem, "File > Preferences...");
    EXPECT_TRUE (message.contains (preferencesItem)) << message;
    ASSERT_NE (gearOf (main), nullptr);
    const auto settingsButton = gearOf (main)->getTooltip();
    EXPECT_EQ (settingsButton, "Audio Settings");
    EXPECT_TRUE (message.contains (settingsButton + " button")) << message;

    bar.getPlayButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return alerts.size() == 2; }, 2000));
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    ASSERT_EQ (alerts.size(), 2);
    EXPECT_EQ (alerts[1], alerts[0]);

    // REC makes no session folder: the recordings folder is not even created.
    bar.onRecordStart();
    ASSERT_EQ (errors.size(), 1);
    EXPECT_EQ (errors[0], MainComponent::noAudioOutputMessage (alerts[0]));
    EXPECT_FALSE (bar.isRecording);
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    EXPECT_FALSE (home.recordings().exists());
}

TEST_F (MainRecording, ADeviceThatStopsCallingEndsTheTakeAndPlaybackAndIsClosedUntilChosenAgain)
{
    ASSERT_TRUE (deviceOpen);
    auto& composition = main.getComposition();
    add (composition.getSpaceState (0), "Kick", SpaceObjectType::WaveLooper);
    add (composition.getSpaceState (0), "Pad", SpaceObjectType::GrainCloud);
    const juce::String reason ("The audio device \"Offline\" stopped.");

    struct Take
    {
        int mode;
        juce::StringArray files;
    };
    const Take takes[] { { 1, { "Mix.wav" } }, { 2, { "Kick.wav", "Pad.wav" } } };

    for (const auto& take : takes)
    {
        SCOPED_TRACE (take.files[0]);
        auto* device = OfflineDeviceType::currentDevice (devices);
        ASSERT_NE (device, nullptr);
        const auto alertsBefore = alerts.size();
        const auto revealedBefore = revealed.size();
        bar.getRecordingModeBox().setSelectedId (take.mode, juce::dontSendNotification);

        // A device that calls back, with an error it recovers from, runs on: over a second and a
        // half of the main component's looks, nothing is said.
        bar.onRecordStart();
        ASSERT_TRUE (bar.isRecording);
        device->fail ("Broken pipe");
        const int recordedFrom = device->getBlocksCalled();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return device->getBlocksCalled() >= recordedFrom + 150; }, 10000));
        EXPECT_EQ (alerts.size(), alertsBefore);
        EXPECT_EQ (transport.getState(), TransportController::Playing);
        device->fail ({});

        // Its thread ends, as JUCE's ALSA thread does after a write it cannot recover from: the
        // device says it is open and playing, and calls nothing more.
        const auto stoppedAt = juce::Time::getMillisecondCounter();
        device->stopCallingAfter (5);
        bool saidPlaying = true;
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            if (alerts.size() > alertsBefore)
                return true; // the device is gone
            saidPlaying = saidPlaying && device->isPlaying() && device->isOpen();
            return false;
        },
                                        10000));
        EXPECT_GE (juce::Time::getMillisecondCounter() - stoppedAt, DeviceStallWatch::stallMs) << "told too soon";
        EXPECT_TRUE (saidPlaying) << "the device claimed to be open and playing until it was closed";
        ASSERT_EQ (alerts.size(), alertsBefore + 1);
        EXPECT_EQ (alerts.getReference (alertsBefore), reason);

        // The transport stopped, the device is closed, and the take ends as Stop ends it, every
        // file complete.
        EXPECT_EQ (transport.getState(), TransportController::Stopped);
        EXPECT_TRUE (pumpMessagesUntil ([this] { return ! bar.isRecording; }, 2000));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return revealed.size() > revealedBefore; }, 10000));
        const juce::File folder (revealed[revealed.size() - 1]);
        juce::int64 firstFrames = -1;
        for (const auto& name : take.files)
        {
            juce::int64 frames = 0;
            EXPECT_EQ (wavcheck::headerProblem (folder.getChildFile (name), frames), "") << name;
            EXPECT_GT (frames, 100 * 512) << name;
            EXPECT_EQ (frames % 512, 0) << name;
            if (firstFrames < 0)
                firstFrames = frames;
            EXPECT_EQ (frames, firstFrames) << name << ": the files of one take are as long as each other";
        }
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);

        // Play and REC refuse as without a device, naming the device that stopped.
        ASSERT_TRUE (pumpMessagesUntil ([this] { return bar.getPlayButton().isEnabled(); }, 2000));
        bar.getPlayButton().triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([&] { return alerts.size() == alertsBefore + 2; }, 2000));
        EXPECT_EQ (alerts[alerts.size() - 1], reason);
        EXPECT_EQ (transport.getState(), TransportController::Stopped);
        const auto takesSoFar = home.recordings().getNumberOfChildFiles (juce::File::findDirectories);
        const auto errorsBefore = errors.size();
        bar.onRecordStart();
        ASSERT_EQ (errors.size(), errorsBefore + 1);
        EXPECT_EQ (errors[errorsBefore], MainComponent::noAudioOutputMessage (reason));
        EXPECT_FALSE (bar.isRecording);
        EXPECT_EQ (home.recordings().getNumberOfChildFiles (juce::File::findDirectories), takesSoFar);

        // Chosen again (the device selector asks the manager for the same setup), it opens afresh
        // and plays at once.
        EXPECT_EQ (devices.setAudioDeviceSetup (devices.getAudioDeviceSetup(), true), "");
        ASSERT_NE (OfflineDeviceType::currentDevice (devices), nullptr);
        bar.getPlayButton().triggerClick();
        EXPECT_TRUE (pumpMessagesUntil ([this] { return transport.getPositionInSeconds() > 0.1; }, 5000));
        EXPECT_EQ (alerts.size(), alertsBefore + 2);
        transport.stop();
    }
}

TEST_F (MainRecording, AnOutputThatStopsIsToldBeforeTheTakeEndsWhichMayWaitOnTheDisk)
{
    // Ending a take writes on this thread what its files still lack: on a slow disk that takes
    // seconds, and the alert must not wait for it.
    ASSERT_TRUE (deviceOpen);
    auto* device = OfflineDeviceType::currentDevice (devices);
    ASSERT_NE (device, nullptr);
    int alertsWhenTheTakeEnded = -1;
    main.openOnDesktop = [&] (const juce::String& target) {
        alertsWhenTheTakeEnded = alerts.size();
        revealed.add (target);
        return true;
    };

    bar.onRecordStart();
    ASSERT_TRUE (bar.isRecording);
    device->stopCallingAfter (5);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return revealed.size() == 1; }, 10000));
    EXPECT_EQ (alertsWhenTheTakeEnded, 1) << "the take ended before the user was told";
    EXPECT_FALSE (bar.isRecording);
}

TEST_F (MainRecording, ADeviceThatClosesItselfIsToldOnceWithWhyAlsoWhenPlayOrRecComesFirst)
{
    // As JUCE's JACK device does when its server goes away; Play or REC is pressed before the
    // window's next look at the device.
    ASSERT_TRUE (deviceOpen);
    for (const bool recording : { false, true })
    {
        SCOPED_TRACE (recording ? "REC" : "Play");
        alerts.clear();
        errors.clear();
        auto* device = OfflineDeviceType::currentDevice (devices);
        ASSERT_NE (device, nullptr);
        device->closeItselfAfter (0);
        for (int i = 0; i < 500 && device->isOpen(); ++i)
            juce::Thread::sleep (10);
        ASSERT_FALSE (device->isOpen());

        if (recording)
            bar.onRecordStart();
        else
            EXPECT_FALSE (bar.mayPlay());
        ASSERT_EQ (alerts.size(), 1);
        EXPECT_EQ (alerts[0], "The audio device \"Offline\" stopped: it closed itself.");
        EXPECT_TRUE (errors.isEmpty()) << errors[0];
        EXPECT_FALSE (bar.isRecording);
        EXPECT_EQ (transport.getState(), TransportController::Stopped);
        EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
        pumpMessagesFor (600);
        EXPECT_EQ (alerts.size(), 1) << "told once";

        ASSERT_EQ (devices.setAudioDeviceSetup (devices.getAudioDeviceSetup(), true), "");
    }
}

TEST_F (MainRecording, ADeviceStuckInAWriteIsToldAndClosedWithoutWaitingAndAnotherCanBeChosen)
{
    ASSERT_TRUE (deviceOpen);
    auto* device = OfflineDeviceType::currentDevice (devices);
    ASSERT_NE (device, nullptr);
    const juce::String reason ("The audio device \"Offline\" stopped.");

    // A take runs when the device's thread comes to wait in a write that does not return.
    // Closing the device would wait on that write for good, and the window with it; the rescue
    // lets it go after 5 s.
    bar.onRecordStart();
    ASSERT_TRUE (bar.isRecording);
    const auto stuckAt = juce::Time::getMillisecondCounter();
    {
        const OfflineDeviceType::Rescue rescue (*device, 5000);
        device->stickAfter (5);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! alerts.isEmpty(); }, 10000));
    }
    EXPECT_LT (juce::Time::getMillisecondCounter() - stuckAt, 3000u) << "the window waited on the device";

    // Told, the transport stopped, the take complete, the device closed as far as the window
    // knows: it is left behind, stopped, until its thread ends.
    EXPECT_EQ (alerts[0], reason);
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return revealed.size() == 1; }, 2000));
    juce::int64 frames = 0;
    EXPECT_EQ (wavcheck::headerProblem (juce::File (revealed[0]).getChildFile ("Mix.wav"), frames), "");
    EXPECT_EQ (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (DeviceSupervisor::getNumLeftBehind (processEnd), 1);

    // Play refuses with the reason; chosen again, the device opens afresh and plays.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return bar.getPlayButton().isEnabled(); }, 2000));
    bar.getPlayButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return alerts.size() == 2; }, 2000));
    EXPECT_EQ (alerts[1], reason);
    EXPECT_EQ (devices.setAudioDeviceSetup (devices.getAudioDeviceSetup(), true), "");
    ASSERT_NE (OfflineDeviceType::currentDevice (devices), nullptr);
    bar.getPlayButton().triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return transport.getPositionInSeconds() > 0.1; }, 5000));
    transport.stop();

    // The write fails at last and the thread ends: a later look closes what was left behind.
    device->releaseStuckWrite();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return DeviceSupervisor::getNumLeftBehind (processEnd) == 0; }, 2000));
    EXPECT_EQ (alerts.size(), 2) << "told once, not again at the close";
}

TEST_F (MainRecording, WaitAsksAgainOnlyOnceTheDiskHasTakenNothingForAsLongAgain)
{
    ASSERT_TRUE (deviceOpen);
    recordUntilTheDiskStalls (100000, 200);
    bar.onRecordStop();

    bool quit = false;
    main.tryToQuit ([&] (bool) { quit = true; });
    ASSERT_TRUE (pumpMessagesUntil ([this] { return questions.size() == 1; }, 20000));

    // Wait: not asked again at once, but once the disk has taken nothing for as long again.
    const auto stall = RecordingManager::noProgressMs;
    const auto waitedAt = juce::Time::getMillisecondCounter();
    answerQuestion (false);
    EXPECT_FALSE (pumpMessagesUntil ([this] { return questions.size() > 1; }, (int) stall - 500)) << "asked again at once";
    ASSERT_TRUE (pumpMessagesUntil ([this] { return questions.size() == 2; }, 20000)) << "never asked again";
    EXPECT_GE (juce::Time::getMillisecondCounter() - waitedAt, stall);
    EXPECT_FALSE (quit);

    // Wait again; half a stall later the disk takes some more and stalls anew: the question
    // waits for a whole stall counted from what it took, not from the answer.
    answerQuestion (false);
    EXPECT_FALSE (pumpMessagesUntil ([this] { return questions.size() > 2; }, (int) stall / 2));
    const auto written = [this] { return main.getRecordingManager().getUnfinishedTakes().bytesWritten; };
    const auto writtenBefore = written();
    disk.slowDown (50);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return written() > writtenBefore; }, 5000));
    disk.hold();
    const auto tookAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (disk.waitForAStalledWrite());
    ASSERT_TRUE (pumpMessagesUntil ([this] { return questions.size() == 3; }, 20000)) << "never asked again";
    // Less the quarter of a second in which the wait may have seen it first.
    EXPECT_GE (juce::Time::getMillisecondCounter() - tookAt, stall - 250) << "what the disk took was not seen";
    EXPECT_FALSE (quit);

    // The disk goes on: the question is withdrawn and the quit goes on by itself.
    disk.release();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return quit; }, 20000));
    EXPECT_EQ (answerQuestion, nullptr);
    EXPECT_EQ (questions.size(), 3);
}
