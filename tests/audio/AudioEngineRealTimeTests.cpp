// The render in real conditions: another thread renders while the message thread edits. The
// audio thread must not touch the heap, and a space switch must fade only once the new space
// is there.

#include "EngineScene.h"
#include "PacedEditRun.h"
#include "audio/DistortionEffect.h"
#include "audio/PluginManager.h"
#include "audio/RecordingManager.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <thread>

using namespace enginetest;

namespace
{
/** Renders device blocks on a thread of its own, the way a sound card calls back, until told to
    stop; counts the heap allocations and frees the callbacks make there. Like a device that
    keeps up, it leaves a little time between blocks. */
class AudioThread
{
public:
    using BlockCallback = std::function<void (const juce::AudioBuffer<float>&)>;

    explicit AudioThread (AudioEngine& e, BlockCallback callback = {}, int block = kBlock)
        : onBlock (std::move (callback)), engine (e), output (2, block)
    {
        thread = std::thread ([this, block] {
            while (! stopRequested.load())
            {
                {
                    ScopedAllocationCounter counter;
                    juce::AudioIODeviceCallbackContext context;
                    engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, block, context);
                    allocations += counter.count();
                }
                if (onBlock)
                    onBlock (output);
                ++blocks;
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });
    }

    ~AudioThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    const BlockCallback onBlock;
    std::atomic<juce::int64> allocations { 0 };
    std::atomic<int> blocks { 0 };

private:
    AudioEngine& engine;
    juce::AudioBuffer<float> output;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

/** Every kind of object with LFOs, gravity, a path, axis bindings and effect chains holding every
    built-in effect and a test plug-in: the stereo one, or on every other object the mono one,
    which runs as an instance per channel. */
void buildBusySpace (EngineScene& scene, int spaceIndex, const juce::PluginDescription& plugin,
                     const juce::PluginDescription& monoPlugin)
{
    const auto noise = scene.files.write ("noise" + juce::String (spaceIndex), "wav",
                                          TestAudioFiles::make (2, 24000, [] (int c, int i) { return 0.3f * std::sin (0.01f * (float) (i * (c + 1))); }));
    auto path = scene.addPath ({ { 0, 0.1f, 0.1f, 0.1f }, { 1, 0.9f, 0.5f, 0.2f }, { 2, 0.4f, 0.9f, 0.8f } }, spaceIndex);

    const SpaceObjectType kinds[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud };
    for (int i = 0; i < 6; ++i)
    {
        auto node = scene.addObject (kinds[i % 3], 0.15f * (float) i + 0.1f, 0.5f, 0.3f, noise, spaceIndex);
        SpaceObject object (node);
        node.setProperty (IDs::gravity, i == 0 ? 1.0 : 0.0, nullptr);
        node.setProperty (IDs::gravRecvGain, 1, nullptr);
        node.setProperty (IDs::gravRecvPosY, -1, nullptr);
        node.setProperty (IDs::gravRecvGrainPitch, 1, nullptr);
        node.setProperty (IDs::gravRecvSeqTempo, 1, nullptr);
        object.addLFO (IDs::posX, nullptr);
        object.addLFO (IDs::grainPosition, nullptr);
        object.addLFO (IDs::playbackRate, nullptr).setProperty (IDs::lfoShape, 4, nullptr);
        object.setAxisBinding (IDs::seqDecay, 1, nullptr);
        object.setAxisBinding (IDs::loopEnd, 2, nullptr);
        object.addLFO ("d" + juce::String (i) + ":mix", nullptr);
        object.addLFO ("p" + juce::String (i) + ":pluginParam_1", nullptr);
        object.setAxisBinding ("d" + juce::String (i) + ":feedback", 1, nullptr);
        object.setAxisBinding ("p" + juce::String (i) + ":pluginParam_0", 2, nullptr);

        if (i == 5)
        {
            node.setProperty (IDs::linkedPathUUID, EngineScene::uuidOf (path), nullptr);
            node.setProperty (IDs::pathFollowing, true, nullptr);
            node.setProperty (IDs::pathDirection, 2, nullptr);
        }

        juce::ValueTree fx (IDs::fxChain);
        auto delay = makeEffect ("d" + juce::String (i), 0);
        delay.setProperty (IDs::gravRecvMix, 1, nullptr).setProperty (IDs::mix, 0.3, nullptr);
        fx.appendChild (delay, nullptr);
        fx.appendChild (makeEffect ("r" + juce::String (i), 1), nullptr);
        fx.appendChild (makeEffect ("c" + juce::String (i), 2), nullptr);
        fx.appendChild (makeEffect ("x" + juce::String (i), 3), nullptr);
        fx.appendChild (makePluginEffect ("p" + juce::String (i), i % 2 == 0 ? plugin : monoPlugin,
                                          { makeExposedParam (0, -60.0, 12.0, 0.0, 1), makeExposedParam (1, 0.0, 1.0, 1.0) }),
                        nullptr);
        node.appendChild (fx, nullptr);
    }

    juce::ValueTree spaceFx (IDs::fxChain);
    spaceFx.appendChild (makeEffect ("space-reverb", 1), nullptr);
    scene.space (spaceIndex).appendChild (spaceFx, nullptr);
}
} // namespace

TEST (AudioEngineRealTime, RenderTouchesNoHeapWhileTheMessageThreadEdits)
{
    const auto plugin = gainFixtureDescription();
    ASSERT_TRUE (plugin.fileOrIdentifier.isNotEmpty());

    const auto monoPlugin = PluginFixtures::describe (PluginFixtures::mono);
    ASSERT_TRUE (monoPlugin.fileOrIdentifier.isNotEmpty());

    // The test plug-ins are built with JUCE 7.0.5's VST3 wrapper, which copies a channel mapping
    // (a vector) in every block: that heap use is inside the plug-in, not the host.
    ScopedAllocationCounter::ignoreLibrary ("TolvoTestGain.so");
    ScopedAllocationCounter::ignoreLibrary ("TolvoTestMono.so");
    PluginManager plugins;
    plugins.getKnownPluginList().addType (plugin);
    plugins.getKnownPluginList().addType (monoPlugin);

    EngineScene scene (kRate, kBlock, &plugins);
    scene.addSpace();
    buildBusySpace (scene, 0, plugin, monoPlugin);
    buildBusySpace (scene, 1, plugin, monoPlugin);
    scene.composition.setOutputMode (1);

    const TestAudioFiles recordings;
    juce::PropertySet settings;
    settings.setValue ("recordingDir", recordings.getFolder().getFullPathName());
    RecordingManager recorder (&settings);
    scene.engine.setRecordingManager (&recorder);

    scene.engine.observeSpace (scene.space (0));
    scene.device.start();
    scene.engine.getTransport().play();
    ASSERT_EQ (scene.engine.getChain (EngineScene::uuidOf (scene.objects().getChild (1)))->effectChain->getNumEffects(), 5);

    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, kRate,
                                            RecordingManager::collectObjects (scene.composition.getState()), error))
        << error;

    AudioThread audio (scene.engine);
    const auto extraFile = scene.dcFile (0.1f);
    int active = 0;
    juce::ValueTree added, addedEffect;

    for (int step = 0; step < 240 || audio.blocks.load() < 938; ++step)
    {
        auto objects = scene.objects (active);
        auto node = objects.getChild (1 + step % 6); // child 0 is the path
        auto fx = node.getChildWithName (IDs::fxChain);

        node.setProperty (IDs::gain, 0.5 + 0.25 * (step % 3), nullptr);
        node.setProperty (IDs::posX, (step % 10) / 10.0, nullptr);
        node.setProperty (IDs::muted, step % 7 == 0, nullptr);
        node.setProperty (IDs::soloed, step % 11 == 0, nullptr);
        node.setProperty (IDs::grainDensity, 1 + step % 16, nullptr);
        node.setProperty (IDs::stepPattern, step % 2 == 0 ? "1010" : "1111000011110000", nullptr);
        node.getChildWithName (IDs::lfo).setProperty (IDs::lfoRate, 0.5 + (step % 4), nullptr);
        fx.getChild (0).setProperty (IDs::mix, (step % 5) / 5.0, nullptr);
        fx.getChildWithName (IDs::effect).setProperty (IDs::enabled, step % 4 != 0, nullptr);
        for (const auto& effect : fx)
            if ((int) effect[IDs::effectType] == 100)
                effect.getChildWithName (IDs::exposedParams).getChild (1).setProperty (IDs::paramValue, (step % 3) / 3.0, nullptr);

        if (step % 10 == 0)
        {
            added = EngineScene::makeObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 0.5f, extraFile);
            SpaceObject (added).addLFO (IDs::gain, nullptr);
            objects.appendChild (added, nullptr);
        }
        else if (step % 10 == 5 && added.getParent().isValid())
        {
            added.getParent().removeChild (added, nullptr);
        }

        if (step % 15 == 3)
        {
            addedEffect = makeEffect ("extra", 2);
            fx.appendChild (addedEffect, nullptr);
        }
        else if (step % 15 == 9 && addedEffect.getParent().isValid())
        {
            addedEffect.getParent().removeChild (addedEffect, nullptr);
        }

        if (step % 30 == 20)
            fx.moveChild (0, 1, nullptr);

        if (step % 40 == 39)
        {
            active = 1 - active;
            scene.engine.observeSpace (scene.space (active));
        }

        if (step == 120)
        {
            recorder.stopRecording();
            ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, kRate, {}, error)) << error;
        }

        scene.engine.handleCleanUpRequest();
        audio.waitForBlocks (1);
    }

    audio.stop();
    recorder.stopRecording();

    EXPECT_EQ (audio.allocations.load(), 0);
    EXPECT_GE (audio.blocks.load(), 938);
    scene.engine.setRecordingManager (nullptr);
}

