#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "model/ProjectSerializer.h"
#include "model/Space.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/inspector/InspectorScene.h"
#include "ui/shell/SpaceSwitcher.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace
{
/** One xdotool command, then a moment for the application to take it in. */
void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

/** Where the inspector shows its controls while it shows a wave looper, relative to the
    inspector: the real inspector, laid out headless at the application's size and folded as
    the test folds the application's. */
struct InspectorPlaces
{
    explicit InspectorPlaces (juce::Rectangle<int> bounds)
    {
        scene.inspector.setLookAndFeel (&lookAndFeel);
        scene.inspector.viewport.setScrollBarThickness (lookAndFeel.getDefaultScrollbarWidth());
        scene.inspector.setSize (bounds.getWidth(), bounds.getHeight());
        scene.select ({ scene.add (SpaceObjectType::WaveLooper) });
    }

    ~InspectorPlaces() { scene.inspector.setLookAndFeel (nullptr); }

    juce::Point<int> centreOf (juce::Component& c) { return apptest::centreIn (scene.inspector, c); }

    /** The same press on the headless inspector's header. */
    void toggle (CollapsibleSectionHeader& header)
    {
        header.collapsed = ! header.collapsed;
        header.onToggle();
    }

    QuendoLookAndFeel lookAndFeel;
    inspectortest::InspectorScene scene;
};

/** The centre of the pixels of a pure red object inside the area of the window, if it shows. */
std::optional<juce::Point<float>> redCentre (const juce::String& window, juce::Rectangle<int> area)
{
    const auto shot = x11test::grabWindow ((unsigned long) window.getLargeIntValue());
    if (! shot.isValid())
        return std::nullopt;

    double sx = 0.0, sy = 0.0;
    int count = 0;
    area = area.getIntersection (shot.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = shot.getPixelAt (x, y); c.getRed() > 180 && c.getGreen() < 70 && c.getBlue() < 70)
            {
                sx += x;
                sy += y;
                ++count;
            }

    if (count < 20)
        return std::nullopt;
    return juce::Point<float> ((float) (sx / count), (float) (sy / count));
}

/** True once the red object is seen in two places more than 5 px apart. */
bool redObjectMoves (const juce::String& window, juce::Rectangle<int> area)
{
    std::optional<juce::Point<float>> first;
    return x11test::waitFor ([&] {
        const auto now = redCentre (window, area);
        if (! first.has_value())
            first = now;
        return now.has_value() && first.has_value() && now->getDistanceFrom (*first) > 5.0f;
    },
                             8000);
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

TEST (GuiSpaceTabsEndToEnd, AFollowStartedBeforeItsSpaceWasLeftRunsWhenItComesBack)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Follow.quendo", true);
    ASSERT_TRUE (app.isStarted());

    // A looping path across the first space, a red looper below it that follows it, and a
    // second space with nothing in it.
    auto document = Composition::createDefault();
    auto spaces = document.getChildWithName (IDs::spaces);
    spaces.appendChild (Space::createDefault ("Space 2", juce::Colour (0xff533483)), nullptr);
    auto path = SpaceObject::createDefault ("Path", SpaceObjectType::Path);
    for (const auto [index, x] : { std::pair { 0, 0.15 }, { 1, 0.85 } })
    {
        juce::ValueTree point (IDs::pathPoint);
        point.setProperty (IDs::pathPointIndex, index, nullptr).setProperty (IDs::posX, x, nullptr);
        point.setProperty (IDs::posY, 0.3, nullptr).setProperty (IDs::posZ, 0.0, nullptr);
        path.appendChild (point, nullptr);
    }
    auto follower = SpaceObject::createDefault ("Follower", SpaceObjectType::WaveLooper);
    follower.setProperty (IDs::posX, 0.5, nullptr).setProperty (IDs::posY, 0.85, nullptr).setProperty (IDs::posZ, 0.0, nullptr);
    follower.setProperty (IDs::colour, "ffff0000", nullptr).setProperty (IDs::pathLooping, true, nullptr);
    follower.setProperty (IDs::linkedPathUUID, path[IDs::uuid], nullptr);
    auto objects = spaces.getChild (0).getChildWithName (IDs::objects);
    objects.appendChild (path, nullptr);
    objects.appendChild (follower, nullptr);
    ASSERT_TRUE (app.sessionFile.getParentDirectory().createDirectory());
    ASSERT_TRUE (app.sessionFile.replaceWithText (ProjectSerializer::toJSON (document)));

    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_FALSE (app.getLog().contains ("Audio device init error")) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+o" });
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Follow - Tolvo").size() == 1; }, 15000))
        << app.getLog();

    // The follower by a double-click on it; its PATH section unfolded (the ones above folded, so
    // that it shows), then its start button.
    CanvasCamera camera;
    camera.fitToViewport ((float) layout.canvas.getWidth(), (float) layout.canvas.getHeight(), ViewMode::Front);
    const auto home = layout.canvas.getPosition() + camera.modelToScreen (0.5f, 0.85f, 0.0f, ViewMode::Front).roundToInt();
    app.clickAt (home.x, home.y, 1, 2);
    juce::Thread::sleep (300);

    InspectorPlaces places (layout.inspector);
    auto& shown = places.scene.inspector;
    const auto press = [&] (juce::Component& c) {
        const auto at = layout.inspector.getPosition() + places.centreOf (c);
        app.clickAt (at.x, at.y);
        juce::Thread::sleep (200);
    };
    for (auto* header : { &shown.position.header, &shown.level.header, &shown.sound.header, &shown.path.header })
    {
        press (*header);
        places.toggle (*header);
    }
    ASSERT_TRUE (shown.path.startPath.isVisible());
    ASSERT_TRUE (shown.viewport.getViewArea().contains (shown.viewport.getViewedComponent()->getLocalArea (&shown.path.startPath, shown.path.startPath.getLocalBounds())));
    press (shown.path.startPath);
    ASSERT_TRUE (redObjectMoves (app.window, layout.canvas)) << "the start button did not start the follow";

    // Away to the second space with its tab, and back.
    const int stripY = app.height - 18;
    const int firstTabX = 24 + SpaceSwitcher::tabWidthFor ("Space 1") / 2;
    const int secondTabX = 24 + SpaceSwitcher::tabWidthFor ("Space 1") + 2 + SpaceSwitcher::tabWidthFor ("Space 2") / 2;
    app.clickAt (secondTabX, stripY);
    ASSERT_TRUE (x11test::waitFor ([&] { return ! redCentre (app.window, layout.canvas).has_value(); }, 10000));
    juce::Thread::sleep (500);
    app.clickAt (firstTabX, stripY);
    ASSERT_TRUE (x11test::waitFor ([&] { return redCentre (app.window, layout.canvas).has_value(); }, 10000));

    EXPECT_TRUE (redObjectMoves (app.window, layout.canvas)) << "the follow stopped with the space";

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}
