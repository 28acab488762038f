/*
 * Drives the running application through xdotool key presses and clicks, then judges it by what it
 * leaves outside itself: window titles, the saved session file, the file chooser's recorded call
 * and the exit code. Both tests skip where the application cannot run, start their own instance,
 * and give its window the keyboard before the first shortcut. Since input arrives asynchronously,
 * each result is polled with a time limit. The document's contents are read only from the JSON a
 * save writes, so checking an edit takes a new save.
 */
#include <gtest/gtest.h>

#include "support/RunningApp.h"
#include "support/X11Windows.h"

#include <juce_core/juce_core.h>

namespace
{
void xdotool (const juce::StringArray& args)
{
    RunningApp::xdotool (args);
}

void key (const juce::String& keys)
{
    // The delay between keystrokes and the pause after them give the application time to handle
    // one shortcut before the next, which matters where undo is pressed four times in a row.
    xdotool ({ "key", "--delay", "80", keys });
    juce::Thread::sleep (150);
}

juce::Array<juce::var> savedObjects (const juce::File& sessionFile)
{
    return RunningApp::savedNodes (sessionFile, "spaceObject");
}

/** Saves with Ctrl+S and waits until the saved file holds `expected` objects. */
bool saveAndExpect (const juce::File& sessionFile, int expected)
{
    // The old file has to go first: otherwise an earlier save with the same count would satisfy
    // the wait even if this Ctrl+S did nothing.
    sessionFile.deleteFile();
    key ("ctrl+s");
    // A wrong count is not reported at once; it shows as false after the full 15 seconds.
    return x11test::waitFor ([&] { return sessionFile.existsAsFile() && savedObjects (sessionFile).size() == expected; },
                             15000);
}
} // namespace

TEST (GuiEndToEnd, SaveAsStartsBesideTheSessionsWithAFreeNameAndRetitlesTheWindow)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("First.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    xdotool ({ "windowfocus", "--sync", app.window });
    // A session is a folder, First.quendo, with the session file inside, so two steps up lead to
    // the folder that holds the sessions.
    const auto sessions = app.sessionFile.getParentDirectory().getParentDirectory();

    // The first save of an untouched session names the window at once.
    key ("ctrl+s");
    ASSERT_TRUE (x11test::waitFor ([&] { return app.sessionFile.existsAsFile(); }, 15000)) << app.getLog();
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("First - Tolvo").size() == 1; }, 10000));

    // A session already holds the name the chooser would have proposed first.
    const auto taken = sessions.getChildFile ("Untitled.quendo");
    // With Untitled.quendo occupied by a copy of the saved session, the free name becomes
    // "Untitled 2.quendo".
    ASSERT_TRUE (app.sessionFile.getParentDirectory().copyDirectoryTo (taken));

    const auto record = sessions.getChildFile ("chooser.txt");
    const auto second = sessions.getChildFile ("Second.quendo");
    // The answer must be in place before the shortcut opens the chooser.
    ASSERT_TRUE (app.answerChooserWith (second, record));
    key ("ctrl+shift+s");
    ASSERT_TRUE (x11test::waitFor ([&] { return second.getChildFile ("session.json").existsAsFile(); }, 15000)) << app.getLog();

    // JUCE's chooser works in the proposed name's folder, or inside the name when it is a
    // folder, and proposes the bare name.
    const auto lines = juce::StringArray::fromLines (record.loadFileAsString().trimEnd());
    ASSERT_FALSE (lines.isEmpty());
    // realpath resolves symbolic links, so the two paths compare equal even if the sessions folder
    // is reached through one.
    EXPECT_EQ (lines[0], RunningApp::run ({ "realpath", sessions.getFullPathName() }).trim());
    EXPECT_TRUE (lines.contains ("--save")) << lines.joinIntoString (" | ");
    EXPECT_TRUE (lines.contains ("--filename=Untitled 2.quendo")) << lines.joinIntoString (" | ");
    // Had the chooser worked inside the occupied session folder, the new session could have landed
    // there.
    EXPECT_FALSE (taken.getChildFile ("Second.quendo").exists());

    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Second - Tolvo").size() == 1; }, 10000));

    key ("ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}

TEST (GuiEndToEnd, AddSaveUndoSelectAllDeleteThroughTheKeyboardAndMouse)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Walkthrough.quendo");
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const auto& sessionFile = app.sessionFile;
    const auto& window = app.window;
    const int left = app.left, top = app.top;

    // There is no window manager to hand the window the keyboard: do what one would.
    xdotool ({ "windowfocus", "--sync", window });

    // The four add buttons, 46 px apart, in the toolbar below the menu bar.
    const int menuBar = 24, buttonY = top + menuBar + 20;
    for (int i = 0; i < 4; ++i)
    {
        // The clicks fall at 24, 70, 116 and 162 px from the window's left edge.
        xdotool ({ "mousemove", "--sync", juce::String (left + 24 + 46 * i), juce::String (buttonY) });
        xdotool ({ "click", "1" });
        juce::Thread::sleep (150);
    }
    // The title can change with the first add, so it shows only that clicks arrive; the save below
    // checks that there are four.
    ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed ("Untitled * - Tolvo").size() == 1; }, 10000))
        << "the adds did not reach the document";

    ASSERT_TRUE (saveAndExpect (sessionFile, 4)) << sessionFile.loadFileAsString();
    {
        const auto objects = savedObjects (sessionFile);
        // Listed in button order, which is also the order in which the objects are saved.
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
            // The ranges are half open: 0.4 passes, 0.6 does not.
            EXPECT_TRUE (x >= 0.4 && x < 0.6) << x;
            EXPECT_TRUE (y >= 0.4 && y < 0.6) << y;
            EXPECT_TRUE (z >= 0.3 && z < 0.5) << z;
        }

        juce::Array<juce::var> points;
        // A node's children can be of several kinds, so only the path points are collected.
        for (const auto& child : *objects.getReference (3)["_children"].getArray())
            if (child["_type"].toString() == "pathPoint")
                points.add (child);
        ASSERT_EQ (points.size(), 1);
        EXPECT_EQ (static_cast<int> (points[0]["pathPointIndex"]), 0);
        EXPECT_NEAR (static_cast<double> (points[0]["posX"]), static_cast<double> (objects[3]["posX"]), 1e-6);
        EXPECT_NEAR (static_cast<double> (points[0]["posY"]), static_cast<double> (objects[3]["posY"]), 1e-6);
        // The first point takes x and y from its path but not z: the path lies below 0.5, the
        // point at 0.5.
        EXPECT_NEAR (static_cast<double> (points[0]["posZ"]), 0.5, 1e-6);
    }

    // One undo for each add, after a save: saving must keep the undo history.
    for (int i = 0; i < 4; ++i)
        key ("ctrl+z");
    ASSERT_TRUE (saveAndExpect (sessionFile, 0)) << sessionFile.loadFileAsString();

    for (int i = 0; i < 4; ++i)
        key ("ctrl+shift+z");
    ASSERT_TRUE (saveAndExpect (sessionFile, 4)) << sessionFile.loadFileAsString();

    key ("ctrl+a");
    key ("BackSpace");
    ASSERT_TRUE (saveAndExpect (sessionFile, 0)) << sessionFile.loadFileAsString();
    // A single undo brings back all four, so deleting a selection has to be one undo step.
    key ("ctrl+z");
    ASSERT_TRUE (saveAndExpect (sessionFile, 4)) << sessionFile.loadFileAsString();

    // Saved and clean: Quit ends the application without a question.
    key ("ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}
