#include <gtest/gtest.h>

#include "support/AppHome.h"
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

TEST (GuiAppStartup, StartsAsSingleInstanceAndQuitsCleanly)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";

    const auto atoms = x11test::internWindowManagerAtoms();

    AppHome appHome;
    ASSERT_TRUE (appHome.isReady());
    const auto& home = appHome.home;
    const auto& settingsFile = appHome.settings;

    const auto firstLog = home.getChildFile ("first.log");
    const auto secondLog = home.getChildFile ("second.log");
    // The window carries the application's name until the session first changes.
    const juce::String title ("Tolvo");

    // The two starts see different runtime folders: one lock per user all the same.
    const auto runtime = home.getChildFile ("runtime");
    ASSERT_TRUE (runtime.createDirectory());
    AppProcess first (home, firstLog, runtime);
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed (title).size() == 1; }, 30000))
        << firstLog.loadFileAsString();

    // No sound card here: the failure is logged once and said once, over the window, with the
    // device manager's reason. It stays up while the rest goes on.
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("No Audio Output").size() == 1; }, 10000))
        << firstLog.loadFileAsString();

    const auto windows = x11test::findWindowsNamed (title);
    ASSERT_EQ (windows.size(), 1u);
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
