// A hosted plug-in's own window in the real application: an edit made there is in a save made
// right after it, playing or stopped, and a change made there makes the session one with unsaved
// changes, which Quit asks about. Plug-ins of other shapes than main buses alone are heard, and
// their windows stay above the main window.

#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "PluginEffectNode.h"
#include "audio/AudioEngine.h"
#include "audio/PluginManager.h"
#include "audio/SavedDeviceSetup.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SpaceObject.h"
#include "support/PluginFixtures.h"
#include "support/RunningApp.h"
#include "support/TestAudioFiles.h"
#include "support/X11Windows.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/inspector/EffectsTabContent.h"
#include "ui/inspector/InspectorScene.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
using apptest::centreIn;

constexpr float objectX = 0.5f, objectY = 0.5f;

/** A session holding one object whose chain is the given plug-ins, in that order; the object
    plays `audio` when it is given. */
juce::ValueTree sessionWith (std::initializer_list<juce::File> bundles, const juce::File& audio = {})
{
    auto document = Composition::createDefault();
    auto object = SpaceObject::createDefault ("Object", SpaceObjectType::WaveLooper);
    object.setProperty (IDs::posX, objectX, nullptr).setProperty (IDs::posY, objectY, nullptr);
    if (audio != juce::File())
        object.setProperty (IDs::audioFile, audio.getFullPathName(), nullptr);

    juce::ValueTree fx (IDs::fxChain);
    for (const auto& bundle : bundles)
        fx.appendChild (pluginEffectNode (bundle), nullptr);
    object.appendChild (fx, nullptr);
    document.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects).appendChild (object, nullptr);
    return document;
}

/** A home whose settings know the plug-ins, as a scan would have left them, and that holds the
    session folder "Plugins.quendo" using them; with `withSine`, its object plays a 440 Hz sine of
    0.25. */
bool prepareHome (const juce::File& home, std::initializer_list<juce::File> bundles, bool withSine = false)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (home.getChildFile (".Tolvo/Tolvo.settings"), options);
    juce::KnownPluginList known;
    for (const auto& bundle : bundles)
        known.addType (PluginFixtures::describe (bundle));
    settings.setValue ("pluginList", known.createXml().get());

    const auto session = home.getChildFile ("Plugins.quendo");
    const auto sine = session.getChildFile ("audio/sine.wav");
    if (withSine)
    {
        TestAudioFiles files;
        const auto written = files.write ("sine", "wav", TestAudioFiles::make (1, 48000, [] (int, int i) {
                                              return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / 48000.0);
                                          }));
        if (! sine.getParentDirectory().createDirectory() || ! written.copyFileTo (sine))
            return false;
    }
    return settings.saveIfNeeded() && session.getChildFile ("audio").createDirectory()
           && session.getChildFile ("session.json")
                  .replaceWithText (ProjectSerializer::toJSON (sessionWith (bundles, withSine ? sine : juce::File())));
}

/** Where the running application shows what these tests click, worked out by the views' own
    layout code: the inspector's "Effects" tab button and the editor buttons of the slots. */
struct PluginClicks
{
    PluginClicks (const apptest::WindowLayout& layout, std::initializer_list<juce::File> bundles)
    {
        QuendoLookAndFeel lookAndFeel;
        inspectortest::InspectorScene scene;
        auto& inspector = scene.inspector;
        inspector.setLookAndFeel (&lookAndFeel);
        inspector.viewport.setScrollBarThickness (lookAndFeel.getDefaultScrollbarWidth());
        inspector.setSize (layout.inspector.getWidth(), layout.inspector.getHeight());
        const auto session = sessionWith (bundles);
        auto object = session.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects).getChild (0).createCopy();
        scene.objects().appendChild (object, nullptr);
        scene.select ({ object });
        effectsTab = layout.inspector.getPosition() + centreIn (inspector, inspector.effectsTabButton);
        scene.click (inspector.effectsTabButton);

