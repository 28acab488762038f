#include <gtest/gtest.h>

#include "DeviceEndToEnd.h"
#include "audio/WavHeaderRescue.h"

using namespace devicetest;

TEST (GuiAudioDeviceEndToEnd, ADeviceThatAppearsAfterAStartWithoutOneIsChosenInThePreferencesAndPlays)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Device.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    ASSERT_TRUE (app.getLog().contains ("Audio device init error: ")) << "the start found no output\n"
                                                                      << app.getLog();

    // An output turns up while the application runs, as a sound card plugged in would; the
    // preferences' output list offers it first, and choosing it opens it.
    ASSERT_TRUE (app.provideAudioOutput());
    ASSERT_NO_FATAL_FAILURE (chooseFirstOutputInPreferences (app));

    // REC starts the transport and a mix recording, which only a running device feeds.
    const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
    EXPECT_GT (recordAWhile (app, transport), 44100 / 4) << "blocks were rendered for a while";

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}

TEST (GuiAudioDeviceEndToEnd, AnOutputPulledOutWhileRecordingEndsTheTakeSaysSoAndPlaysAgainOnceChosenAgain)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Unplug.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    ASSERT_TRUE (app.provideUnpluggableAudioOutput());
    ASSERT_NO_FATAL_FAILURE (chooseFirstOutputInPreferences (app));

    // A take runs when the output is pulled out: the application's writes to it fail, and
    // JUCE's device thread ends without a word.
    const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
    ASSERT_NE (startATake (app, transport, 288000), juce::File()); // a second at 48 kHz
    ASSERT_TRUE (app.unplugAudioOutput());

    // The application notices, ends the take with its file complete, and says so.
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 10000))
        << app.getLog();
    // The device by the name the preferences list it under (its ALSA description).
    EXPECT_TRUE (app.getLog().contains ("Audio device stopped: The audio device \"Test output without a sound card\" stopped."))
        << app.getLog();
    ASSERT_TRUE (x11test::waitFor ([&] { return revealedFolders (app).size() == 1; }, 10000)) << app.getLog();
    EXPECT_GT (completeMixFrames (revealedFolders (app)[0]), 44100 / 2) << "the second before the output went";
    ASSERT_TRUE (x11test::closeWindowsNamed ("No Audio Output", 10000));

    // Plugged back in and chosen again, it plays and records without a restart.
    ASSERT_TRUE (app.provideUnpluggableAudioOutput());
    ASSERT_NO_FATAL_FAILURE (chooseFirstOutputInPreferences (app));
    EXPECT_GT (recordAWhile (app, transport), 44100 / 4) << "blocks were rendered for a while";
    EXPECT_TRUE (x11test::findWindowsNamed ("No Audio Output").empty());

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}

TEST (GuiAudioDeviceEndToEnd, AnOutputWhoseWritesNeverReturnIsToldAndNeitherTheWindowNorQuitWaitsOnIt)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Stuck.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    ASSERT_TRUE (app.provideUnpluggableAudioOutput (true));
    ASSERT_NO_FATAL_FAILURE (chooseFirstOutputInPreferences (app));

    // The output's reader stops reading but stays: once its pipe is full, the device's thread
    // waits in a write that does not return.
    const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
    ASSERT_NE (startATake (app, transport, 288000), juce::File()); // a second at 48 kHz
    ASSERT_TRUE (app.unplugAudioOutput());

    // Told as any stopped device is, the take ended complete.
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 20000))
        << app.getLog();
    ASSERT_TRUE (x11test::waitFor ([&] { return revealedFolders (app).size() == 1; }, 10000)) << app.getLog();
    EXPECT_GT (completeMixFrames (revealedFolders (app)[0]), 44100 / 2);
    ASSERT_TRUE (x11test::closeWindowsNamed ("No Audio Output", 10000));

    // The window still answers: closing that device would have waited on the write for good.
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+s" });
    EXPECT_TRUE (x11test::waitFor ([&] { return app.sessionFile.existsAsFile(); }, 10000)) << "the save was not made\n"
                                                                                           << app.getLog();

    // Quit ends the process within seconds, the settings written, though the write still waits.
    const auto settings = app.sessionFile.getParentDirectory().getSiblingFile (".Tolvo/Tolvo.settings");
    ASSERT_TRUE (settings.deleteFile());
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (10000)) << "the process stayed after its window went\n"
                                          << app.getLog();
    EXPECT_EQ (app.howItEnded(), "exit status 0") << app.getLog();
    EXPECT_TRUE (settings.loadFileAsString().contains ("pluginList")) << settings.loadFileAsString();

    // Its lock went with it: the next start shows its window.
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (10000)) << app.getLog();
    EXPECT_EQ (app.howItEnded(), "exit status 0") << app.getLog();
}

