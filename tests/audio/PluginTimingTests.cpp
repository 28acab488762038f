// Hosted plug-ins and time: they hear the composition's tempo, the time signature, whether the
// transport plays and where it stands (a play head), and what their latency delays is made up
// for, so that every object of a space reaches the mix, and its stem, at the same moment.

#include "EngineScene.h"
#include "audio/PluginManager.h"
#include "audio/RecordingManager.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <map>

using namespace enginetest;

namespace
{
juce::PluginDescription describeBundle (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (found, bundle.getFullPathName());
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

/** The first frame at which either channel passes `threshold` from `start` on; -1 when none. */
int onset (const juce::AudioBuffer<float>& b, int channel, int start = 0, float threshold = 0.05f)
{
    for (int i = start; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (channel, i)) > threshold)
            return i;
    return -1;
}

/** A scene whose objects each play a click at the start of a loop of `loopSeconds`, through the
    plug-ins of our own fixtures (and Debian's, when given). */
struct TimingScene
{
    TimingScene()
    {
        scene.engine.setCrossfadeTime (0.0f);
        for (const auto& bundle : { PluginFixtures::tempo, PluginFixtures::latency })
            plugins.getKnownPluginList().addType (describeBundle (bundle));
    }

    juce::File clickFile (double loopSeconds)
    {
        const auto frames = (int) (loopSeconds * kRate);
        return scene.files.write ("click" + juce::String (++files), "wav", TestAudioFiles::make (1, frames, [] (int, int i) {
                                      return i < 4 ? 0.5f : 0.0f;
                                  }));
    }

    /** A looper at x (0 hard left, 1 hard right) with a plug-in chain of these bundles. */
    juce::ValueTree addObject (float x, const juce::File& file, std::initializer_list<juce::PluginDescription> chain)
    {
        auto object = scene.addObject (SpaceObjectType::WaveLooper, x, 1.0f, 1.0f, file);
        object.setProperty (IDs::gain, 1.0, nullptr);
        if (chain.size() > 0)
        {
            juce::ValueTree fx (IDs::fxChain);
            int slot = 0;
            for (const auto& description : chain)
                fx.appendChild (makePluginEffect ("slot" + juce::String (slot++), description, {}), nullptr);
            object.appendChild (fx, nullptr);
        }
        return object;
    }

    void play()
    {
        scene.device.start();
        scene.engine.observeSpace (scene.space());
        scene.engine.getTransport().play();
    }

    juce::AudioProcessor* plugin (const juce::ValueTree& object, const juce::String& slot = "slot0")
    {
        return scene.engine.getPluginProcessor (EngineScene::uuidOf (object), false, slot);
    }

    PluginManager plugins;
    EngineScene scene { kRate, kBlock, &plugins };
    int files = 0;
};

/** What the tempo fixture's play head said in its last process call: its own state, inside the
    state JUCE's host keeps of a VST3 plug-in. */
std::unique_ptr<juce::XmlElement> heardByTempoFixture (juce::AudioProcessor& plugin)
{
    juce::MemoryBlock state, own;
    plugin.getStateInformation (state);
    const auto host = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr
        || ! own.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (own.getData(), (int) own.getSize());
}

/** How far the click of the left channel comes after the right one's, frames; the clicks repeat
    every `period` frames, so the answer lies in (-period / 2, period / 2]. */
int leftAfterRight (const juce::AudioBuffer<float>& out, int period)
{
    const auto peak = [&out, period] (int channel) {
        int at = 0;
        float best = 0.0f;
        for (int i = 0; i < period; ++i)
            if (const auto v = std::abs (out.getSample (channel, i)); v > best)
                best = v, at = i;
        return at;
    };
    auto difference = (peak (0) - peak (1)) % period;
    if (difference > period / 2)
        difference -= period;
    if (difference <= -period / 2)
        difference += period;
    return difference;
}
} // namespace

