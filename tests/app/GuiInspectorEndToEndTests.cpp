#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"
#include "model/ProjectSerializer.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/inspector/InspectorScene.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/TransportBar.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
using apptest::centreIn;
using apptest::inspectorPoint;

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

/** The text box of a wave looper's "Gain:" slider. */
juce::Component& gainTextBox (ObjectInspector& inspector)
{
    for (auto* child : inspector.level.gain.slider.getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return *box;
    return inspector.level.gain.slider;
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
    clickAt (app, inspectorPoint (layout.inspector, SpaceObjectType::WaveLooper, gainTextBox));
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

TEST (GuiInspectorEndToEnd, ACanvasSelectionTakesTheKeysFromTheInspectorAndBackspaceDeletesIt)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // A session of five wave loopers in a row and two paths, opened as a user would.
    RunningApp app ("Focus.quendo", true);
    ASSERT_TRUE (app.isStarted());
    {
        juce::UndoManager undo;
        Composition composition (undo);
        auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
        const std::pair<const char*, float> loopers[] = { { "Alpha", 0.1f }, { "Beta", 0.3f }, { "Gamma", 0.5f }, { "Delta", 0.7f }, { "Epsilon", 0.9f } };
        for (const auto& [name, x] : loopers)
        {
            auto node = SpaceObject::createDefault (name, SpaceObjectType::WaveLooper);
            node.setProperty (IDs::posX, x, nullptr);
            node.setProperty (IDs::posY, 0.7f, nullptr);
            objects.appendChild (node, nullptr);
        }
        for (const auto& [name, x] : { std::pair<const char*, float> { "Route", 0.3f }, { "Track", 0.7f } })
        {
            auto path = SpaceObject::createDefault (name, SpaceObjectType::Path);
            path.setProperty (IDs::posX, x, nullptr);
            path.setProperty (IDs::posY, 0.3f, nullptr);
            SpaceObject (path).addPathPoint (x, 0.3f, 0.5f, nullptr);
            SpaceObject (path).addPathPoint (x, 0.2f, 0.5f, nullptr);
            objects.appendChild (path, nullptr);
        }
        ASSERT_TRUE (app.sessionFile.getParentDirectory().createDirectory());
        ASSERT_TRUE (ProjectSerializer::saveToFile (composition, app.sessionFile));
    }
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+o" });
    ASSERT_TRUE (x11test::waitFor ([] { return x11test::findWindowsNamed ("Focus - Tolvo").size() == 1; }, 10000)) << app.getLog();

    const apptest::WindowLayout layout (app.width, app.height);
    CanvasCamera camera;
    camera.fitToViewport ((float) layout.canvas.getWidth(), (float) layout.canvas.getHeight(), ViewMode::Front);
    const auto onCanvas = [&] (float x, float y) { return layout.canvas.getPosition() + camera.modelToScreen (x, y, 0.5f, ViewMode::Front).roundToInt(); };
    const auto doubleClickOn = [&] (float x, float y) {
        clickAt (app, onCanvas (x, y), 2);
        juce::Thread::sleep (300);
    };
    const auto nameField = inspectorPoint (layout.inspector, SpaceObjectType::WaveLooper,
                                           [] (ObjectInspector& in) -> juce::Component& { return *in.nameEditor; });
    const auto gainSlider = inspectorPoint (layout.inspector, SpaceObjectType::WaveLooper,
                                            [] (ObjectInspector& in) -> juce::Component& { return in.level.gain.slider; });
    const auto addPoint = inspectorPoint (layout.inspector, SpaceObjectType::Path,
                                          [] (ObjectInspector& in) -> juce::Component& { return in.pathPoints.addPoint; });
    const auto removePoint = inspectorPoint (layout.inspector, SpaceObjectType::Path,
                                             [] (ObjectInspector& in) -> juce::Component& { return in.pathPoints.removePoint; });

    // Backspace, then what a save holds: the names of the objects left, in order.
    const auto backspaceLeaves = [&] {
        user ({ "key", "BackSpace" });
        juce::StringArray left;
        saveAndWait (app, [&] (auto& objects) {
            left.clear();
            for (const auto& object : objects)
                left.add (object["name"].toString());
            return true;
        });
        return left.joinIntoString (",");
    };
    const auto typeIntoName = [&] (const char* text) {
        doubleClickOn (0.1f, 0.7f);
        clickAt (app, nameField);
        user ({ "type", "--delay", "40", text });
    };

    // Alpha renamed in its Name field, then Beta chosen on the canvas: Backspace deletes Beta.
    typeIntoName ("x");
    doubleClickOn (0.3f, 0.7f);
    EXPECT_EQ (backspaceLeaves(), "Alphax,Gamma,Delta,Epsilon,Route,Track") << app.getLog();

    // The same after the user turned to another window while typing: the window gets the keys back
    // with the click on the canvas, and they go with the selection, not back into the Name field.
    typeIntoName ("y");
    x11test::OtherWindow otherApplication;
    ASSERT_TRUE (otherApplication.takeFocus());
    juce::Thread::sleep (200);
    doubleClickOn (0.5f, 0.7f);
    EXPECT_EQ (backspaceLeaves(), "Alphaxy,Delta,Epsilon,Route,Track");

    // A slider of Alpha's clicked, then Delta chosen: Backspace deletes Delta, not a letter of a name.
    doubleClickOn (0.1f, 0.7f);
    clickAt (app, gainSlider);
    doubleClickOn (0.7f, 0.7f);
    EXPECT_EQ (backspaceLeaves(), "Alphaxy,Epsilon,Route,Track");

    // A point added to one path and taken from the other: the keys stay with the selection, so
    // Backspace deletes the path and no name loses a letter.
    doubleClickOn (0.3f, 0.3f);
    clickAt (app, addPoint);
    EXPECT_EQ (backspaceLeaves(), "Alphaxy,Epsilon,Track");
    doubleClickOn (0.7f, 0.3f);
    clickAt (app, removePoint);
    EXPECT_EQ (backspaceLeaves(), "Alphaxy,Epsilon");

    user ({ "key", "ctrl+q" });
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
}
