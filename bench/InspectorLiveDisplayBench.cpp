#include <benchmark/benchmark.h>

#include "BenchSample.h"
#include "InspectorBenchScene.h"
#include "support/OfflineAudioDevice.h"

// The inspector's live display runs 30 times a second for the inspector's whole life. One
// iteration is one tick with a grain cloud shown: its own axis bindings, an LFO and gravity on
// some parameters, and the engine having rendered a block for it.
static void BM_InspectorLiveDisplayTick (benchmark::State& state)
{
    InspectorBenchScene scene;
    auto& engine = scene.engine;

    auto object = SpaceObject::createDefault ("Cloud", SpaceObjectType::GrainCloud);
    SpaceObject (object).addLFO (IDs::grainPitch, nullptr);
    object.setProperty (IDs::gravRecvPosX, 1, nullptr);
    object.setProperty (IDs::gravRecvGrainDensity, 1, nullptr);
    scene.objects().appendChild (object, nullptr);
    scene.selection.selectAll ({ object[IDs::uuid].toString() });
    engine.observeSpace (scene.composition.getActiveSpaceState());

    OfflineAudioDevice device (benchdata::kRate, benchdata::kBlock);
    engine.audioDeviceAboutToStart (&device);
    juce::AudioBuffer<float> output (2, benchdata::kBlock);
    juce::AudioIODeviceCallbackContext context;
    for (int block = 0; block < 2; ++block)
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, benchdata::kBlock, context);
    scene.flush();

    for (auto _ : state)
        scene.inspector.timerCallback();

    engine.audioDeviceStopped();
    engine.observeSpace ({});
}
BENCHMARK (BM_InspectorLiveDisplayTick)->Unit (benchmark::kMicrosecond);
