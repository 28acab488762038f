#include <gtest/gtest.h>

#include "support/AppHome.h"
#include "support/X11Windows.h"

#include <juce_core/juce_core.h>

namespace
{
/** Runs a program to its end and gives its output; empty when it failed. */
juce::String run (const juce::StringArray& args)
{
    juce::ChildProcess process;
    if (! process.start (args))
        return {};
    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (10000);
    return process.getExitCode() == 0 ? output : juce::String();
}

/** Types keys and clicks through the X server, exactly as a user would. */
void xdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    run (args);
}

void key (const juce::String& keys)
{
    xdotool ({ "key", "--delay", "80", keys });
    juce::Thread::sleep (150);
}

/** Every "spaceObject" of a saved session, in document order. */
void collectObjects (const juce::var& node, juce::Array<juce::var>& found)
{
    if (node["_type"].toString() == "spaceObject")
        found.add (node);
    if (auto* children = node["_children"].getArray())
        for (const auto& child : *children)
            collectObjects (child, found);
}

juce::Array<juce::var> savedObjects (const juce::File& sessionFile)
{
    juce::Array<juce::var> found;
    collectObjects (juce::JSON::parse (sessionFile), found);
    return found;
}

/** Saves with Ctrl+S and waits until the saved file holds `expected` objects. */
bool saveAndExpect (const juce::File& sessionFile, int expected)
{
    sessionFile.deleteFile();
    key ("ctrl+s");
    return x11test::waitFor ([&] { return sessionFile.existsAsFile() && savedObjects (sessionFile).size() == expected; },
                             15000);
}
} // namespace

TEST (GuiEndToEnd, AddSaveUndoSelectAllDeleteThroughTheKeyboardAndMouse)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "needs xdotool";

    const auto atoms = x11test::internWindowManagerAtoms();

    AppHome appHome;
    ASSERT_TRUE (appHome.isReady());
    const auto& home = appHome.home;

    // The desktop's file chooser is a program found on PATH: this one answers at once.
    const auto bin = home.getChildFile ("bin");
    const auto session = home.getChildFile ("Walkthrough.quendo");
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

    // The main window is the one of its full size: it is listed a moment before it is mapped.
    juce::String window;
    juce::StringPairArray geometry;
    ASSERT_TRUE (x11test::waitFor ([&]
                                   {
                                       for (auto id : x11test::findWindowsNamed ("Tolvo"))
                                       {
                                           geometry.clear();
                                           window = juce::String (id);
                                           for (const auto& line : juce::StringArray::fromLines (
                                                    run ({ "xdotool", "getwindowgeometry", "--shell", window })))
                                               geometry.set (line.upToFirstOccurrenceOf ("=", false, false),
                                                             line.fromFirstOccurrenceOf ("=", false, false));
                                           if (geometry["WIDTH"].getIntValue() >= 1280)
                                               return true;
                                       }
                                       return false;
                                   },
                                   30000))
        << log.loadFileAsString();
    const int left = geometry["X"].getIntValue(), top = geometry["Y"].getIntValue();

    // There is no window manager to hand the window the keyboard: do what one would.
    xdotool ({ "windowfocus", "--sync", window });

    // The four add buttons, 46 px apart, in the toolbar below the menu bar.
    const int menuBar = 24, buttonY = top + menuBar + 20;
    for (int i = 0; i < 4; ++i)
    {
        xdotool ({ "mousemove", "--sync", juce::String (left + 24 + 46 * i), juce::String (buttonY) });
        xdotool ({ "click", "1" });
        juce::Thread::sleep (150);
    }
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("Untitled * - Tolvo").size() == 1; }, 10000))
        << "the adds did not reach the document";

    ASSERT_TRUE (saveAndExpect (sessionFile, 4)) << sessionFile.loadFileAsString();
    {
        const auto objects = savedObjects (sessionFile);
        const struct
        {
            int type;
            const char* name;
        } expected[] = { { 0, "Wave Looper" }, { 1, "Step Seq" }, { 2, "Grain Cloud" }, { 3, "Path" } };

        for (int i = 0; i < 4; ++i)
        {
            const auto& object = objects.getReference (i);
            SCOPED_TRACE (expected[i].name);
            EXPECT_EQ (static_cast<int> (object["type"]), expected[i].type);
            EXPECT_EQ (object["name"].toString(), expected[i].name);
            const double x = object["posX"], y = object["posY"], z = object["posZ"];
            EXPECT_TRUE (x >= 0.4 && x < 0.6) << x;
            EXPECT_TRUE (y >= 0.4 && y < 0.6) << y;
            EXPECT_TRUE (z >= 0.3 && z < 0.5) << z;
        }

        juce::Array<juce::var> points;
        for (const auto& child : *objects.getReference (3)["_children"].getArray())
            if (child["_type"].toString() == "pathPoint")
                points.add (child);
        ASSERT_EQ (points.size(), 1);
        EXPECT_EQ (static_cast<int> (points[0]["pathPointIndex"]), 0);
        EXPECT_NEAR (static_cast<double> (points[0]["posX"]), static_cast<double> (objects[3]["posX"]), 1e-6);
        EXPECT_NEAR (static_cast<double> (points[0]["posY"]), static_cast<double> (objects[3]["posY"]), 1e-6);
        EXPECT_NEAR (static_cast<double> (points[0]["posZ"]), 0.5, 1e-6);
    }

    for (int i = 0; i < 4; ++i)
        key ("ctrl+z");
    ASSERT_TRUE (saveAndExpect (sessionFile, 0)) << sessionFile.loadFileAsString();

    for (int i = 0; i < 4; ++i)
        key ("ctrl+shift+z");
    ASSERT_TRUE (saveAndExpect (sessionFile, 4)) << sessionFile.loadFileAsString();

    key ("ctrl+a");
    key ("BackSpace");
    ASSERT_TRUE (saveAndExpect (sessionFile, 0)) << sessionFile.loadFileAsString();
    key ("ctrl+z");
    ASSERT_TRUE (saveAndExpect (sessionFile, 4)) << sessionFile.loadFileAsString();

    // Saved and clean: Quit ends the application without a question.
    key ("ctrl+q");
    ASSERT_TRUE (app.waitForProcessToFinish (20000)) << log.loadFileAsString();
    EXPECT_EQ (app.getExitCode(), 0u);
}
