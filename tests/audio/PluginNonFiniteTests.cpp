// A hosted plug-in that emits one block holding a NaN and an infinity: nothing of it reaches the
// device or the recording, and the engine's output is what it would have been without it.

#include "EngineScene.h"
#include "audio/NonFinite.h"
#include "audio/PluginManager.h"
#include "audio/RecordingManager.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
/** What a host hands to a VST3 plug-in's setStateInformation for the given state of the
    plug-in's own: the component's state, with no controller state. */
juce::MemoryBlock hostStateHolding (const juce::XmlElement& pluginState)
{
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (pluginState, component);
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (head, state);
    return state;
}

/** Every sample of every .wav in the folder lies within +-limit; false when none was read. */
bool recordingsWithin (const juce::File& folder, float limit)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    int files = 0;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->lengthInSamples <= 0)
            return false;
        juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
        for (int c = 0; c < samples.getNumChannels(); ++c)
            if (NonFinite::any (samples.getReadPointer (c), samples.getNumSamples()) || peakOf (samples, c) > limit)
                return false;
        ++files;
    }
    return files > 0;
}
} // namespace

TEST (PluginNonFinite, OneBadBlockFromAHostedPluginLeavesNoTrace)
{
    const auto description = gainFixtureDescription();
    ASSERT_TRUE (description.fileOrIdentifier.isNotEmpty());

    struct Case
    {
        bool spaceLevel;
        RecordingManager::Mode recording; // the object's own file is written right after its chain
    };

    for (const auto c : { Case { false, RecordingManager::Multitrack }, Case { true, RecordingManager::Mix } })
    {
        SCOPED_TRACE (c.spaceLevel ? "space chain" : "object chain");
        PluginManager plugins;
        plugins.getKnownPluginList().addType (description);
        EngineScene scene (kRate, kBlock, &plugins);
        auto object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f, scene.dcFile (0.2f));

        // The plug-in (unity gain) and a 50 ms delay at mix 0, whose feedback would keep a NaN for
        // good (0 x NaN is NaN): the chain passes the signal unchanged.
        auto delay = makeEffect ("d", 0);
        delay.setProperty (IDs::delayTime, 50.0, nullptr).setProperty (IDs::mix, 0.0, nullptr).setProperty (IDs::feedback, 0.5, nullptr);
        juce::ValueTree fx (IDs::fxChain);
        fx.appendChild (makePluginEffect ("p", description, {}), nullptr);
        fx.appendChild (delay, nullptr);
        (c.spaceLevel ? scene.space() : object).appendChild (fx, nullptr);

        const TestAudioFiles recordings;
        juce::PropertySet settings;
        settings.setValue ("recordingDir", recordings.getFolder().getFullPathName());
        RecordingManager recorder (&settings);
        scene.engine.setRecordingManager (&recorder);
        scene.startPlaying();

        juce::String error;
        ASSERT_TRUE (recorder.prepareRecording (c.recording, kRate,
                                                RecordingManager::collectObjects (scene.composition.getState()), error))
            << error;

        const auto level = 0.2f * kLimiterGain;
        scene.device.renderBlock (kBlock);
        ASSERT_NEAR (peakOf (scene.device.lastBlock(), 0), level, 1.0e-4f);

        auto* plugin = scene.engine.getPluginProcessor (c.spaceLevel ? juce::String() : EngineScene::uuidOf (object),
                                                        c.spaceLevel, "p");
        ASSERT_NE (plugin, nullptr);
        const auto state = hostStateHolding (juce::XmlElement ("EmitNonFiniteOnce"));
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        EXPECT_FALSE (scene.engine.resetMarkedPlugins());

        // The bad block and the ones after it: finite, far from full scale while the stages that
        // were reset start again (a filter's restart may overshoot a little), then the signal.
        for (int block = 0; block < 40; ++block)
        {
            scene.device.renderBlock (kBlock);
            // The render only marks the plug-ins it met for a reset; the message thread resets them.
            if (block == 2)
                EXPECT_TRUE (scene.engine.resetMarkedPlugins());
            const auto& out = scene.device.lastBlock();
            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_FALSE (NonFinite::any (out.getReadPointer (ch), out.getNumSamples())) << "block " << block;
                ASSERT_LT (peakOf (out, ch), 0.5f) << "block " << block;
                if (block >= 20)
                {
                    const auto range = out.findMinMax (ch, 0, kBlock);
                    ASSERT_NEAR (range.getStart(), level, 1.0e-4f) << "block " << block;
                    ASSERT_NEAR (range.getEnd(), level, 1.0e-4f) << "block " << block;
                }
            }
        }

        // Nothing sticks in the master bus: without a source, silence.
        object.setProperty (IDs::muted, true, nullptr);
        scene.device.render (20);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LT (peakOf (scene.device.lastBlock(), ch), 1.0e-6f);

        const auto folder = recorder.stopRecording();
        ASSERT_TRUE (recorder.waitForUnfinishedTakes());
        scene.engine.setRecordingManager (nullptr);
        EXPECT_TRUE (recordingsWithin (folder, 0.5f));
    }
}
