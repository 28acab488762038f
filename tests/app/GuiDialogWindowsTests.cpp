#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "support/RunningApp.h"
#include "support/WindowManager.h"
#include "support/X11Windows.h"

namespace
{
void key (const juce::String& keys)
{
    RunningApp::xdotool ({ "key", keys });
}

/** Why a window was not shown as the main window's dialogs should be: put on the display once,
    at the one place it was given, centred over the main window. Empty when it was. */
juce::String misplacement (const x11test::TopLevelMaps::Mapping& shown, juce::Rectangle<int> mainWindow)
{
    juce::StringArray places;
    for (const auto& place : shown.placesBefore)
        places.add (place.toString());
    if (shown.placesBefore != std::vector<juce::Rectangle<int>> { shown.bounds })
        return "given " + places.joinIntoString (", then ") + " before it was mapped at " + shown.bounds.toString();

    const auto offset = shown.bounds.getCentre() - mainWindow.getCentre();
    if (std::abs (offset.x) > 1 || std::abs (offset.y) > 1)
        return "mapped at " + shown.bounds.toString() + ", not centred over the main window at " + mainWindow.toString();
    return {};
}
} // namespace

// Every top-level window the application shows is heard being made, placed and mapped, as a
// window manager hears it. A window that is on the display before it is placed is given a place
// at the screen's top-left and then others: a window manager granting them one by one left JUCE's
// chooser box and alerts at the top-left in about one open in five. So each must be given one
// place only, the one it is mapped at, centred over the main window; the openings are repeated
// because that fault came and went.
TEST (GuiDialogWindows, EveryDialogIsMappedOnceAtOnePlaceCentredOverTheMainWindow)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Without an audio output the start shows an alert; without a desktop chooser program the
    // choosers are JUCE's own box, whatever this machine has installed.
    x11test::TopLevelMaps maps;
    RunningApp app ("Dialogs.quendo", { .withDesktopChooser = false });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const juce::Rectangle<int> mainWindow (app.left, app.top, app.width, app.height);

    const auto atStart = maps.mappings();
    ASSERT_EQ (atStart.size(), 2u) << "the main window and the alert that no output was found";
    EXPECT_EQ (atStart[0].id, (unsigned long) app.window.getLargeIntValue());
    EXPECT_EQ (misplacement (atStart[0], mainWindow), "") << "main window";
    EXPECT_EQ (misplacement (atStart[1], mainWindow), "") << "No Audio Output";

    RunningApp::xdotool ({ "windowfocus", "--sync", app.window });
    const apptest::WindowLayout layout (app.width, app.height);
    const auto chooseImage = apptest::inspectorPoint (layout.inspector, std::nullopt, [] (ObjectInspector& in) -> juce::Component& {
        return in.canvasOptions.chooseImage;
    });

    struct Opening
    {
        const char* title;
        std::function<void()> open;
    };
    const Opening openings[] = {
        { "Open Session...", [] { key ("ctrl+o"); } },
        { "Save Session As...", [] { key ("ctrl+shift+s"); } },
        { "Select a background image...", [&] {
             RunningApp::xdotool ({ "mousemove", "0", "0" }); // a move to where the pointer is already never ends
             app.clickAt (chooseImage.x, chooseImage.y);
         } },
        { "Preferences", [] { key ("ctrl+comma"); } },
    };

    for (int round = 0; round < 4; ++round)
        for (const auto& opening : openings)
        {
            SCOPED_TRACE (juce::String (opening.title) + ", opening " + juce::String (round + 1));
            const auto before = maps.mappings().size();
            opening.open();
            ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed (opening.title).size() == 1; }, 10000)) << app.getLog();
            juce::Thread::sleep (300); // anything that would move it or show another comes now

            const auto all = maps.mappings();
            ASSERT_EQ (all.size(), before + 1) << "one window shown, once";
            const auto& shown = all.back();
            EXPECT_EQ (x11test::findWindowsNamed (opening.title), std::vector<unsigned long> { shown.id });
            EXPECT_EQ (misplacement (shown, mainWindow), "");
            EXPECT_EQ (x11test::shownBounds (shown.id), std::optional (shown.bounds)) << "it stays where it was shown";

            key ("Escape");
            ASSERT_TRUE (x11test::waitFor ([&] { return ! x11test::shownBounds (shown.id).has_value(); }, 10000));
            RunningApp::xdotool ({ "windowfocus", "--sync", app.window });
        }

    // The box answers as the desktop's chooser does: Save As accepted as proposed saves there.
    key ("ctrl+shift+s");
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Save Session As...").size() == 1; }, 10000));
    key ("Return");
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Untitled - Tolvo").size() == 1; }, 10000)) << app.getLog();
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Save Session As...").empty(); }, 10000)) << "the box goes once it has answered";

    RunningApp::xdotool ({ "windowfocus", "--sync", app.window });
    key ("ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}

// The same, as users see it: under a window manager that frames and places every window (openbox,
// as every desktop has one). "Save Session?" came up at the screen's top-left, over the menus, in
// about one open in four, and a chooser now and then. Every prompt of unsaved changes (New, Open,
// Quit) and the choosers and the preferences open centred over the main window, each time.
TEST (GuiDialogWindows, UnderAWindowManagerEveryPromptAndChooserOpensCentredOverTheMainWindow)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;
    const WindowManager manager;
    if (manager.whyNotRunning().isNotEmpty())
        GTEST_SKIP() << manager.whyNotRunning();

    RunningApp app ("Prompts.quendo", { .withAudioOutput = true, .withDesktopChooser = false });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const juce::Rectangle<int> mainWindow (app.left, app.top, app.width, app.height);
    const auto activateMainWindow = [&] { RunningApp::xdotool ({ "windowactivate", "--sync", app.window }); };

    // A wave looper from the toolbar: the session has unsaved changes, which New, Open and Quit ask about.
    activateMainWindow();
    app.clickAt (24, apptest::WindowLayout (app.width, app.height).canvas.getY() - 20);
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Untitled * - Tolvo").size() == 1; }, 10000))
        << app.getLog();

    struct Opening
    {
        const char* keys;
        const char* title;
    };
    const Opening openings[] = {
        { "ctrl+n", "Save Session?" },
        { "ctrl+o", "Save Session?" },
        { "ctrl+q", "Save Session?" },
        { "ctrl+shift+s", "Save Session As..." },
        { "ctrl+comma", "Preferences" },
    };

    juce::StringArray misplaced;
    int opened = 0;
    for (int round = 0; round < 10; ++round)
    {
        for (const auto& opening : openings)
        {
            SCOPED_TRACE (juce::String (opening.keys) + ", round " + juce::String (round + 1));
            activateMainWindow();
            key (opening.keys);
            const auto shown = x11test::waitForSettledWindow (opening.title, 10000);
            ASSERT_TRUE (shown.has_value()) << app.getLog();
            ++opened;

            // A window with a title bar lies as far right and down as the manager's frame is
            // thick: the manager puts the frame's corner where the window's was asked for.
            const auto offset = shown->bounds.getCentre() - mainWindow.getCentre();
            if (std::abs (offset.x) > 2 || offset.y < -2 || offset.y > 24)
                misplaced.add (juce::String (opening.keys) + " (" + opening.title + "): at " + shown->bounds.toString());

            // Cancelled: the prompt as by its window's close request, the others by Escape.
            if (juce::String (opening.title) == "Save Session?")
                ASSERT_TRUE (x11test::closeWindowsNamed (opening.title, 10000));
            else
                key ("Escape");
            ASSERT_TRUE (x11test::waitFor ([&] { return x11test::findWindowsNamed (opening.title).empty(); }, 10000));
        }
    }

    std::printf ("%d of %d opened centred over the main window at %s\n", opened - misplaced.size(), opened,
                 mainWindow.toString().toRawUTF8());
    EXPECT_TRUE (misplaced.isEmpty()) << misplaced.joinIntoString ("\n");

    // Saved where the chooser proposes, the session has nothing left to ask about and quits.
    activateMainWindow();
    key ("ctrl+s");
    ASSERT_TRUE (x11test::waitForSettledWindow ("Save Session As...", 10000).has_value());
    key ("Return");
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Untitled - Tolvo").size() == 1; }, 10000)) << app.getLog();
    activateMainWindow();
    key ("ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}