        // The slots as the application's tab shows them, its plug-ins known and made (a slot
        // tells what of its plug-in is not heard).
        PluginManager plugins;
        for (const auto& bundle : bundles)
            plugins.getKnownPluginList().addType (PluginFixtures::describe (bundle));
        AudioEngine engine (scene.composition, &plugins);
        engine.observeSpace (scene.composition.getActiveSpaceState());
        EffectsTabContent tab (scene.composition, engine, &plugins);
        tab.setSize (inspector.effectsTab->getWidth(), 400);
        tab.setFXChain (object);
        scene.flush();
        const auto origin = inspector.getLocalArea (&inspector.viewport, inspector.viewport.getLocalBounds()).getPosition();
        for (int i = 0; i < tab.getNumSlots(); ++i)
            editorButtons.add (layout.inspector.getPosition() + origin + centreIn (tab, *tab.getSlot (i)->editorButton));

        inspector.setLookAndFeel (nullptr);
    }

    juce::Point<int> effectsTab;
    juce::Array<juce::Point<int>> editorButtons;
};

void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

/** Opens the session, selects its object and shows its effects. */
bool openAndShowEffects (RunningApp& app, const apptest::WindowLayout& layout, const PluginClicks& clicks)
{
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+o" });
    if (! x11test::waitFor ([] { return x11test::findWindowsNamed ("Plugins - Tolvo").size() == 1; }, 15000))
        return false;

    CanvasCamera camera;
    camera.fitToViewport ((float) layout.canvas.getWidth(), (float) layout.canvas.getHeight(), ViewMode::Front);
    const auto onCanvas = layout.canvas.getPosition() + camera.modelToScreen (objectX, objectY, 0.5f, ViewMode::Front).roundToInt();
    app.clickAt (onCanvas.x, onCanvas.y, 1, 2);
    juce::Thread::sleep (300);
    app.clickAt (clicks.effectsTab.x, clicks.effectsTab.y);
    juce::Thread::sleep (300);
    return true;
}

/** Opens a slot's plug-in window and clicks into it at a share of its editor's width, at half its
    height (the test plug-ins' editors are 300 by 80, centred in their window), then closes it. */
bool clickInPluginWindow (RunningApp& app, juce::Point<int> editorButton, const juce::String& title, float share)
{
    app.clickAt (editorButton.x, editorButton.y);
    const auto window = x11test::waitForSettledWindow (title, 15000);
    if (! window.has_value())
        return false;

    const auto centre = window->bounds.getCentre();
    const auto x = centre.x - 150 + 10 + juce::roundToInt (share * 280.0f);
    user ({ "mousemove", "--sync", juce::String (x), juce::String (centre.y) });
    user ({ "click", "1" });
    return x11test::closeWindowsNamed (title, 10000);
}

/** The level the late-state test plug-in's saved state holds, read by an instance of it here; -1
    when the session holds none. */
float savedLevel (const juce::File& sessionFile)
{
    for (const auto& effect : RunningApp::savedNodes (sessionFile, "effect"))
    {
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (effect["pluginState"].toString()))
            continue;
        juce::String error;
        auto plugin = juce::VST3PluginFormat().createInstanceFromDescription (PluginFixtures::describe (PluginFixtures::lateState),
                                                                              48000.0, 512, error);
        if (plugin == nullptr)
            return -1.0f;
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        return plugin->getParameters()[0]->getValue();
    }
    return -1.0f;
}

/** There is no window manager to hand the main window the keyboard back once the plug-in's window
    has gone: do what one would, then press the keys. */
void keyInMainWindow (const RunningApp& app, const juce::String& keys)
{
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", keys });
}

bool saveAndWait (const RunningApp& app)
{
    app.sessionFile.deleteFile();
    keyInMainWindow (app, "ctrl+s");
    return x11test::waitFor ([&] { return app.sessionFile.existsAsFile() && app.sessionFile.getSize() > 0; }, 15000);
}
} // namespace

