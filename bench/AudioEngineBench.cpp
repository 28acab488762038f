#include <benchmark/benchmark.h>

#include "BenchSample.h"
#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "support/OfflineAudioDevice.h"

// The reference scene: n objects (loopers, sequencers and grain clouds in equal shares), each
// with a delay and a distortion, LFOs on a third of them, gravity on a quarter, binaural output,
// 48 kHz and 512-sample blocks. The "realtime" counter is the real-time factor: seconds of audio
// rendered per second of one core.
namespace
{
using benchdata::kBlock;
using benchdata::kRate;
using benchdata::writeSampleFile;

juce::ValueTree makeEffect (const juce::String& uuid, int type)
{
    juce::ValueTree effect (IDs::effect);
    effect.setProperty (IDs::fxSlotUuid, uuid, nullptr).setProperty (IDs::effectType, type, nullptr);
    return effect;
}

void buildScene (juce::ValueTree objects, int numObjects, const juce::File& sample)
{
    const SpaceObjectType kinds[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud };
    juce::Random random (42);

    for (int i = 0; i < numObjects; ++i)
    {
        auto node = SpaceObject::createDefault ("Object " + juce::String (i), kinds[i % 3]);
        node.setProperty (IDs::posX, random.nextFloat(), nullptr);
        node.setProperty (IDs::posY, random.nextFloat(), nullptr);
        node.setProperty (IDs::posZ, random.nextFloat(), nullptr);
        node.setProperty (IDs::gain, 0.2, nullptr);
        node.setProperty (IDs::audioFile, sample.getFullPathName(), nullptr);

        if (i % 3 == 0)
        {
            SpaceObject object (node);
            object.addLFO (IDs::posX, nullptr);
            object.addLFO (IDs::gain, nullptr);
        }

        if (i % 4 == 0)
        {
            node.setProperty (IDs::gravity, 0.5, nullptr);
            node.setProperty (IDs::gravRecvPosX, 1, nullptr);
            node.setProperty (IDs::gravRecvGain, 1, nullptr);
        }

        juce::ValueTree fx (IDs::fxChain);
        fx.appendChild (makeEffect ("delay" + juce::String (i), 0), nullptr);
        fx.appendChild (makeEffect ("drive" + juce::String (i), 3), nullptr);
        node.appendChild (fx, nullptr);
        objects.appendChild (node, nullptr);
    }
}

void BM_RenderReferenceScene (benchmark::State& state)
{
    const auto sample = writeSampleFile();
    juce::UndoManager undo;
    Composition composition (undo);
    composition.setOutputMode (1);
    buildScene (composition.getActiveSpaceState().getChildWithName (IDs::objects), (int) state.range (0), sample);

    AudioEngine engine (composition);
    OfflineAudioDevice device (kRate, kBlock);
    engine.observeSpace (composition.getActiveSpaceState());
    engine.audioDeviceAboutToStart (&device);
    engine.getTransport().play();

    juce::AudioBuffer<float> output (2, kBlock);
    juce::AudioIODeviceCallbackContext context;

    for (auto _ : state)
    {
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, kBlock, context);
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * kBlock / kRate, benchmark::Counter::kIsRate);

    engine.getTransport().stop();
    engine.audioDeviceStopped();
    engine.observeSpace ({});
    sample.deleteFile();
}
} // namespace

BENCHMARK (BM_RenderReferenceScene)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