TEST (AudioEngineRealTime, CrossfadeStartsWhenTheNewSpaceIsSwappedIn)
{
    EngineScene scene;
    auto second = scene.addSpace();
    scene.addObject (SpaceObjectType::WaveLooper, 0.0f, 0.5f, 0.0f, scene.dcFile (0.2f), 0); // left
    scene.addObject (SpaceObjectType::WaveLooper, 1.0f, 0.5f, 0.0f, scene.dcFile (0.2f), 1); // right

    // Files that take a while to decode, so that many blocks are rendered meanwhile.
    for (int i = 0; i < 2; ++i)
        scene.addObject (SpaceObjectType::GrainCloud, 0.5f, 0.5f, 1.0f, scene.dcFile (0.0f, 2, 20.0, "long"), 1);

    scene.startPlaying();

    struct Block
    {
        float left, right;
        bool afterSwitchBegan;
    };
    std::vector<Block> blocks;
    blocks.reserve (100000);
    std::atomic<bool> switching { false };

    AudioThread audio (scene.engine, [&] (const juce::AudioBuffer<float>& out) {
        if (blocks.size() < blocks.capacity())
            blocks.push_back ({ out.getSample (0, kBlock - 1), out.getSample (1, kBlock - 1), switching.load() });
    });

    audio.waitForBlocks (5);
    switching = true;
    scene.engine.observeSpace (second);
    audio.waitForBlocks (40);
    audio.stop();

    const float full = 0.2f * kLimiterGain;
    size_t firstNew = 0;
    int duringBuild = 0;

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const auto& b = blocks[i];
        if (b.left == 0.0f && b.right == 0.0f)
            continue; // the lock was busy: a silent block

        if (b.right > 0.0f)
        {
            firstNew = i;
            break;
        }

        // Until the new space is there, the old one plays on at full level.
        EXPECT_NEAR (b.left, full, 1e-4f) << "block " << i;
        duringBuild += b.afterSwitchBegan ? 1 : 0;
    }

    ASSERT_GT (firstNew, 0u);
    EXPECT_GT (duringBuild, 29) << "the build was too quick to tell";

    // From the swap on, the old space fades out and the new one in.
    EXPECT_NEAR (blocks[firstNew].right, full * std::sin (512.0f / 14400.0f * juce::MathConstants<float>::halfPi), 2e-4f);
    EXPECT_GT (blocks[firstNew].left, 0.99f * full);
}