TEST (GuiPluginEndToEnd, ASaveRightAfterAnEditInAPluginsWindowHoldsItStoppedOrPlaying)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Its processing side learns of an edit in its window only in its next process call.
    const auto bundles = { PluginFixtures::lateState };
    RunningApp app ("Plugins.quendo", { .withAudioOutput = true, .prepareHome = [&] (const juce::File& home) { return prepareHome (home, bundles); } });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    const PluginClicks clicks (layout, bundles);
    ASSERT_TRUE (openAndShowEffects (app, layout, clicks)) << app.getLog();

    // Stopped.
    ASSERT_TRUE (clickInPluginWindow (app, clicks.editorButtons[0], "TolvoTestLateState", 0.25f)) << app.getLog();
    ASSERT_TRUE (saveAndWait (app)) << app.getLog();
    EXPECT_NEAR (savedLevel (app.sessionFile), 0.25f, 0.05f) << app.sessionFile.loadFileAsString();

    // Playing.
    const apptest::TransportButtons transport (layout);
    app.clickAt (transport.play.x, transport.play.y);
    ASSERT_TRUE (clickInPluginWindow (app, clicks.editorButtons[0], "TolvoTestLateState", 0.75f)) << app.getLog();
    ASSERT_TRUE (saveAndWait (app)) << app.getLog();
    EXPECT_NEAR (savedLevel (app.sessionFile), 0.75f, 0.05f) << app.sessionFile.loadFileAsString();

    keyInMainWindow (app, "ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}

TEST (GuiPluginEndToEnd, AChangeInAPluginsWindowMakesTheSessionOneQuitAsksAbout)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Its window's "Mode" button changes a setting that is no parameter, and it reports that.
    const auto bundles = { PluginFixtures::reportsState };
    RunningApp app ("Plugins.quendo", { .prepareHome = [&] (const juce::File& home) { return prepareHome (home, bundles); } });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    const PluginClicks clicks (layout, bundles);
    ASSERT_TRUE (openAndShowEffects (app, layout, clicks)) << app.getLog();

    ASSERT_TRUE (clickInPluginWindow (app, clicks.editorButtons[0], "TolvoTestReportsState", 0.5f)) << app.getLog();
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Plugins * - Tolvo").size() == 1; }, 10000))
        << "the title tells of unsaved changes\n"
        << app.getLog();

    keyInMainWindow (app, "ctrl+q");
    EXPECT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Save Session?").size() == 1; }, 10000))
        << "Quit asks\n"
        << app.getLog();
    ASSERT_TRUE (x11test::closeWindowsNamed ("Save Session?", 10000)); // as Cancel
    EXPECT_FALSE (app.waitForExit (500)) << "the application stays";
}

TEST (GuiPluginEndToEnd, APluginThatStopsAnsweringWhilePlayingIsToldAndSaveAndQuitStillWork)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // The test plug-in stops answering inside its process call while its cue file says "hang".
    PluginFixtures::TemporaryFolder folder;
    const auto cue = folder.getChildFile ("cue");
    const auto bundles = { PluginFixtures::stall };
    RunningApp app ("Plugins.quendo", { .withAudioOutput = true,
                                        .prepareHome = [&] (const juce::File& home) { return prepareHome (home, bundles); },
                                        .environment = { "TOLVO_TEST_STALL_CUE=" + cue.getFullPathName() } });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    const PluginClicks clicks (layout, bundles);
    ASSERT_TRUE (openAndShowEffects (app, layout, clicks)) << app.getLog();

    const apptest::TransportButtons transport (layout);
    app.clickAt (transport.play.x, transport.play.y);
    juce::Thread::sleep (500);
    ASSERT_TRUE (cue.replaceWithText ("hang"));

    // Told as the plug-in's doing, not the device's.
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Plug-in Not Answering").size() == 1; }, 15000))
        << app.getLog();
    EXPECT_TRUE (app.getLog().contains ("The plug-in \"TolvoTestStall\" on \"Object\" stopped answering")) << app.getLog();
    EXPECT_TRUE (x11test::findWindowsNamed ("No Audio Output").empty());
    ASSERT_TRUE (x11test::closeWindowsNamed ("Plug-in Not Answering", 10000));

    // The window answers: an edit, then a save of the whole session.
    app.clickAt (transport.stop.x, transport.stop.y);
    ASSERT_TRUE (saveAndWait (app)) << app.getLog();
    EXPECT_EQ (RunningApp::savedNodes (app.sessionFile, "effect").size(), 1) << app.sessionFile.loadFileAsString();

    // Quit ends the process within seconds, though the plug-in never returns.
    const auto quitAt = juce::Time::getMillisecondCounter();
    keyInMainWindow (app, "ctrl+q");
    ASSERT_TRUE (app.waitForExit (10000)) << "the process stayed after its window went\n"
                                          << app.getLog();
    EXPECT_LT (juce::Time::getMillisecondCounter() - quitAt, 10000u);
    EXPECT_EQ (app.howItEnded(), "exit status 0") << app.getLog();

    // The next start opens normally.
    ASSERT_TRUE (cue.deleteFile());
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    keyInMainWindow (app, "ctrl+q");
    ASSERT_TRUE (app.waitForExit (10000)) << app.getLog();
    EXPECT_EQ (app.howItEnded(), "exit status 0") << app.getLog();
}

