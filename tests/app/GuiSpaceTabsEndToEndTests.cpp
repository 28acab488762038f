#include <gtest/gtest.h>

#include "support/AppHome.h"
#include "support/X11Windows.h"
#include "ui/shell/SpaceSwitcher.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace
{
/** Runs a program to its end; its output, empty when it failed. */
juce::String runToEnd (const juce::StringArray& args)
{
    juce::ChildProcess process;
    if (! process.start (args))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return process.getExitCode() == 0 ? output : juce::String();
}

/** One xdotool command, then a moment for the application to take it in. */
void user (juce::StringArray args)
{
    args.insert (0, "xdotool");
    runToEnd (args);
    juce::Thread::sleep (200);
}

juce::StringArray savedSpaceNames (const juce::File& sessionFile)
{
    juce::StringArray names;
    std::function<void (const juce::var&)> collect = [&] (const juce::var& node)
    {
        if (node["_type"].toString() == "space")
            names.add (node["name"].toString());
        if (auto* children = node["_children"].getArray())
            for (const auto& child : *children)
                collect (child);
    };
    collect (juce::JSON::parse (sessionFile));
    return names;
}
} // namespace

TEST (GuiSpaceTabsEndToEnd, AddRenameDuplicateAndSaveThroughTheTabs)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (runToEnd ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "needs xdotool";

    const auto atoms = x11test::internWindowManagerAtoms();
    AppHome appHome;
    ASSERT_TRUE (appHome.isReady());
    const auto& home = appHome.home;

    // The desktop's file chooser is a program found on PATH: this one answers at once.
    const auto bin = home.getChildFile ("bin");
    const auto session = home.getChildFile ("Tabs.quendo");
    const auto sessionFile = session.getChildFile ("session.json");
    ASSERT_TRUE (bin.createDirectory());
    const auto chooser = bin.getChildFile ("zenity");
    ASSERT_TRUE (chooser.replaceWithText ("#!/bin/sh\nprintf '%s\\n' '" + session.getFullPathName() + "'\n", false, false, "\n"));
    ASSERT_TRUE (chooser.setExecutePermission (true));

    const auto log = home.getChildFile ("app.log");
    juce::ChildProcess app;
    ASSERT_TRUE (app.start (juce::StringArray { "/bin/sh", "-c", "HOME=\"$1\" PATH=\"$2:$PATH\" exec \"$0\" >\"$3\" 2>&1",
                                                TOLVO_APP_PATH, home.getFullPathName(), bin.getFullPathName(),
                                                log.getFullPathName() },
                            0));
    struct Killer
    {
        juce::ChildProcess& p;
        ~Killer()
        {
            if (p.isRunning())
                p.kill();
        }
    } killer { app };

    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("Tolvo").size() == 1; }, 30000))
        << log.loadFileAsString();
    const auto window = juce::String (x11test::findWindowsNamed ("Tolvo").front());

    juce::StringPairArray geometry;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       for (const auto& line : juce::StringArray::fromLines (
                                                runToEnd ({ "xdotool", "getwindowgeometry", "--shell", window })))
                                           geometry.set (line.upToFirstOccurrenceOf ("=", false, false),
                                                         line.fromFirstOccurrenceOf ("=", false, false));
                                       return geometry["WIDTH"].getIntValue() >= 1280;
                                   },
                                   10000))
        << geometry.getDescription() << log.loadFileAsString();
    const int left = geometry["X"].getIntValue(), top = geometry["Y"].getIntValue();
    const int width = geometry["WIDTH"].getIntValue(), stripY = top + geometry["HEIGHT"].getIntValue() - 18;
    user ({ "windowfocus", "--sync", window });

    // "+" sits just right of the tabs, below the inspector column.
    user ({ "mousemove", "--sync", juce::String (left + width - 280 + 15), juce::String (stripY) });
    user ({ "click", "1" });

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
    user ({ "key", "Down" });
    user ({ "key", "Return" });

    user ({ "key", "ctrl+s" });
    ASSERT_TRUE (x11test::waitFor ([&] { return sessionFile.existsAsFile() && savedSpaceNames (sessionFile).size() == 3; }, 15000))
        << sessionFile.loadFileAsString() << log.loadFileAsString();
    EXPECT_EQ (savedSpaceNames (sessionFile).joinIntoString (","), "Space 1,Renamed,Renamed (Copy)");

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForProcessToFinish (20000)) << log.loadFileAsString();
}