TEST (AudioEngineRealTime, RecordingWritesWhatTheDeviceGot)
{
    EngineScene scene;
    scene.addObject (SpaceObjectType::WaveLooper, 0.3f, 0.5f, 0.2f, scene.rampFile());
    scene.addObject (SpaceObjectType::GrainCloud, 0.7f, 0.5f, 0.6f, scene.dcFile (0.3f));

    const TestAudioFiles recordings;
    juce::PropertySet settings;
    settings.setValue ("recordingDir", recordings.getFolder().getFullPathName());
    RecordingManager recorder (&settings);
    scene.engine.setRecordingManager (&recorder);
    scene.startPlaying (3);

    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, kRate, {}, error)) << error;
    const auto played = scene.device.render (40, 441); // an odd device block size
    const auto folder = recorder.stopRecording();
    ASSERT_TRUE (recorder.waitForUnfinishedTakes());
    scene.engine.setRecordingManager (nullptr);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile ("Mix.wav")));
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->lengthInSamples, played.getNumSamples());

    juce::AudioBuffer<float> written (2, played.getNumSamples());
    reader->read (&written, 0, played.getNumSamples(), 0, true, true);

    const float quantum = 1.0f / (1 << 23);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_NEAR (written.getSample (c, i), played.getSample (c, i), quantum) << "channel " << c << " sample " << i;
    EXPECT_GT (played.getMagnitude (0, 0, played.getNumSamples()), 0.05f);
}

