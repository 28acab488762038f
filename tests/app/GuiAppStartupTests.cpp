#include <gtest/gtest.h>

#include "support/AppHome.h"
#include "support/AppProcess.h"
#include "support/OtherUser.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int countLinesStartingWith (const juce::File& file, const juce::String& prefix)
{
    juce::StringArray lines;
    file.readLines (lines);
    int n = 0;
    for (const auto& line : lines)
        if (line.startsWith (prefix))
            ++n;
    return n;
}
} // namespace

/** Each test starts the real application with a fresh home on the X display. */
class GuiAppStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        atoms = x11test::internWindowManagerAtoms();
        ASSERT_TRUE (appHome.isReady());
    }

    std::shared_ptr<void> atoms;
    AppHome appHome;
    const juce::File& home = appHome.home;
};

TEST_F (GuiAppStartup, StartsAsSingleInstanceAndQuitsCleanly)
{
    const auto& settingsFile = appHome.settings;

    const auto firstLog = home.getChildFile ("first.log");
    const auto secondLog = home.getChildFile ("second.log");
    // The window carries the application's name until the session first changes.
    const juce::String title ("Tolvo");

    // The two starts see different runtime folders: one lock per user all the same.
    const auto runtime = home.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    AppProcess first (home, firstLog, { runtime });
    const auto mainWindow = x11test::waitForSettledWindow (title, 30000);
    ASSERT_TRUE (mainWindow.has_value()) << firstLog.loadFileAsString();

    // No sound card here: the failure is logged once and said once, over the window, with the
    // device manager's reason. It stays up while the rest goes on.
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 10000))
        << firstLog.loadFileAsString();

    const std::vector<unsigned long> windows { mainWindow->id };
    ASSERT_EQ (x11test::findWindowsNamed (title), windows);
    x11test::ActivationRequests activations;
    {
        AppProcess second (home, secondLog);
        ASSERT_TRUE (second.finishes (20000));
        EXPECT_EQ (second.howItEnded(), "exit status 0");
    }
    EXPECT_EQ (x11test::findWindowsNamed (title).size(), 1u) << "the second start opened no window";
    EXPECT_TRUE (activations.waitFor (windows.front(), 10000)) << "the running window was not brought to the front\n"
                                                               << secondLog.loadFileAsString();

    ASSERT_TRUE (x11test::requestClose (windows.front()));
    ASSERT_TRUE (first.finishes (20000)) << "the window's close request did not end the application";
    EXPECT_EQ (first.howItEnded(), "exit status 0");
    EXPECT_TRUE (x11test::findWindowsNamed (title).empty());

    EXPECT_EQ (countLinesStartingWith (firstLog, "Audio device init error: "), 1) << firstLog.loadFileAsString();

    const auto settings = juce::parseXML (settingsFile);
    ASSERT_NE (settings, nullptr);
    juce::StringArray keys;
    for (auto* value : settings->getChildIterator())
        keys.add (value->getStringAttribute ("name"));
    EXPECT_TRUE (keys.contains ("lastUpdateCheck")) << keys.joinIntoString (",");
    EXPECT_TRUE (keys.contains ("pluginList")) << keys.joinIntoString (",");
    EXPECT_TRUE (keys.contains ("updateEndpoint")) << "settings the application does not own are kept";
}

