// Two equal channels worked once: every stage that takes the short way gives the samples the full
// way gives, and says the channels are equal only when they are.

#include "EngineScene.h"
#include "audio/ChorusEffect.h"
#include "audio/DelayEffect.h"
#include "audio/DistortionEffect.h"
#include "audio/FXChainProcessor.h"
#include "audio/RecordingManager.h"
#include "audio/ReverbEffect.h"
#include "audio/SpatialProcessor.h"
#include "audio/SpectrumAnalyser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace enginetest;

namespace
{
/** A stand-in for a hosted plug-in that treats its channels alike; the chain cannot know that. */
class HalvingPlugin : public EngineProcessorBase
{
public:
    HalvingPlugin() : EngineProcessorBase (stereoInOut()) {}
    const juce::String getName() const override { return "Halving"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.applyGain (0.5f); }
};

/** How a stage answers for two equal channels. */
enum class Answer
{
    Always,         // holds no state per channel
    UntilApart,     // equal from its last reset as long as every block was
    StatesCompared, // looks at its states: apart right after unequal channels, equal again after a reset
    Never           // spreads the channels, or cannot be known not to
};

/** One stage, its parameter changes between blocks, and how it answers. */
struct Rig
{
    virtual ~Rig() = default;
    virtual LinkedStereoProcessor& stage() = 0;
    virtual void vary (int) {}
};

/** A built-in effect, prepared, with its parameter changes. */
template <typename Effect>
struct EffectRig : Rig
{
    explicit EffectRig (std::function<void (Effect&, int)> varyWith = {}) : varyEffect (std::move (varyWith))
    {
        effect.prepareToPlay (kRate, kBlock);
    }
    LinkedStereoProcessor& stage() override { return effect; }
    void vary (int block) override
    {
        if (varyEffect)
            varyEffect (effect, block);
    }
    Effect effect;
    std::function<void (Effect&, int)> varyEffect;
};

struct SpatialRig : Rig
{
    SpatialRig()
    {
        spatial.outputModePtr = &binaural;
        spatial.prepareToPlay (kRate, kBlock);
    }
    LinkedStereoProcessor& stage() override { return spatial; }
    void vary (int block) override
    {
        // The filter follows y (cutoff and level glide), the unused pan follows x.
        position.x = block % 2 == 0 ? 0.1f : 0.9f;
        position.y = block % 3 == 0 ? 0.2f : 0.7f;
        position.z = block % 4 == 0 ? 0.0f : 0.5f;
    }
    AtomicPosition position;
    AtomicSpatialRouting routing;
    std::atomic<int> binaural { 1 };
    SpatialProcessor spatial { position, routing };
};

/** Delay, distortion and chorus in a chain, the distortion switched off and on (a fade through
    the dry signal), and optionally a plug-in between them. */
struct ChainRig : Rig
{
    explicit ChainRig (bool withPlugin)
    {
        chain.addEffect (FXType::Delay, "delay");
        if (withPlugin)
            chain.addPluginEffect (std::make_unique<HalvingPlugin>(), "plugin");
        chain.addEffect (FXType::Distortion, "drive");
        chain.addEffect (FXType::Chorus, "chorus");
        chain.prepareToPlay (kRate, kBlock);
    }
    LinkedStereoProcessor& stage() override { return chain; }
    void vary (int block) override
    {
        chain.setEffectEnabled ("drive", block % 6 < 3);
        chain.setEffectParam ("delay", IDs::delayTime, block % 2 == 0 ? 1.0f : 120.0f);
    }
    FXChainProcessor chain;
};

void varyDelay (DelayEffect& delay, int block)
{
    // Long and very short times (runs shorter than a block), a moving feedback and mix.
    const float times[] { 300.0f, 0.1f, 2.5f, 40.0f };
    delay.delayTimeMs = times[block % 4];
    delay.feedbackSmoother.setTargetValue (block % 2 == 0 ? 0.8f : 0.3f);
    delay.mixSmoother.setTargetValue (block % 3 == 0 ? 0.6f : 0.2f);
}

void varyDistortion (DistortionEffect& distortion, int block)
{
    distortion.driveSmoother.setTargetValue (block % 2 == 0 ? 0.9f : 0.2f);
    distortion.mixSmoother.setTargetValue (block % 3 == 0 ? 1.0f : 0.4f);
}

struct Case
{
    const char* name;
    std::function<std::unique_ptr<Rig>()> make;
    Answer answer;
};

/** Noise, the same in both channels or each channel its own. */
void fill (juce::AudioBuffer<float>& buffer, juce::Random& random, bool alike)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float left = random.nextFloat() * 1.6f - 0.8f;
        buffer.setSample (0, i, left);
        buffer.setSample (1, i, alike ? left : random.nextFloat() * 1.6f - 0.8f);
    }
}

bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    return std::memcmp (a.getReadPointer (channelA), b.getReadPointer (channelB), sizeof (float) * (size_t) a.getNumSamples()) == 0;
}
} // namespace

TEST (LinkedStereo, EveryStageGivesTheSamplesOfBothChannelsWorkedAndAnswersTruly)
{
    const Case cases[] {
        { "delay", [] { return std::make_unique<EffectRig<DelayEffect>> (varyDelay); }, Answer::UntilApart },
        { "distortion", [] { return std::make_unique<EffectRig<DistortionEffect>> (varyDistortion); }, Answer::Always },
        { "chorus", [] { return std::make_unique<EffectRig<ChorusEffect>> ([] (ChorusEffect& chorus, int block) { chorus.chorus.setDepth (block % 2 == 0 ? 0.8f : 0.3f); }); }, Answer::UntilApart },
        { "reverb", [] { return std::make_unique<EffectRig<ReverbEffect>>(); }, Answer::Never },
        { "spatial", [] { return std::make_unique<SpatialRig>(); }, Answer::StatesCompared },
        { "chain", [] { return std::make_unique<ChainRig> (false); }, Answer::UntilApart },
        { "chain with a plug-in", [] { return std::make_unique<ChainRig> (true); }, Answer::Never },
    };

    // Block sizes of every kind; block 8 has unequal channels, and both rigs reset before block 14.
    const int sizes[] { 512, 37, 256, 1, 512, 100, 511, 64, 512, 300, 512, 13, 512, 200, 512, 512, 77, 512 };
    constexpr int apartBlock = 8, resetBlock = 14;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto linked = c.make(); // told when its channels are equal
        auto full = c.make();   // never told: works both channels
        juce::Random random (7);
        juce::MidiBuffer midi;
        bool apartSinceReset = false;

        for (int b = 0; b < (int) std::size (sizes); ++b)
        {
            SCOPED_TRACE ("block " + std::to_string (b));

            if (b == resetBlock)
            {
                linked->stage().releaseResources();
                full->stage().releaseResources();
                apartSinceReset = false;
            }

            const bool alike = b != apartBlock;
            apartSinceReset = apartSinceReset || ! alike;
            linked->vary (b);
            full->vary (b);

            juce::AudioBuffer<float> a (2, sizes[b]), f (2, sizes[b]);
            fill (a, random, alike);
            f.makeCopyOf (a);

            const bool answer = linked->stage().processLinked (a, midi, alike);
            full->stage().processBlock (f, midi);

            ASSERT_TRUE (sameSamples (a, 0, f, 0) && sameSamples (a, 1, f, 1));
            if (answer)
            {
                ASSERT_TRUE (sameSamples (a, 0, a, 1));
            }

            switch (c.answer)
            {
                case Answer::Always: EXPECT_EQ (answer, alike); break;
                case Answer::UntilApart: EXPECT_EQ (answer, ! apartSinceReset); break;
                case Answer::Never: EXPECT_FALSE (answer); break;
                case Answer::StatesCompared:
                    // Right after unequal channels the states differ; later they may meet again.
                    if (! apartSinceReset || b <= apartBlock + 1)
                    {
                        EXPECT_EQ (answer, ! apartSinceReset);
                    }
                    break;
            }
        }
    }
}

TEST (LinkedStereo, PanInTheStereoModeEndsEqualChannels)
{
    SpatialRig rig;
    rig.binaural = 0;
    rig.routing.panAxis = -1;
    rig.routing.panValue = 0.5f; // centred: equal gains, yet the pan ran
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::Random random (3);
    juce::MidiBuffer midi;
    fill (buffer, random, true);

    EXPECT_FALSE (rig.spatial.processLinked (buffer, midi, true));
}