TEST (PluginTiming, ATempoSyncedDelayFollowsTheCompositionsTempoAndHearsTheTransport)
{
    const auto tempo = describeBundle (PluginFixtures::tempo);
    ASSERT_EQ (tempo.name, "TolvoTestTempo");

    // A whole note: 1 s at 240 BPM, 4 s at 60 BPM (the plug-in's own default, 120 BPM, gives 2 s).
    for (const auto bpm : { 240.0, 60.0 })
    {
        SCOPED_TRACE (bpm);
        const auto wholeNote = 4.0 * 60.0 / bpm;
        TimingScene t;
        t.scene.composition.setTempo (bpm);
        auto looper = t.addObject (0.5f, t.clickFile (6.0), { tempo });
        looper.setProperty (IDs::looping, false, nullptr);
        t.play();
        const auto out = t.scene.device.renderSeconds (wholeNote + 0.5);
        EXPECT_NEAR (onset (out, 0), (int) (wholeNote * kRate), 64) << "the click comes a whole note late";

        auto* plugin = t.plugin (looper);
        ASSERT_NE (plugin, nullptr);
        auto heard = heardByTempoFixture (*plugin);
        ASSERT_NE (heard, nullptr);
        EXPECT_EQ (heard->getDoubleAttribute ("bpm"), bpm);
        EXPECT_EQ (heard->getIntAttribute ("playing"), 1);
        EXPECT_EQ (heard->getIntAttribute ("numerator"), 4);
        EXPECT_EQ (heard->getIntAttribute ("denominator"), 4);
        // Its last block began where the transport stood, in samples and in beats.
        const auto samples = heard->getStringAttribute ("samples").getLargeIntValue();
        EXPECT_EQ (samples, (juce::int64) out.getNumSamples() / kBlock * kBlock - (out.getNumSamples() % kBlock == 0 ? kBlock : 0));
        EXPECT_NEAR (heard->getDoubleAttribute ("ppq"), (double) samples / kRate * bpm / 60.0, 1.0e-6);

        // A new tempo (the transport bar writes it, undoably) reaches the plug-in in its next block.
        t.scene.undo.beginNewTransaction();
        t.scene.composition.setTempo (bpm / 2.0);
        t.scene.device.render (1);
        EXPECT_EQ (heardByTempoFixture (*plugin)->getDoubleAttribute ("bpm"), bpm / 2.0);
        t.scene.undo.undo();
        t.scene.device.render (1);
        EXPECT_EQ (heardByTempoFixture (*plugin)->getDoubleAttribute ("bpm"), bpm) << "undo gives the old tempo back";
    }
}

TEST (PluginTiming, ThePlayHeadIsReadWithoutAllocatingAndTellsAStoppedTransport)
{
    juce::UndoManager undo;
    Composition composition { undo };
    composition.setTempo (90.0);
    AudioEngine engine { composition };
    EXPECT_EQ (engine.getTransport().getTempo(), 90.0);

    // A play head on the engine's transport, as the plug-ins get one.
    const std::atomic<double> rate { 48000.0 };
    TransportPlayHead head (engine.getTransport(), rate);
    juce::Optional<juce::AudioPlayHead::PositionInfo> position;
    {
        const ScopedAllocationCounter counter;
        position = head.getPosition();
        EXPECT_EQ (counter.count(), 0);
    }
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getIsPlaying());
    EXPECT_EQ (*position->getBpm(), 90.0);
    EXPECT_EQ (*position->getTimeInSamples(), 0);

    engine.getTransport().play();
    engine.getTransport().setPositionInSeconds (10.0);
    position = head.getPosition();
    EXPECT_TRUE (position->getIsPlaying());
    EXPECT_EQ (*position->getTimeInSamples(), 480000);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 15.0);
    EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), 12.0);
    EXPECT_EQ (*position->getBarCount(), 3);

    // A document without a tempo plays at 120; one that is no number does too.
    composition.getState().removeProperty (IDs::tempo, nullptr);
    EXPECT_EQ (engine.getTransport().getTempo(), 120.0);
    composition.getState().setProperty (IDs::tempo, std::nan (""), nullptr);
    EXPECT_EQ (engine.getTransport().getTempo(), 120.0);
    composition.getState().setProperty (IDs::tempo, 1000.0, nullptr);
    EXPECT_EQ (engine.getTransport().getTempo(), 300.0);
}