TEST_F (GuiAppStartup, ALockThatCannotBeUsedIsToldAndTheWindowStillOpens)
{
    // What stands where the lock or the settings folder should be. Nobody holds a lock of this
    // user's, so nothing of theirs runs: each start opens its window and says what is in the way.
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& folder)> leave; // in the settings folder's place
        bool folderIsInTheWay;                                // else the lock file is
        const char* reason;
        bool settingsAreLost;
        std::function<bool (const juce::File& folder)> leftAsItWas;
        bool onlyAsRoot = false; // only root can give a file to another user
    };

    const auto lockIn = [] (const juce::File& folder) { return folder.getChildFile ("Tolvo.lock"); };
    const Case cases[] = {
        { "a link where the lock file should be",
          [&] (auto& folder) { return folder.getSiblingFile ("elsewhere").createSymbolicLink (lockIn (folder), false); }, false,
          "it is a symbolic link", false,
          [&] (auto& folder) { return lockIn (folder).isSymbolicLink() && ! folder.getSiblingFile ("elsewhere").exists(); } },
        { "a file where the settings folder should be",
          [] (auto& folder) { return folder.deleteRecursively() && folder.replaceWithText ("x"); }, true, "Not a directory", true,
          [] (auto& folder) { return folder.loadFileAsString() == "x"; } },
        { "another user's lock file, open to all and held by them",
          [&] (auto& folder) { return lockIn (folder).replaceWithText ("") && otheruser::giveAwayOpenToAll (lockIn (folder)); }, false,
          "it belongs to another user", false,
          [&] (auto& folder) { return otheruser::isNobodys (lockIn (folder)) && lockIn (folder).getSize() == 0; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.onlyAsRoot && ::geteuid() != 0)
            continue;

        AppHome fresh;
        ASSERT_TRUE (fresh.isReady());
        const auto folder = fresh.home.getChildFile (".Tolvo");
        const auto log = fresh.home.getChildFile ("app.log");
        ASSERT_TRUE (c.leave (folder));
        const int held = c.onlyAsRoot ? otheruser::holdLock (lockIn (folder)) : -1;

        AppProcess app (fresh.home, log);
        ASSERT_TRUE (x11test::waitFor ([&] { return app.hasEnded() || x11test::findWindowsNamed ("Tolvo").size() == 1; }, 30000));
        ASSERT_FALSE (app.hasEnded()) << "the start ended (" << app.howItEnded() << ") as if another instance ran\n"
                                      << log.loadFileAsString();
        ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("Instance Lock Failed").size() == 1; }, 10000))
            << log.loadFileAsString();

        const auto text = log.loadFileAsString();
        const auto failedPath = c.folderIsInTheWay ? folder : lockIn (folder);
        EXPECT_FALSE (text.contains ("already running")) << text;
        EXPECT_TRUE (text.contains ("Tolvo could not use its instance lock \"" + failedPath.getFullPathName() + "\": " + c.reason)) << text;
        EXPECT_EQ (text.contains ("Its settings will not be kept this run either: \"" + folder.getFullPathName() + "\" is a file, not a folder."),
                   c.settingsAreLost)
            << text;
        EXPECT_EQ (text.contains ("settings"), c.settingsAreLost) << text;
        EXPECT_FALSE (folder.getChildFile ("Tolvo.socket").exists()) << "only the holder of the lock listens";

        // The alerts are dismissed as a user would, then the window closes the application.
        for (const auto* title : { "Instance Lock Failed", "No Audio Output" })
            EXPECT_TRUE (x11test::closeWindowsNamed (title, 10000)) << title;

        const auto windows = x11test::findWindowsNamed ("Tolvo");
        ASSERT_EQ (windows.size(), 1u);
        ASSERT_TRUE (x11test::requestClose (windows.front()));
        ASSERT_TRUE (app.finishes (20000));
        EXPECT_EQ (app.howItEnded(), "exit status 0");

        if (held >= 0)
            ::close (held);
        EXPECT_TRUE (c.leftAsItWas (folder)) << "what was in the way is left as it was";
        lockIn (folder).deleteFile(); // a dangling link would keep the home from being removed
    }
}

