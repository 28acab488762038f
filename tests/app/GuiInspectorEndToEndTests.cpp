#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/inspector/InspectorScene.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/TransportBar.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using apptest::centreIn;

void clickAt (const RunningApp& app, juce::Point<int> inWindow, int clicks = 1)
{
    app.clickAt (inWindow.x, inWindow.y, 1, clicks);
}

/** One xdotool command, then a moment for the application to take it in. */
void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

/** Where the inspector shows the text box of a wave looper's "Gain:" slider, relative to the
    inspector: the real inspector, laid out headless at the application's size. */
juce::Point<int> gainTextBoxIn (juce::Rectangle<int> inspectorBounds)
{
    QuendoLookAndFeel lookAndFeel;
    inspectortest::InspectorScene scene;
    scene.inspector.setLookAndFeel (&lookAndFeel);
    scene.inspector.viewport.setScrollBarThickness (lookAndFeel.getDefaultScrollbarWidth());
    scene.inspector.setSize (inspectorBounds.getWidth(), inspectorBounds.getHeight());
    scene.select ({ scene.add (SpaceObjectType::WaveLooper) });

    juce::Point<int> centre;
    auto& slider = scene.inspector.level.gain.slider;
    for (auto* child : slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            centre = centreIn (scene.inspector, *box);
    scene.inspector.setLookAndFeel (nullptr);
    return centre;
}

bool saveAndWait (const RunningApp& app, const std::function<bool (const juce::Array<juce::var>&)>& holds)
{
    app.sessionFile.deleteFile();
    user ({ "key", "ctrl+s" });
    return x11test::waitFor (
        [&] { return app.sessionFile.existsAsFile() && holds (RunningApp::savedNodes (app.sessionFile, "spaceObject")); },
        15000);
}
} // namespace

TEST (GuiInspectorEndToEnd, SelectEditSaveThenRecordAndRevealTheTake)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    RunningApp app ("Inspector.quendo", true);
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    EXPECT_FALSE (app.getLog().contains ("Audio device init error")) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    user ({ "windowfocus", "--sync", app.window });

    // A wave looper from the toolbar's first add button; saved, it tells where it stands.
    app.clickAt (24, layout.canvas.getY() - 20);
    // The title says when the add has reached the document: a failure here is a lost click, not a save.
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Untitled * - Tolvo").size() == 1; }, 10000))
        << "the add did not reach the document\n"
        << app.getLog();
    ASSERT_TRUE (saveAndWait (app, [] (auto& objects) { return objects.size() == 1; }))
        << (app.sessionFile.existsAsFile() ? app.sessionFile.loadFileAsString() : juce::String ("no session saved")) << "\n"
        << app.getLog();
    const auto object = RunningApp::savedNodes (app.sessionFile, "spaceObject")[0];
    ASSERT_NE (static_cast<double> (object["gain"]), 0.25);

    // Nothing selected (a click on the empty corner of the wall), then the object by a double-click on it.
    CanvasCamera camera;
    camera.fitToViewport ((float) layout.canvas.getWidth(), (float) layout.canvas.getHeight(), ViewMode::Front);
    const auto onCanvas = [&] (float x, float y, float z) { return layout.canvas.getPosition() + camera.modelToScreen (x, y, z, ViewMode::Front).roundToInt(); };
    clickAt (app, onCanvas (0.02f, 0.02f, 0.0f));
    juce::Thread::sleep (200);
    clickAt (app, onCanvas (object["posX"], object["posY"], object["posZ"]), 2);
    juce::Thread::sleep (300);

    // Type a gain into the slider's text box.
    clickAt (app, layout.inspector.getPosition() + gainTextBoxIn (layout.inspector));
    user ({ "type", "--delay", "40", "0.25" });
    user ({ "key", "Return" });
    ASSERT_TRUE (saveAndWait (app, [] (auto& objects) { return objects.size() == 1 && static_cast<double> (objects[0]["gain"]) == 0.25; }))
        << app.sessionFile.loadFileAsString() << app.getLog();

    // REC starts the transport and a mix recording; Stop ends both and reveals the take's folder.
    const apptest::TransportButtons transport (layout);
    const auto rec = transport.record;
    const auto stop = transport.stop;

    clickAt (app, rec);
    ASSERT_TRUE (app.waitForRecordedAudio (0.1, 20000)) << "no audio reached the take\n"
                                                        << app.getLog();
    clickAt (app, stop);
    const auto revealed = app.waitForRevealed (10000);
    ASSERT_EQ (revealed.size(), 1) << revealed.joinIntoString ("\n");
    const juce::File folder (revealed[0]);
    EXPECT_TRUE (folder.getFileName().startsWith ("Session_")) << folder.getFullPathName();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (folder.getChildFile ("Mix.wav").createInputStream().release(), true));
    ASSERT_NE (reader, nullptr) << folder.getFullPathName();
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_GT (reader->lengthInSamples, 0);

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}
