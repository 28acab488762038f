/*
 * Wires an inspector to the model and both engines; benchmarks edit the tree from objects() and
 * call flush() to deliver the refreshes those edits posted.
 */
#pragma once

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"
#include "ui/inspector/ObjectInspector.h"

/** An inspector over a real composition, selection, engine and MIDI engine, without devices. */
struct InspectorBenchScene
{
    InspectorBenchScene() { inspector.setSize (280, 900); }
    ~InspectorBenchScene() { engine.removeAllObjects(); }

    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }

    /** Delivers every posted refresh. */
    static void flush()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    /* Declaration order matters: the initialiser comes first so JUCE outlives the rest, and the
       inspector last because it is built from members above it. */
    juce::ScopedJuceInitialiser_GUI gui;
    juce::UndoManager undo;
    Composition composition { undo };
    SelectionManager selection;
    AudioEngine engine { composition };
    MidiEngine midi { composition };
    ObjectInspector inspector { composition, selection, engine, midi };
};