TEST (GuiAudioDeviceEndToEnd, AnotherOutputIsChosenWithoutWaitingOnOneStuckInAWriteWhichIsClosedOnceItLetsGo)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Only the test's outputs are listed: the stuck one first, another second.
    RunningApp app ("Another.quendo", { .alsaFromHomeOnly = true });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    ASSERT_TRUE (app.provideUnpluggableAudioOutput (true));
    ASSERT_NO_FATAL_FAILURE (chooseOutputInPreferences (app, 1));

    const apptest::TransportButtons transport { apptest::WindowLayout (app.width, app.height) };
    ASSERT_NE (startATake (app, transport, 288000), juce::File());
    ASSERT_TRUE (app.unplugAudioOutput());
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 20000))
        << app.getLog();
    ASSERT_TRUE (x11test::closeWindowsNamed ("No Audio Output", 10000));

    // The other output is chosen while the first one's write still waits: the preferences close
    // as usual, and it records.
    ASSERT_NO_FATAL_FAILURE (chooseOutputInPreferences (app, 2));
    EXPECT_GT (recordAWhile (app, transport), 44100 / 4) << "blocks were rendered for a while";

    // The stuck write fails at last: the device left behind is closed, and nothing else happens.
    EXPECT_TRUE (app.getLog().contains ("The audio device \"Test output without a sound card\" is left open")) << app.getLog();
    ASSERT_TRUE (app.releaseStuckAudioOutput());
    EXPECT_TRUE (x11test::waitFor ([&] { return app.getLog().contains ("that was left open lets go and is closed"); }, 10000)) << app.getLog();
    juce::Thread::sleep (1000);
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+s" });
    EXPECT_TRUE (x11test::waitFor ([&] { return app.sessionFile.existsAsFile(); }, 10000)) << "the save was not made\n"
                                                                                           << app.getLog();
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (10000)) << app.getLog();
    EXPECT_EQ (app.howItEnded(), "exit status 0") << app.getLog();
}

namespace
{
/** A recordings folder on a disk that stalls while the test holds it: the application runs with
    StallingDiskPreload, its writes into files of the folder waiting while the folder holds
    ".stalled". */
struct StalledRecordings
{
    juce::TemporaryFile temporary;
    const juce::File folder = temporary.getFile();

    StalledRecordings() { folder.createDirectory(); }
    ~StalledRecordings() { folder.deleteRecursively(); }

    /** The application's settings send its takes here. */
    bool prepare (const juce::File& home) const
    {
        juce::PropertiesFile settings (home.getChildFile (".Tolvo/Tolvo.settings"), juce::PropertiesFile::Options());
        settings.setValue ("recordingDir", folder.getFullPathName());
        return settings.saveIfNeeded();
    }

    /** What the application is started with: the preloaded disk, after AddressSanitizer's shared
        runtime when this build uses one (it must come first). */
    juce::StringArray environment() const
    {
        juce::StringArray preload;
        for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
            if (line.contains ("/libclang_rt.asan"))
                preload.addIfNotAlreadyThere (line.fromFirstOccurrenceOf ("/", true, false).trim());
        preload.add (TOLVO_STALLING_DISK_PATH);
        return { "LD_PRELOAD=" + preload.joinIntoString (":"), "TOLVO_STALLED_FOLDER=" + folder.getFullPathName() };
    }

    RunningApp::Options options()
    {
        return { .withAudioOutput = true, .prepareHome = [this] (const juce::File& home) { return prepare (home); }, .environment = environment() };
    }

    /** The take's mix file, once its take has begun. */
    juce::File mix() const { return folder.findChildFiles (juce::File::findFiles, true, "Mix.wav")[0]; }

    /** Holds the disk and waits until one of the application's writes waits on it. */
    bool hold() const
    {
        return folder.getChildFile (".stalled").create().wasOk()
               && x11test::waitFor ([this] { return folder.getChildFile (".write-waiting").exists(); }, 20000);
    }

    bool release() const { return folder.getChildFile (".stalled").deleteFile(); }
};

} // namespace

/** The application started on a recordings folder on a disk that stalls, and a take begun, as a
    user would, with REC: once the take's file holds three seconds at 48 kHz, the disk takes
    nothing more. */
struct GuiRecordingOnAStalledDisk : ::testing::Test
{
    void SetUp() override
    {
        if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
            GTEST_SKIP() << why;

        app = std::make_unique<RunningApp> ("Stalled.quendo", recordings.options());
        ASSERT_TRUE (app->isStarted());
        ASSERT_TRUE (app->waitForMainWindow()) << app->getLog();
        transport = std::make_unique<apptest::TransportButtons> (apptest::WindowLayout (app->width, app->height));
        app->clickAt (transport->record.x, transport->record.y);
        ASSERT_TRUE (x11test::waitFor ([this] { return recordings.mix().getSize() >= 3 * 288000; }, 20000)) << app->getLog();
        ASSERT_TRUE (recordings.hold()) << app->getLog();
        heldAt = juce::Time::getMillisecondCounter();
    }