TEST (AudioEngineRealTime, ValueEditsWhilePlayingDropNoBlock)
{
    // A slider dragged at the display's rate, and a storm of edits as fast as they come: one
    // looper's gain, speed, drive and position written through the document while a two-period
    // device plays the reference scene (16 objects, which a debug build still renders in time).
    // No such edit may cost a block. (bench/tools/DroppedBlocks runs it for longer.)
    struct Case
    {
        double editsPerSecond; // 0: as fast as they come
        int atLeastEdits;
    };
    for (const auto& c : { Case { 60.0, 120 }, Case { 0.0, 180 } })
    {
        const auto r = pacedrun::run (16, 3.0, c.editsPerSecond);
        SCOPED_TRACE (c.editsPerSecond > 0.0 ? "60 rounds a second" : "as fast as they come");
        EXPECT_GE (r.edits, c.atLeastEdits);
        // Only that blocks were rendered while the edits came: a build that renders slower than
        // the device asks (a sanitizer's, on a loaded machine) gives fewer of them, none dropped.
        EXPECT_GE (r.blocks, 10);
        EXPECT_EQ (r.dropped, 0) << r.dropped << " of " << r.blocks << " blocks given up during " << r.edits << " edit rounds";
    }
}

TEST (AudioEngineRealTime, ValueEditsNeverWaitForTheRender)
{
    // Every kind of value a view edits, made while another thread holds the render's lock for
    // longer than any edit may take: none of them may wait for it, and each reaches the render
    // once it runs again.
    EngineScene scene;
    auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.3f, 0.5f, 0.2f, scene.dcFile (0.2f));
    auto path = scene.addPath ({ { 0, 0.1f, 0.1f, 0.1f }, { 1, 0.9f, 0.9f, 0.9f } });
    auto lfo = SpaceObject (looper).addLFO (IDs::loopStart, nullptr);
    SpaceObject (looper).setAxisBinding ("d:mix", 0, nullptr);
    juce::ValueTree fx (IDs::fxChain);
    fx.appendChild (makeEffect ("d", 0), nullptr);
    fx.appendChild (makeEffect ("x", 3), nullptr);
    looper.appendChild (fx, nullptr);
    scene.startPlaying (2);
    const auto uuid = EngineScene::uuidOf (looper);

    std::atomic<bool> holding { false };
    std::thread holder ([&] {
        const juce::ScopedLock sl (scene.engine.getLock());
        holding = true;
        std::this_thread::sleep_for (std::chrono::seconds (2));
    });
    while (! holding)
        std::this_thread::yield();

    const auto start = std::chrono::steady_clock::now();
    looper.setProperty (IDs::gain, 0.5, nullptr);
    looper.setProperty (IDs::muted, true, nullptr);
    looper.setProperty (IDs::soloed, true, nullptr);
    looper.setProperty (IDs::playbackRate, 0.75, nullptr);
    looper.setProperty (IDs::loopEnd, 0.5, nullptr);
    looper.setProperty (IDs::looping, false, nullptr);
    looper.setProperty (IDs::posX, 0.8, nullptr);
    looper.setProperty (IDs::pathSpeed, 2.0, nullptr);
    looper.setProperty (IDs::linkedPathUUID, EngineScene::uuidOf (path), nullptr);
    path.getChild (0).setProperty (IDs::posX, 0.2, nullptr);
    lfo.setProperty (IDs::lfoRate, 3.0, nullptr);
    lfo.setProperty (IDs::lfoShape, 2, nullptr);
    looper.getChildWithName (IDs::axisBinding).setProperty (IDs::bindAxis, 1, nullptr);
    fx.getChild (0).setProperty (IDs::mix, 0.125, nullptr);
    fx.getChild (0).setProperty (IDs::enabled, false, nullptr);
    fx.getChild (1).setProperty (IDs::drive, 0.25, nullptr);
    scene.engine.setObjectSeqTempo (uuid, 90.0);
    const auto took = std::chrono::steady_clock::now() - start;
    holder.join();

    EXPECT_LT (std::chrono::duration<double> (took).count(), 1.0) << "an edit waited for the render";

    scene.device.renderBlock (kBlock);
    const auto* chain = scene.engine.getChain (uuid);
    EXPECT_EQ (chain->looper->getPlaybackRate(), 0.75);
    EXPECT_EQ (chain->looper->getLoopEnd(), 0.5);
    EXPECT_FALSE (chain->looper->isLooping());
    EXPECT_FLOAT_EQ (chain->mirror().gain, 0.5f);
    EXPECT_TRUE (chain->mirror().muted && chain->mirror().soloed);
    EXPECT_EQ (chain->mirror().linkedPathUUID, EngineScene::uuidOf (path));
    EXPECT_FALSE (chain->effectChain->isEffectEnabled (0));
    EXPECT_FLOAT_EQ (dynamic_cast<DistortionEffect&> (*chain->effectChain->getEffect (1)).driveSmoother.getTargetValue(), 0.25f);

    float x, y, z;
    ASSERT_TRUE (scene.engine.evaluatePathAtT (EngineScene::uuidOf (path), 0.0f, x, y, z));
    EXPECT_FLOAT_EQ (x, 0.2f);
}
