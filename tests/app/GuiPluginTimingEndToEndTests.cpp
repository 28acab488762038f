// Hosted plug-ins and time in the real application: a tempo-synced delay follows the tempo typed
// into the transport bar, and a plug-in's latency is made up for, both heard in a recorded take.

#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "PluginEffectNode.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SpaceObject.h"
#include "support/PluginFixtures.h"
#include "support/RunningApp.h"
#include "support/TestAudioFiles.h"
#include "support/X11Windows.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
struct Placed
{
    float x;
    std::vector<juce::File> chain;
};

/** A home whose settings know the plug-ins, holding the session "Timing.quendo": one looper per
    entry, at its x (0 hard left, 1 hard right), each playing `click` through its chain. */
bool prepareHome (const juce::File& home, const juce::File& click, std::initializer_list<Placed> objects)
{
    juce::PropertiesFile::Options options;
    juce::PropertiesFile settings (home.getChildFile (".Tolvo/Tolvo.settings"), options);
    juce::KnownPluginList known;
    for (const auto* bundle : { &PluginFixtures::tempo, &PluginFixtures::latency })
        known.addType (PluginFixtures::describe (*bundle));
    settings.setValue ("pluginList", known.createXml().get());

    auto document = Composition::createDefault();
    auto space = document.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects);
    for (const auto& placed : objects)
    {
        auto object = SpaceObject::createDefault ("Object", SpaceObjectType::WaveLooper);
        object.setProperty (IDs::posX, placed.x, nullptr)
            .setProperty (IDs::posY, 1.0, nullptr)
            .setProperty (IDs::posZ, 1.0, nullptr)
            .setProperty (IDs::gain, 1.0, nullptr)
            .setProperty (IDs::audioFile, click.getFullPathName(), nullptr);
        juce::ValueTree fx (IDs::fxChain);
        for (const auto& bundle : placed.chain)
            fx.appendChild (pluginEffectNode (bundle), nullptr);
        object.appendChild (fx, nullptr);
        space.appendChild (object, nullptr);
    }

    const auto session = home.getChildFile ("Timing.quendo");
    return settings.saveIfNeeded() && session.getChildFile ("audio").createDirectory()
           && session.getChildFile ("session.json").replaceWithText (ProjectSerializer::toJSON (document));
}

/** A mono file of `seconds` whose first four frames click at 0.5; silence after. */
juce::File writeClick (TestAudioFiles& files, double seconds)
{
    return files.write ("click", "wav", TestAudioFiles::make (1, (int) (seconds * 48000.0), [] (int, int i) { return i < 4 ? 0.5f : 0.0f; }));
}

void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

bool openSession (RunningApp& app)
{
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+o" });
    return x11test::waitFor ([] { return x11test::findWindowsNamed ("Timing - Tolvo").size() == 1; }, 15000);
}

/** Records a mix of at least `seconds` (REC, then Stop) and reads it; empty when none was made. */
juce::AudioBuffer<float> recordMix (RunningApp& app, const apptest::WindowLayout& layout, double seconds, double& rate)
{
    const apptest::TransportButtons transport (layout);
    app.clickAt (transport.record.x, transport.record.y);
    if (! app.waitForRecordedAudio (seconds, 60000))
        return {};
    app.clickAt (transport.stop.x, transport.stop.y);
    const auto revealed = app.waitForRevealed (10000);
    if (revealed.size() != 1)
        return {};

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (juce::File (revealed[0]).getChildFile ("Mix.wav").createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    rate = reader->sampleRate;
    juce::AudioBuffer<float> mix ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&mix, 0, mix.getNumSamples(), 0, true, true);
    return mix;
}

/** The frame of the loudest sample of a channel among `frames` from `start` on. */
int peakAt (const juce::AudioBuffer<float>& b, int channel, int frames, int start = 0)
{
    int at = -1;
    float best = 0.0f;
    for (int i = start; i < juce::jmin (start + frames, b.getNumSamples()); ++i)
        if (const auto v = std::abs (b.getSample (channel, i)); v > best)
            best = v, at = i;
    return at;
}

void quit (RunningApp& app)
{
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+q" });
}
} // namespace

TEST (GuiPluginTimingEndToEnd, ATempoSyncedDelayFollowsTheTempoTypedIntoTheTransportBar)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // A click every 3 s through a delay of one whole note: 1 s at 240 BPM (2 s at its own 120).
    TestAudioFiles files;
    const auto click = writeClick (files, 3.0);
    RunningApp app ("Timing.quendo",
                    { .withAudioOutput = true,
                      .prepareHome = [&] (const juce::File& home) { return prepareHome (home, click, { { 0.5f, { PluginFixtures::tempo } } }); } });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    ASSERT_TRUE (openSession (app)) << app.getLog();

    // The tempo field beside the clock, as the bar lays it out at this width.
    juce::Point<int> field;
    {
        juce::UndoManager undo;
        Composition composition { undo };
        AudioEngine engine { composition };
        TransportBar bar (engine.getTransport(), composition);
        bar.setSize (layout.transportBar.getWidth(), layout.transportBar.getHeight());
        field = layout.transportBar.getPosition() + apptest::centreIn (bar, bar.getTempoField());
    }
    app.clickAt (field.x, field.y);
    juce::Thread::sleep (300);
    user ({ "key", "ctrl+a" });
    user ({ "type", "--delay", "40", "240" });
    user ({ "key", "Return" });

    double rate = 0.0;
    const auto mix = recordMix (app, layout, 2.5, rate);
    ASSERT_GT (mix.getNumSamples(), 0) << app.getLog();
    EXPECT_NEAR (peakAt (mix, 0, (int) (2.5 * rate)) / rate, 1.0, 0.02) << "the click comes a whole note at 240 BPM late";

    // The tempo is the session's.
    app.sessionFile.deleteFile();
    user ({ "windowfocus", "--sync", app.window });
    user ({ "key", "ctrl+s" });
    ASSERT_TRUE (x11test::waitFor ([&] { return app.sessionFile.existsAsFile() && app.sessionFile.getSize() > 0; }, 15000));
    const auto saved = RunningApp::savedNodes (app.sessionFile, "composition");
    ASSERT_EQ (saved.size(), 1);
    EXPECT_EQ ((double) saved[0]["tempo"], 240.0) << app.sessionFile.loadFileAsString();

    quit (app);
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}

TEST (GuiPluginTimingEndToEnd, ObjectsBehindPluginsOfEveryLatencyAreHeardTogether)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    // The same click on both sides, the left one through a plug-in 1000 frames late.
    TestAudioFiles files;
    const auto click = writeClick (files, 0.5);
    RunningApp app ("Timing.quendo", { .withAudioOutput = true, .prepareHome = [&] (const juce::File& home) {
                                          return prepareHome (home, click, { { 0.0f, { PluginFixtures::latency } }, { 1.0f, {} } });
                                      } });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    ASSERT_TRUE (openSession (app)) << app.getLog();

    double rate = 0.0;
    const auto mix = recordMix (app, layout, 1.2, rate);
    ASSERT_EQ (mix.getNumChannels(), 2) << app.getLog();
    // The second click: the panners have reached their sides after the first play's start.
    const auto period = (int) (0.5 * rate);
    const auto left = peakAt (mix, 0, period, period), right = peakAt (mix, 1, period, period);
    EXPECT_GE (left, period + 1000) << "the prompt side waits for the late one";
    EXPECT_EQ (left, right);

    quit (app);
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
}
