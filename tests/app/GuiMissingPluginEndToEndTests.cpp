#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "audio/PluginManager.h"
#include "support/PluginFixtures.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/inspector/EffectsTabContent.h"
#include "ui/inspector/InspectorScene.h"
#include "ui/inspector/PluginBrowserDialog.h"
#include "ui/inspector/PluginParamSelector.h"

namespace
{
using apptest::centreIn;

/** One xdotool command, then a moment for the application to take it in. */
void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

void clickOnScreen (juce::Point<int> p, int clicks = 1)
{
    user ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
    user ({ "click", "--repeat", juce::String (clicks), "--delay", "60", "1" });
}

/** Where the inspector of the running application shows the parts of the Effects tab that this
    test clicks and looks at, worked out by the inspector's own layout with a selected wave
    looper whose chain holds one plug-in the tab cannot find. */
struct EffectsTabPlaces
{
    explicit EffectsTabPlaces (juce::Rectangle<int> inspectorBounds)
    {
        QuendoLookAndFeel lookAndFeel;
        inspectortest::InspectorScene scene;
        auto& inspector = scene.inspector;
        inspector.setLookAndFeel (&lookAndFeel);
        inspector.viewport.setScrollBarThickness (lookAndFeel.getDefaultScrollbarWidth());
        inspector.setSize (inspectorBounds.getWidth(), inspectorBounds.getHeight());
        auto looper = scene.add (SpaceObjectType::WaveLooper);
        scene.select ({ looper });

        effectsTab = inspectorBounds.getPosition() + centreIn (inspector, inspector.effectsTabButton);
        inspector.effectsTabButton.triggerClick();
        scene.flush();
        auto& tab = *inspector.effectsTab;
        addEffect = inspectorBounds.getPosition() + centreIn (inspector, tab.getAddButton());

        juce::ValueTree chain (IDs::fxChain);
        juce::ValueTree effect (IDs::effect);
        effect.setProperty (IDs::fxSlotUuid, "slot", nullptr).setProperty (IDs::effectType, 100, nullptr);
        effect.setProperty (IDs::pluginName, "Gone", nullptr);
        chain.appendChild (effect, nullptr);
        looper.appendChild (chain, nullptr);
        tab.setFXChain (looper);
        scene.flush();
        auto& slot = *tab.getSlot (0);
        missingLabel = inspector.getLocalArea (slot.missingLabel.get(), slot.missingLabel->getLocalBounds()) + inspectorBounds.getPosition();
        editorButtonOfAMissingPlugin = inspectorBounds.getPosition() + centreIn (inspector, *slot.editorButton);
        // Without the missing plug-in's row (28 high and a gap of 2), the buttons sit 30 higher.
        editorButtonOfAPresentPlugin = editorButtonOfAMissingPlugin - juce::Point<int> (0, 30);
        inspector.setLookAndFeel (nullptr);
    }

    juce::Point<int> effectsTab, addEffect, editorButtonOfAMissingPlugin, editorButtonOfAPresentPlugin;
    juce::Rectangle<int> missingLabel;
};

/** Where the plug-in browser and the parameter selector have what this test clicks, laid out
    at the size of the windows they are shown in (which can be larger than their own without a
    window manager to frame them). */
struct BrowserPlaces
{
    explicit BrowserPlaces (juce::Rectangle<int> window)
    {
        PluginManager manager;
        PluginBrowserDialog browser (manager, nullptr);
        browser.setSize (window.getWidth(), window.getHeight());
        searchField = window.getPosition() + browser.getSearchField().getBounds().getCentre();
        scanButton = window.getPosition() + browser.getScanButton().getBounds().getCentre();
        firstRow = window.getPosition() + browser.getList().getPosition() + juce::Point<int> (100, 14);
    }

    juce::Point<int> searchField, scanButton, firstRow;
};

juce::Point<int> confirmButtonOfSelector (juce::Rectangle<int> window)
{
    PluginParamSelector selector (nullptr, nullptr, {});
    selector.setSize (window.getWidth(), window.getHeight());
    return window.getPosition() + selector.getConfirmButton().getBounds().getCentre();
}

juce::var savedPluginEffect (const juce::File& sessionFile)
{
    for (const auto& effect : RunningApp::savedNodes (sessionFile, "effect"))
        if (static_cast<int> (effect["effectType"]) == 100)
            return effect;
    return {};
}

bool saveAndWait (const RunningApp& app, const std::function<bool (const juce::var& effect)>& holds)
{
    app.sessionFile.deleteFile();
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+s" });
    return x11test::waitFor ([&] { return app.sessionFile.existsAsFile() && holds (savedPluginEffect (app.sessionFile)); }, 15000);
}

int countReddishPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getRed() > 180 && c.getGreen() < 140 && c.getBlue() < 140)
                ++count;
    return count;
}
} // namespace