TEST (PluginTiming, ObjectsReachTheMixTogetherWhateverTheLatencyOfTheirChains)
{
    TimingScene t;
    const auto latency = describeBundle (PluginFixtures::latency);
    ASSERT_EQ (latency.name, "TolvoTestLatency");

    // One click every 12000 frames on each side; the left one through a plug-in 1000 frames late.
    constexpr int period = 12000;
    const auto click = t.clickFile (period / kRate);
    const auto left = t.addObject (0.0f, click, { latency });
    t.addObject (1.0f, click, {});
    t.play();
    t.scene.device.renderSeconds (0.5);

    auto* plugin = t.plugin (left);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), 1000) << "read when the plug-in was prepared";
    EXPECT_EQ (leftAfterRight (t.scene.device.render (period / kBlock + 1), period), 0);
    {
        // Holding objects back costs the render nothing on the heap (the plug-in's own code aside).
        ScopedAllocationCounter::ignoreLibrary ("TolvoTestLatency.so");
        juce::AudioBuffer<float> block (2, kBlock);
        const juce::AudioIODeviceCallbackContext context;
        const ScopedAllocationCounter counter;
        t.scene.engine.audioDeviceIOCallbackWithContext (nullptr, 0, block.getArrayOfWritePointers(), 2, kBlock, context);
        EXPECT_EQ (counter.count(), 0);
    }

    // The plug-in changes its latency on cue: the host hears of it on the message thread, the
    // engine from its timer.
    plugin->getParameters()[0]->setValue (2500.0f / 4000.0f);
    t.scene.device.render (2);
    ASSERT_TRUE (pumpMessagesUntil ([plugin] { return plugin->getLatencySamples() == 2500; }, 5000));
    ASSERT_TRUE (pumpMessagesUntil (
        [&t] {
            const auto* chain = t.scene.engine.getChain (EngineScene::uuidOf (t.scene.objects().getChild (0)));
            return chain != nullptr && chain->effectChain->getRenderLatency() == 2500;
        },
        5000));
    t.scene.device.renderSeconds (0.5);
    EXPECT_EQ (leftAfterRight (t.scene.device.render (period / kBlock + 1), period), 0) << "after a new latency";

    // A slot switched off delays nothing, and nothing is held back for it.
    left.getChildWithName (IDs::fxChain).getChild (0).setProperty (IDs::enabled, false, nullptr);
    t.scene.device.renderSeconds (0.5);
    EXPECT_EQ (leftAfterRight (t.scene.device.render (period / kBlock + 1), period), 0) << "with the slot off";
}

