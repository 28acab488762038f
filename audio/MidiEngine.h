#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include "audio/MidiOutputDevices.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Composition;

/** Connects MIDI controllers to the active space: learns which control change drives a
    parameter of an object (stored as a "midiCCMapping" child of the object), routes incoming
    control changes to the mapped parameters as undoable edits, and sends object positions as
    control changes to each object's chosen output.

    Everything runs on the message thread except handleIncomingMidiMessage, which runs on the
    MIDI input thread, reads only the routing table and the learn target under routeLock, and
    hands all document work to the message thread. */
class MidiEngine : public juce::MidiInputCallback,
                   private juce::ValueTree::Listener
{
public:
    /** One routing entry: which property of which object a controller writes. */
    struct CCRoute
    {
        juce::String objectUuid;
        juce::Identifier parameter;
        int channel = -1; // -1 any channel, otherwise 0..15 for MIDI channels 1..16
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Message thread, after a learned mapping has been written. */
        virtual void midiLearnCompleted (const juce::String& uuid, const juce::Identifier& param, int cc) = 0;
    };

    /** Sends position control changes to the system's MIDI outputs. */
    explicit MidiEngine (Composition&);

    /** Sends position control changes to the given outputs. */
    MidiEngine (Composition&, std::unique_ptr<MidiOutputDevices>);

    ~MidiEngine() override;

    void openAllMidiInputs();
    void closeAllMidiInputs();

    /** True when a MIDI input is open. With none open, the system's inputs are opened anew
        first: a controller plugged in since the start is found. Tests put their own answer here. */
    std::function<bool()> lookForInputs;

    /** Follows another space (an invalid tree: none) and rebuilds the routing table. */
    void observeSpace (juce::ValueTree space);

    /** The next control change from any input becomes this parameter's mapping. */
    void startLearn (const juce::String& uuid, const juce::Identifier& param);
    void cancelLearn();

    /** True while a learn for exactly this parameter waits for its controller, so whoever started
        it can cancel it without cancelling a learn someone else started since. */
    bool isLearning (const juce::String& uuid, const juce::Identifier& param) const;

    /** Replaces the object's mapping for this parameter. Joins the open undo transaction.
        Does nothing unless cc is 0..127 and channel is -1..15. */
    void setCCMapping (const juce::String& uuid, const juce::Identifier& param, int cc, int channel);
    void clearCCMapping (const juce::String& uuid, const juce::Identifier& param);

    /** The mapped controller number, -1 when the object or the mapping is missing. */
    int getCCForParam (const juce::String& uuid, const juce::Identifier& param) const;

    juce::StringArray getAvailableMidiOutputs() const;
    juce::ValueTree findObjectByUUID (const juce::String& uuid) const;

    /** An output by device name, opened on first use and kept open; null when no device has the
        name or it does not open (nothing is cached then, so the next call looks again). */
    MidiOutputDevices::Port* getOrOpenOutput (const juce::String& name);

    /** Sends the object's stored position on one axis (posX, posY or posZ) as a control change
        on channel 1, when the object names an output and a controller for that axis. */
    void sendPositionCC (const juce::ValueTree& object, const juce::Identifier& axis);

    /** MIDI input thread. */
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override;

    /** A controller value 0..127 scaled into the parameter's range. */
    static float paramRangeMap (const juce::Identifier& param, int value);

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    using RoutingTable = std::map<int, std::vector<CCRoute>>;

    void rebuildInputRoutingTable();
    void completeLearn (const juce::String& uuid, const juce::Identifier& param, int cc);
    void applyRoutedValue (const std::vector<CCRoute>& routes, int value);
    /** The child index of the object's last mapping of the parameter, -1 when it has none. */
    static int lastMappingOf (const juce::ValueTree& object, const juce::Identifier& param);

    /** Runs the task on the message thread, unless the engine has gone by then. */
    template <typename Task>
    void postToMessageThread (Task&& task);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    Composition& composition;
    std::unique_ptr<MidiOutputDevices> outputDevices;
    juce::ValueTree observedSpace;
    juce::ValueTree objectsNode;
    std::vector<std::unique_ptr<juce::MidiInput>> inputs;
    std::map<juce::String, std::unique_ptr<MidiOutputDevices::Port>> outputs;
    RoutingTable ccRoutes;
    juce::CriticalSection routeLock;
    std::atomic<bool> learning { false };
    juce::String learnUuid;
    juce::Identifier learnParam;
    juce::ListenerList<Listener> listeners;

    /** Made once on the message thread, so the input thread only ever copies it. */
    juce::WeakReference<MidiEngine> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiEngine)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEngine)
};