    /** What a crash would leave of the take's file: its frames as a reader reads them. */
    juce::int64 framesReadable() const
    {
        const juce::TemporaryFile copy (".wav");
        if (! recordings.mix().copyFileTo (copy.getFile()))
            return -1;
        std::unique_ptr<juce::AudioFormatReader> reader (juce::WavAudioFormat().createReaderFor (copy.getFile().createInputStream().release(), true));
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    /** The whole frames the take's file holds, whatever its header says. */
    juce::int64 framesOnDisk() const { return WavHeaderRescue::framesIn (recordings.mix(), 48000.0); }

    StalledRecordings recordings;
    std::unique_ptr<RunningApp> app;
    std::unique_ptr<apptest::TransportButtons> transport;
    juce::uint32 heldAt = 0;
};

TEST_F (GuiRecordingOnAStalledDisk, TheDiskTakingNothingIsToldWithinSecondsAndTheFileReadsUpToAMomentBefore)
{
    auto& app = *this->app;
    // Told while the take goes on, in a window that blocks nothing.
    ASSERT_TRUE (x11test::waitFor ([&] { return app.getLog().contains ("Recording disk: The disk is not taking the recording: "); }, 10000))
        << app.getLog();
    EXPECT_LT (juce::Time::getMillisecondCounter() - heldAt, 5000u);
    EXPECT_TRUE (x11test::waitForSettledWindow ("Recording Disk", 10000).has_value());

    // What a crash would leave now reads up to a moment before the disk stopped.
    const auto readable = framesReadable();
    EXPECT_GE (readable, framesOnDisk() - 2 * 48000) << "of " << framesOnDisk();
    EXPECT_GT (readable, 0);

    // The disk goes on: told too.
    ASSERT_TRUE (recordings.release());
    ASSERT_TRUE (x11test::waitFor ([&] { return app.getLog().contains ("Recording disk: The disk is taking the recording again."); }, 10000))
        << app.getLog();
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}

TEST_F (GuiRecordingOnAStalledDisk, StopOnADiskThatStallsLeavesTheWindowAnsweringAndTheTakeIsShownOnceItsFileIsComplete)
{
    auto& app = *this->app;
    // Stop, then a save: the window answers while the disk takes nothing of the take.
    app.clickAt (transport->stop.x, transport->stop.y);
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+s" });
    EXPECT_TRUE (x11test::waitFor ([&] { return app.sessionFile.existsAsFile(); }, 10000)) << "the window waited on the disk\n"
                                                                                           << app.getLog();
    EXPECT_TRUE (revealedFolders (app).isEmpty()) << "shown before its file was complete";

    // The disk goes on: the folder is shown once the file is complete.
    ASSERT_TRUE (recordings.release());
    ASSERT_TRUE (x11test::waitFor ([&] { return revealedFolders (app).size() == 1; }, 20000)) << app.getLog();
    EXPECT_EQ (juce::File (revealedFolders (app)[0]), recordings.mix().getParentDirectory());
    EXPECT_GT (completeMixFrames (revealedFolders (app)[0]), 48000);

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (revealedFolders (app).size(), 1);
}

TEST_F (GuiRecordingOnAStalledDisk, QuitWhileTheDiskTakesNothingOfATakeAsksAndQuitAnywayEndsTheProcessWithinSeconds)
{
    auto& app = *this->app;
    // Quit ends the take and waits for it; the disk taking nothing, the user is asked.
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
    const auto question = x11test::waitForSettledWindow ("Recording Not Yet Written", 20000);
    ASSERT_TRUE (question.has_value()) << app.getLog();
    EXPECT_FALSE (app.waitForExit (0)) << "the process went before the take's file was complete";

    // Quit Anyway: the process ends within seconds, though the disk still takes nothing (the
    // header cannot be written either), its settings kept and the take logged as unfinished.
    const auto settings = app.sessionFile.getParentDirectory().getSiblingFile (".Tolvo/Tolvo.settings");
    ASSERT_TRUE (settings.deleteFile());
    user ({ "windowfocus", "--sync", juce::String (question->id) });
    const auto answeredAt = juce::Time::getMillisecondCounter();
    user ({ "key", "q" });
    ASSERT_TRUE (app.waitForExit (10000)) << "Quit Anyway did not end the process\n"
                                          << app.getLog();
    EXPECT_LT (juce::Time::getMillisecondCounter() - answeredAt, 10000u);
    EXPECT_EQ (app.howItEnded(), "exit status 0") << app.getLog();
    EXPECT_TRUE (settings.loadFileAsString().contains ("recordingDir"));
    EXPECT_TRUE (app.getLog().contains ("The recording in \"" + recordings.mix().getParentDirectory().getFullPathName() + "\" is left unfinished with "))
        << app.getLog();
    EXPECT_TRUE (revealedFolders (app).isEmpty());
    EXPECT_GT (recordings.mix().getSize(), 3 * 288000) << "what reached the disk is kept";
    const auto readable = framesReadable();
    EXPECT_GE (readable, framesOnDisk() - 2 * 48000) << "of " << framesOnDisk() << ": the header was not kept up to date";

    // Its lock went with it: the next start shows its window.
    ASSERT_TRUE (recordings.release());
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (10000)) << app.getLog();
}