TEST (PluginTiming, StemsStayAlignedWithTheLatencyMadeUpFor)
{
    TimingScene t;
    const auto latency = describeBundle (PluginFixtures::latency);
    const auto click = t.clickFile (1.0);
    auto late = t.addObject (0.5f, click, { latency });
    auto prompt = t.addObject (0.5f, click, {});
    late.setProperty (IDs::name, "Late", nullptr);
    prompt.setProperty (IDs::name, "Prompt", nullptr);
    t.play();
    t.scene.device.renderSeconds (0.2);

    PluginFixtures::TemporaryFolder folder;
    juce::PropertySet settings;
    settings.setValue ("recordingDir", folder.get().getFullPathName());
    RecordingManager recorder (&settings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, kRate,
                                            { { EngineScene::uuidOf (late), "Late" }, { EngineScene::uuidOf (prompt), "Prompt" } },
                                            error))
        << error;
    t.scene.engine.setRecordingManager (&recorder);
    t.scene.engine.getTransport().play(); // the clicks start again, from the take's start
    t.scene.device.renderSeconds (0.5);
    t.scene.engine.setRecordingManager (nullptr);
    const auto take = recorder.stopRecording();
    ASSERT_TRUE (recorder.waitForUnfinishedTakes());

    juce::WavAudioFormat wav;
    std::array<int, 2> starts {};
    int i = 0;
    for (const auto* name : { "Late.wav", "Prompt.wav" })
    {
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (take.getChildFile (name).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr) << name;
        juce::AudioBuffer<float> stem (2, (int) reader->lengthInSamples);
        reader->read (&stem, 0, stem.getNumSamples(), 0, true, true);
        starts[(size_t) i++] = onset (stem, 0, 0, 0.01f);
    }
    EXPECT_GE (starts[1], 1000) << "the prompt object waits for the late one";
    EXPECT_EQ (starts[0], starts[1]);
}

// Debian's zam-plugins where they have the shape: ZamDelay syncs to the host's tempo, ZaMaximX2
// looks ahead (it reports a latency of 10 ms).

TEST (PluginTiming, ZamDelaySyncedToTheTempoFollowsIt)
{
    const juce::File bundle ("/usr/lib/vst3/ZamDelay.vst3");
    if (! bundle.isDirectory())
        GTEST_SKIP() << bundle.getFullPathName() << " is not installed (Debian's zam-plugins)";
    const auto description = PluginFixtures::describe (bundle);

    // Fully wet, no feedback, synced: the click comes back once, after a time that halves when the
    // tempo doubles.
    std::map<double, int> delays;
    for (const auto bpm : { 120.0, 240.0 })
    {
        TimingScene t;
        t.plugins.getKnownPluginList().addType (description);
        t.scene.composition.setTempo (bpm);
        auto looper = t.addObject (0.5f, t.clickFile (6.0), { description });
        looper.setProperty (IDs::looping, false, nullptr);
        t.scene.device.start();
        t.scene.engine.observeSpace (t.scene.space());
        auto* plugin = t.plugin (looper);
        ASSERT_NE (plugin, nullptr);
        for (auto* parameter : plugin->getParameters())
        {
            const auto name = parameter->getName (64);
            if (name == "Sync BPM" || name == "Dry/Wet")
                parameter->setValue (1.0f);
            else if (name == "Feedback")
                parameter->setValue (0.0f);
        }
        t.scene.device.render (4); // the settings reach its processing side
        t.scene.engine.getTransport().play();
        delays[bpm] = onset (t.scene.device.renderSeconds (3.0), 0, 0, 0.02f);
        ASSERT_GT (delays[bpm], 0) << bpm;
    }
    EXPECT_NEAR ((double) delays[120.0] / delays[240.0], 2.0, 0.02) << delays[120.0] << " " << delays[240.0];
}

TEST (PluginTiming, ZaMaximX2sLookAheadIsMadeUpFor)
{
    const juce::File bundle ("/usr/lib/vst3/ZaMaximX2.vst3");
    if (! bundle.isDirectory())
        GTEST_SKIP() << bundle.getFullPathName() << " is not installed (Debian's zam-plugins)";
    const auto description = PluginFixtures::describe (bundle);

    TimingScene t;
    t.plugins.getKnownPluginList().addType (description);
    constexpr int period = 12000;
    const auto click = t.clickFile (period / kRate);
    const auto left = t.addObject (0.0f, click, { description });
    t.addObject (1.0f, click, {});
    t.play();
    auto* plugin = t.plugin (left);
    ASSERT_NE (plugin, nullptr);
    ASSERT_GT (plugin->getLatencySamples(), 0);
    t.scene.device.renderSeconds (0.5);
    EXPECT_NEAR (leftAfterRight (t.scene.device.render (period / kBlock + 1), period), 0, 2);
}