TEST (GuiPluginEndToEnd, PluginsOfEveryShapeAreHeardAndTheirWindowsStayAboveTheMainWindow)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // The side-chain one plays silence when its side-chain has no channels; the splitter's first
    // output is its input.
    const auto bundles = { PluginFixtures::sideChain, PluginFixtures::splitter };
    RunningApp app ("Plugins.quendo", { .alsaFromHomeOnly = true,
                                        .start = false,
                                        .prepareHome = [&] (const juce::File& home) { return prepareHome (home, bundles, true); } });
    const auto take = app.getHome().getChildFile ("take.raw");
    ASSERT_TRUE (app.provideRecordedAudioOutput (take));
    ASSERT_TRUE (app.setSetting (SavedDeviceSetup::settingsKey,
                                 R"(<DEVICESETUP deviceType="ALSA" audioOutputDeviceName="Test output recorded to a file" audioDeviceRate="48000"/>)"));
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    const PluginClicks clicks (layout, bundles);
    ASSERT_TRUE (openAndShowEffects (app, layout, clicks)) << app.getLog();

    // Heard: the last second of three played.
    const apptest::TransportButtons transport (layout);
    const auto from = take.getSize();
    app.clickAt (transport.play.x, transport.play.y);
    constexpr juce::int64 bytesPerSecond = 48000 * 2 * 4;
    ASSERT_TRUE (x11test::waitFor ([&] { return take.getSize() >= from + 3 * bytesPerSecond; }, 30000)) << app.getLog();
    app.clickAt (transport.stop.x, transport.stop.y);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (take.loadFileAsData (bytes));
    const auto* frames = static_cast<const float*> (bytes.getData());
    const auto end = (from + 3 * bytesPerSecond) / 8, start = end - 48000;
    for (int c = 0; c < 2; ++c)
    {
        double sum = 0.0;
        for (auto i = start; i < end; ++i)
            sum += frames[2 * i + c] * frames[2 * i + c];
        EXPECT_GT (std::sqrt (sum / 48000.0), 0.01) << "channel " << c + 1 << " is heard";
    }

    // Its window stays above the main window, as a tool window of it.
    app.clickAt (clicks.editorButtons[0].x, clicks.editorButtons[0].y);
    const auto window = x11test::waitForSettledWindow ("TolvoTestSideChain", 15000);
    ASSERT_TRUE (window.has_value()) << app.getLog();
    const auto ownership = x11test::ownershipOf (window->id);
    EXPECT_EQ (juce::String (ownership.transientFor), app.window);
    EXPECT_EQ (ownership.type, "_NET_WM_WINDOW_TYPE_UTILITY");
    ASSERT_TRUE (x11test::closeWindowsNamed ("TolvoTestSideChain", 10000));

    keyInMainWindow (app, "ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}