namespace
{
/** A looper and a sequencer through delay, distortion and chorus, with an LFO and gravity, on
    a noise file: mono, or stereo with the same noise in both channels. Records the stems. */
struct NoiseScene
{
    explicit NoiseScene (int fileChannels)
    {
        const auto noise = scene.files.write ("noise", "wav", TestAudioFiles::make (fileChannels, 24000, [] (int, int i) {
                                                  return 0.5f * std::sin (0.0123f * (float) i) + 0.3f * std::sin (0.7f * (float) i + 0.01f * (float) (i % 97));
                                              }));

        const SpaceObjectType types[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer };
        for (int k = 0; k < 2; ++k)
        {
            auto node = scene.addObject (types[k], 0.2f + 0.5f * (float) k, 0.4f, 0.3f, noise);
            node.setProperty (IDs::name, k == 0 ? "Looper" : "Sequencer", nullptr);
            node.setProperty (IDs::gravity, 0.5, nullptr).setProperty (IDs::gravRecvPosY, 1, nullptr);
            SpaceObject (node).addLFO (IDs::posX, nullptr);

            juce::ValueTree fx (IDs::fxChain);
            fx.appendChild (makeEffect ("delay" + juce::String (k), 0).setProperty (IDs::delayTime, 30.0, nullptr), nullptr);
            fx.appendChild (makeEffect ("drive" + juce::String (k), 3), nullptr);
            fx.appendChild (makeEffect ("chorus" + juce::String (k), 2), nullptr);
            node.appendChild (fx, nullptr);
            uuids.add (EngineScene::uuidOf (node));
        }

        settings.setValue ("recordingDir", recordings.getFolder().getFullPathName());
        scene.engine.setRecordingManager (&recorder);
        scene.composition.setOutputMode (1);
        scene.startPlaying (0);

        juce::String error;
        EXPECT_TRUE (recorder.prepareRecording (RecordingManager::Multitrack, kRate,
                                                RecordingManager::collectObjects (scene.composition.getState()), error))
            << error;
    }

    ~NoiseScene() { scene.engine.setRecordingManager (nullptr); }

    EngineScene scene;
    juce::StringArray uuids;
    TestAudioFiles recordings;
    juce::PropertySet settings;
    RecordingManager recorder { &settings };
};

juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> buffer;
    if (reader != nullptr)
    {
        buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    }
    return buffer;
}
} // namespace

TEST (LinkedStereo, AMonoFilePlaysAsTheSameFileInStereoThroughModeSwitchesWithTheSameStems)
{
    NoiseScene mono (1), stereo (2); // the stereo file's equal channels are never known equal

    // Binaural, stereo from the middle of the play on, and binaural again: the stages' channel
    // states part in the stereo mode and must not be taken as equal afterwards.
    for (int part = 0; part < 3; ++part)
    {
        for (auto* s : { &mono, &stereo })
            s->scene.composition.setOutputMode (part % 2 == 0 ? 1 : 0);

        for (int b = 0; b < 40; ++b)
        {
            mono.scene.device.renderBlock (kBlock);
            stereo.scene.device.renderBlock (kBlock);
            const auto& m = mono.scene.device.lastBlock();
            const auto& s = stereo.scene.device.lastBlock();
            ASSERT_TRUE (sameSamples (m, 0, s, 0) && sameSamples (m, 1, s, 1)) << "part " << part << " block " << b;
        }

        for (int k = 0; k < 2; ++k)
        {
            std::array<float, SpectrumAnalyser::numBands> a {}, b {};
            mono.scene.engine.getSpectrumData (mono.uuids[k], a.data());
            stereo.scene.engine.getSpectrumData (stereo.uuids[k], b.data());
            EXPECT_EQ (a, b) << "object " << k;
        }
    }

    EXPECT_GT (mono.scene.device.lastBlock().getMagnitude (0, 0, kBlock), 0.01f);

    const auto monoFolder = mono.recorder.stopRecording();
    const auto stereoFolder = stereo.recorder.stopRecording();
    ASSERT_TRUE (mono.recorder.waitForUnfinishedTakes() && stereo.recorder.waitForUnfinishedTakes());
    for (const auto* name : { "Looper.wav", "Sequencer.wav" })
    {
        const auto m = readWav (monoFolder.getChildFile (name));
        const auto s = readWav (stereoFolder.getChildFile (name));
        ASSERT_EQ (m.getNumSamples(), 120 * kBlock) << name;
        ASSERT_EQ (s.getNumSamples(), m.getNumSamples()) << name;
        EXPECT_TRUE (sameSamples (m, 0, s, 0) && sameSamples (m, 1, s, 1)) << name;
        EXPECT_GT (m.getMagnitude (1, 0, m.getNumSamples()), 0.01f) << name;
    }
}
