#include <benchmark/benchmark.h>

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"
#include "support/OfflineAudioDevice.h"
#include "ui/inspector/ObjectInspector.h"

// The inspector's live display runs 30 times a second for the inspector's whole life. One
// iteration is one tick with a grain cloud shown: its own axis bindings, an LFO and gravity on
// some parameters, and the engine having rendered a block for it.
static void BM_InspectorLiveDisplayTick (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;

    juce::UndoManager undo;
    Composition composition (undo);
    SelectionManager selection;
    AudioEngine engine (composition);
    MidiEngine midi (composition);
    ObjectInspector inspector (composition, selection, engine, midi);
    inspector.setSize (280, 900);

    auto object = SpaceObject::createDefault ("Cloud", SpaceObjectType::GrainCloud);
    SpaceObject (object).addLFO (IDs::grainPitch, nullptr);
    object.setProperty (IDs::gravRecvPosX, 1, nullptr);
    object.setProperty (IDs::gravRecvGrainDensity, 1, nullptr);
    composition.getActiveSpaceState().getChildWithName (IDs::objects).appendChild (object, nullptr);
    selection.selectAll ({ object[IDs::uuid].toString() });
    engine.observeSpace (composition.getActiveSpaceState());

    OfflineAudioDevice device (48000.0, 512);
    engine.audioDeviceAboutToStart (&device);
    juce::AudioBuffer<float> output (2, 512);
    juce::AudioIODeviceCallbackContext context;
    for (int block = 0; block < 2; ++block)
        engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, 512, context);
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}

    for (auto _ : state)
        inspector.timerCallback();

    engine.audioDeviceStopped();
    engine.observeSpace ({});
    engine.removeAllObjects();
}
BENCHMARK (BM_InspectorLiveDisplayTick)->Unit (benchmark::kMicrosecond);