// A session whose plug-in has gone since it was saved: the open names it with the reason, its
// slot says so, and saves keep its settings.
TEST (GuiMissingPluginEndToEnd, APluginRemovedAfterItWasUsedIsToldAtOpenShownOnItsSlotAndItsStateKept)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Missing.quendo");
    ASSERT_TRUE (app.isStarted());
    const auto home = app.sessionFile.getParentDirectory().getParentDirectory();
    // A copy in the user's own plug-in folder, which the application searches.
    const auto bundle = home.getChildFile (".vst3").getChildFile (PluginFixtures::gain.getFileName());
    ASSERT_TRUE (PluginFixtures::gain.copyDirectoryTo (bundle));
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    const EffectsTabPlaces tab (layout.inspector);
    const auto inWindow = [&] (juce::Point<int> p) { return p + juce::Point<int> (app.left, app.top); };
    user ({ "windowfocus", "--sync", app.window });

    // A wave looper, selected as it is added; its Effects tab; "Add Effect", "VST/AU Plugin...".
    app.clickAt (24, layout.canvas.getY() - 20);
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Untitled * - Tolvo").size() == 1; }, 10000))
        << app.getLog();
    clickOnScreen (inWindow (tab.effectsTab));
    clickOnScreen (inWindow (tab.addEffect));
    user ({ "key", "Up" });
    user ({ "key", "Return" });

    // The browser: the search text first, so that the list the scan leaves holds just the copy.
    const auto browser = x11test::waitForSettledWindow ("Select Plugin", 10000);
    ASSERT_TRUE (browser.has_value()) << app.getLog();
    const BrowserPlaces places (browser->bounds);
    clickOnScreen (places.searchField);
    user ({ "type", "--delay", "40", "TolvoTestGain" });
    clickOnScreen (places.scanButton);
    ASSERT_TRUE (x11test::waitFor ([&] {
        clickOnScreen (places.firstRow, 2);
        return x11test::findWindowsNamed ("Select Parameters").size() == 1;
    },
                                   90000))
        << "the scan listed no copy to choose\n"
        << app.getLog();
    const auto selector = x11test::waitForSettledWindow ("Select Parameters", 10000);
    ASSERT_TRUE (selector.has_value());
    clickOnScreen (confirmButtonOfSelector (selector->bounds));

    // Heard and saved with its state; its editor opens.
    juce::String savedState;
    ASSERT_TRUE (saveAndWait (app, [&] (const juce::var& effect) {
        savedState = effect["pluginState"].toString();
        return effect["pluginName"].toString() == "TolvoTestGain" && savedState.isNotEmpty();
    })) << (app.sessionFile.existsAsFile() ? app.sessionFile.loadFileAsString() : juce::String ("no session saved"))
        << "\n"
        << app.getLog();
    clickOnScreen (inWindow (tab.editorButtonOfAPresentPlugin));
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("TolvoTestGain").size() == 1; }, 10000))
        << "the editor did not open";
    EXPECT_TRUE (x11test::closeWindowsNamed ("TolvoTestGain", 10000));
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    const auto object = RunningApp::savedNodes (app.sessionFile, "spaceObject")[0];

    // The bundle goes; the application starts again and opens the session.
    ASSERT_TRUE (bundle.deleteRecursively());
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+o" });
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Missing Files").size() == 1; }, 15000))
        << app.getLog();
    EXPECT_TRUE (app.getLog().contains ("Missing Files: Plug-in \"TolvoTestGain\": file not found (" + bundle.getFullPathName() + ")"))
        << app.getLog();
    ASSERT_TRUE (x11test::closeWindowsNamed ("Missing Files", 10000));

    // Its slot, once the object is selected and its Effects tab shown, says so in red; its
    // editor button does nothing.
    CanvasCamera camera;
    camera.fitToViewport ((float) layout.canvas.getWidth(), (float) layout.canvas.getHeight(), ViewMode::Front);
    const auto onCanvas = [&] (float x, float y, float z) {
        return layout.canvas.getPosition() + camera.modelToScreen (x, y, z, ViewMode::Front).roundToInt();
    };
    user ({ "windowfocus", "--sync", app.window });
    clickOnScreen (inWindow (onCanvas (object["posX"], object["posY"], object["posZ"])), 2);
    clickOnScreen (inWindow (tab.effectsTab));
    juce::Image shot;
    EXPECT_TRUE (x11test::waitFor ([&] {
        shot = x11test::grabWindow (app.window.getLargeIntValue());
        return countReddishPixels (shot, tab.missingLabel) > 20;
    },
                                   10000))
        << "no red \"Plugin not found\" on the slot";
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty() && shot.isValid())
    {
        const auto file = juce::File (dir).getChildFile ("missing-plugin-slot.png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (shot, out);
    }
    clickOnScreen (inWindow (tab.editorButtonOfAMissingPlugin));
    juce::Thread::sleep (1000);
    EXPECT_TRUE (x11test::findWindowsNamed ("TolvoTestGain").empty());

    // Saved again, the settings the plug-in had are still in the session.
    ASSERT_TRUE (saveAndWait (app, [&] (const juce::var& effect) { return effect.isObject(); })) << app.getLog();
    EXPECT_EQ (savedPluginEffect (app.sessionFile)["pluginState"].toString(), savedState);

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}
