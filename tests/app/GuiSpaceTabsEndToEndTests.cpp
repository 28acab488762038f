#include <gtest/gtest.h>

#include "support/RunningApp.h"
#include "support/X11Windows.h"
#include "ui/shell/SpaceSwitcher.h"

#include <juce_core/juce_core.h>

namespace
{
/** One xdotool command, then a moment for the application to take it in. */
void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

juce::StringArray savedSpaceNames (const juce::File& sessionFile)
{
    juce::StringArray names;
    for (const auto& space : RunningApp::savedNodes (sessionFile, "space"))
        names.add (space["name"].toString());
    return names;
}
} // namespace

TEST (GuiSpaceTabsEndToEnd, AddRenameDuplicateAndSaveThroughTheTabs)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Tabs.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const auto& sessionFile = app.sessionFile;
    const auto& window = app.window;
    const int left = app.left, width = app.width, stripY = app.top + app.height - 18;
    user ({ "windowfocus", "--sync", window });

    // "+" sits just right of the tabs, below the inspector column. The new space makes the session
    // dirty, which the title shows.
    user ({ "mousemove", "--sync", juce::String (left + width - 280 + 15), juce::String (stripY) });
    user ({ "click", "1" });
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Untitled * - Tolvo").size() == 1; }, 10000))
        << app.getLog();

    // Double-click the new tab, type a name over the selected one, Return.
    const int secondTabX = left + 24 + SpaceSwitcher::tabWidthFor ("Space 1") + 2 + SpaceSwitcher::tabWidthFor ("Space 2") / 2;
    user ({ "mousemove", "--sync", juce::String (secondTabX), juce::String (stripY) });
    user ({ "click", "--repeat", "2", "--delay", "60", "1" });
    user ({ "type", "--delay", "40", "  Renamed " });
    user ({ "key", "Return" });

    // The tab's menu: its first item is "Duplicate".
    const int renamedTabX = left + 24 + SpaceSwitcher::tabWidthFor ("Space 1") + 2 + SpaceSwitcher::tabWidthFor ("Renamed") / 2;
    user ({ "mousemove", "--sync", juce::String (renamedTabX), juce::String (stripY) });
    user ({ "click", "3" });
    // Keys typed before the menu's window exists would go to the tab strip instead.
    ASSERT_TRUE (x11test::waitFor ([] { return ! x11test::findWindowsNamed ("menu").empty(); }, 10000)) << app.getLog();
    user ({ "key", "Down" });
    user ({ "key", "Return" });

    user ({ "key", "ctrl+s" });
    ASSERT_TRUE (x11test::waitFor ([&] { return sessionFile.existsAsFile() && savedSpaceNames (sessionFile).size() == 3; }, 15000))
        << sessionFile.loadFileAsString() << app.getLog();
    EXPECT_EQ (savedSpaceNames (sessionFile).joinIntoString (","), "Space 1,Renamed,Renamed (Copy)");

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}
