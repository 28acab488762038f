#include <gtest/gtest.h>

#include "support/AppHome.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"

#include <juce_core/juce_core.h>

namespace
{
/** One run of the real application with its own home folder and its output in a file; with a
    runtime folder, XDG_RUNTIME_DIR names it, else the variable is unset. */
class AppProcess
{
public:
    AppProcess (const juce::File& home, const juce::File& log, const juce::File& runtime = {})
    {
        // Arguments travel as positional parameters, so no path is ever parsed by the shell.
        process.start (juce::StringArray { "/bin/sh", "-c",
                                           "if [ -n \"$3\" ]; then export XDG_RUNTIME_DIR=\"$3\"; else unset XDG_RUNTIME_DIR; fi; "
                                           "HOME=\"$1\" exec \"$0\" >\"$2\" 2>&1",
                                           TOLVO_APP_PATH, home.getFullPathName(), log.getFullPathName(),
                                           runtime.getFullPathName() },
                       0);
    }

    ~AppProcess()
    {
        if (process.isRunning())
            process.kill();
    }

    bool finishes (int timeoutMs) { return process.waitForProcessToFinish (timeoutMs); }
    juce::uint32 exitCode() { return process.getExitCode(); }

private:
    juce::ChildProcess process;
};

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
    AppProcess first (home, firstLog, runtime);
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
        EXPECT_EQ (second.exitCode(), 0u);
    }
    EXPECT_EQ (x11test::findWindowsNamed (title).size(), 1u) << "the second start opened no window";
    EXPECT_TRUE (activations.waitFor (windows.front(), 10000)) << "the running window was not brought to the front\n"
                                                               << secondLog.loadFileAsString();

    ASSERT_TRUE (x11test::requestClose (windows.front()));
    ASSERT_TRUE (first.finishes (20000)) << "the window's close request did not end the application";
    EXPECT_EQ (first.exitCode(), 0u);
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
    const auto log = home.getChildFile ("app.log");

    // A link where the lock file should be: nobody holds a lock, so nothing runs.
    const auto lockFile = home.getChildFile (".Tolvo/Tolvo.lock");
    ASSERT_TRUE (home.getChildFile ("elsewhere").createSymbolicLink (lockFile, false));

    AppProcess app (home, log);
    ASSERT_TRUE (x11test::waitForSettledWindow ("Tolvo", 30000).has_value())
        << "the start ended as if another instance ran\n"
        << log.loadFileAsString();
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("Instance Lock Failed").size() == 1; }, 10000))
        << log.loadFileAsString();

    const auto text = log.loadFileAsString();
    EXPECT_FALSE (text.contains ("already running")) << text;
    EXPECT_TRUE (text.contains ("Tolvo could not use its instance lock \"" + lockFile.getFullPathName() + "\": it is a symbolic link")) << text;
    EXPECT_FALSE (home.getChildFile (".Tolvo/Tolvo.socket").exists()) << "only the holder of the lock listens";

    // The alerts are dismissed as a user would, then the window closes the application.
    for (const auto* title : { "Instance Lock Failed", "No Audio Output" })
        EXPECT_TRUE (x11test::closeWindowsNamed (title, 10000)) << title;

    const auto windows = x11test::findWindowsNamed ("Tolvo");
    ASSERT_EQ (windows.size(), 1u);
    ASSERT_TRUE (x11test::requestClose (windows.front()));
    ASSERT_TRUE (app.finishes (20000));
    EXPECT_EQ (app.exitCode(), 0u);
    EXPECT_TRUE (lockFile.isSymbolicLink()) << "the link is left as it was";
    EXPECT_FALSE (home.getChildFile ("elsewhere").exists());
    lockFile.deleteFile(); // a dangling link would keep the home from being removed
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