TEST_F (GuiAppStartup, OutputToAPipeWithNoReaderDoesNotEndTheApplication)
{
    AppProcess app (home, AppProcess::BrokenOutput {});
    ASSERT_TRUE (app.isStarted());

    // No sound card here: the start logs that before the alert that says so appears.
    ASSERT_TRUE (x11test::waitFor ([&] { return app.hasEnded() || x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 30000));
    ASSERT_FALSE (app.hasEnded()) << "it wrote its first log line and was " << app.howItEnded();

    EXPECT_TRUE (x11test::closeWindowsNamed ("No Audio Output", 10000));
    const auto windows = x11test::findWindowsNamed ("Tolvo");
    ASSERT_EQ (windows.size(), 1u);
    ASSERT_TRUE (x11test::requestClose (windows.front()));
    ASSERT_TRUE (app.finishes (20000));
    EXPECT_EQ (app.howItEnded(), "exit status 0") << "shut-down writes to the broken pipe too";
}

TEST (GuiAppStartupWindows, TheMainWindowIsMappedOnceAtItsPlace)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Every top-level window the start maps is heard, as a window manager would hear it. With an
    // output device there is no alert: the main window should be the only one, mapped once.
    x11test::TopLevelMaps maps;
    RunningApp app ("Maps.quendo", true);
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_FALSE (app.getLog().contains ("Audio device init error: ")) << app.getLog();

    const auto window = (unsigned long) app.window.getLargeIntValue();
    EXPECT_EQ (maps.created(), std::vector<unsigned long> { window }) << "no stand-in is made and replaced";
    const auto shown = x11test::findShownWindowsNamed ("Tolvo");
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_GT (shown.front().bounds.getX(), 0) << "centred on the screen, not left at its top-left";
    EXPECT_GT (shown.front().bounds.getY(), 0) << "centred on the screen, not left at its top-left";

    ASSERT_TRUE (x11test::requestClose (window));
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (maps.mapped(), std::vector<unsigned long> { window }) << "no window but the main one is shown, once";
}

TEST_F (GuiAppStartup, SettingsThatCannotBeKeptAreToldThoughTheLockIsTaken)
{
    // The lock is this user's and free, so the start takes it; the settings cannot be written
    // all the same, and the run must not drop them in silence.
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& folder)> leave; // in the settings folder
        const char* problem;                                  // "$F": the settings folder
        bool onlyAsNormalUser;                                // root may write anywhere
    };
    const auto settingsIn = [] (const juce::File& folder) { return folder.getChildFile ("Tolvo.settings"); };
    const Case cases[] = {
        { "a folder where the settings file should be",
          [&] (auto& folder) { return settingsIn (folder).deleteFile() && settingsIn (folder).createDirectory().wasOk(); },
          "\"$F/Tolvo.settings\" is a folder", false },
        { "a read-only folder that already holds this user's lock file",
          [] (auto& folder) {
              return folder.getChildFile ("Tolvo.lock").create().wasOk() && ::chmod (folder.getFullPathName().toRawUTF8(), 0555) == 0;
          },
          "\"$F\" cannot be written to: Permission denied", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.onlyAsNormalUser && ::geteuid() == 0)
            continue;

        AppHome fresh;
        ASSERT_TRUE (fresh.isReady());
        const auto folder = fresh.home.getChildFile (".Tolvo");
        const auto log = fresh.home.getChildFile ("app.log");
        ASSERT_TRUE (c.leave (folder));

        AppProcess app (fresh.home, log);
        ASSERT_TRUE (x11test::waitFor ([&] { return app.hasEnded() || x11test::findWindowsNamed ("Settings Will Not Be Kept").size() == 1; }, 30000))
            << log.loadFileAsString();
        ASSERT_FALSE (app.hasEnded()) << app.howItEnded() << "\n"
                                      << log.loadFileAsString();

        const auto text = log.loadFileAsString();
        const auto problem = juce::String (c.problem).replace ("$F", folder.getFullPathName());
        EXPECT_TRUE (text.contains ("Tolvo's settings will not be kept this run: " + problem)) << text;
        EXPECT_TRUE (text.contains ("are lost when it quits.")) << text;
        EXPECT_FALSE (text.contains ("instance lock")) << "the lock was taken\n"
                                                       << text;

        for (const auto* title : { "Settings Will Not Be Kept", "No Audio Output" })
            EXPECT_TRUE (x11test::closeWindowsNamed (title, 10000)) << title;
        const auto windows = x11test::findWindowsNamed ("Tolvo");
        ASSERT_EQ (windows.size(), 1u);
        ASSERT_TRUE (x11test::requestClose (windows.front()));
        ASSERT_TRUE (app.finishes (20000));
        EXPECT_EQ (app.howItEnded(), "exit status 0");
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    }
}
