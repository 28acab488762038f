/*
 * Translates between MIDI control changes and the tree of the observed space, in both directions.
 * A message arriving on the MIDI input thread is compared with the pending learn or the routing
 * table, and the resulting edit is posted to the message thread. Mappings live in the tree as
 * children of their object; the table is a copy derived from them, rebuilt when a mapping or an
 * object is added or removed. In the other direction, the tree listener turns a changed coordinate
 * into a controller message for the object's device. observeSpace has to run first, because
 * learning, mapping and routing all find objects through the space it sets.
 */
#include "audio/MidiEngine.h"

#include "audio/SystemMidiOutputDevices.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ParameterRegistry.h"
#include "model/UndoStep.h"

#include <cmath>
#include <utility>

namespace
{
// Accepts 0 to 127, so -1 and 128 both fail. Stored mappings and outgoing positions share this
// test.
bool isValidController (int cc) { return juce::isPositiveAndBelow (cc, 128); }

/** The "midiOutCC" key of a position axis, or null for any other property. */
const juce::Identifier* outputControllerKey (const juce::Identifier& axis)
{
    if (axis == IDs::posX) return &IDs::midiOutCCX;
    if (axis == IDs::posY) return &IDs::midiOutCCY;
    if (axis == IDs::posZ) return &IDs::midiOutCCZ;
    // valueTreePropertyChanged also uses the null result, to ignore properties that are not a
    // position axis.
    return nullptr;
}
} // namespace

MidiEngine::MidiEngine (Composition& c)
    : MidiEngine (c, std::make_unique<SystemMidiOutputDevices>())
{
}

MidiEngine::MidiEngine (Composition& c, std::unique_ptr<MidiOutputDevices> devices)
    : composition (c), outputDevices (std::move (devices))
{
    selfReference = this;
    // The lambda captures this, so a copy of it must not be called after the engine is gone.
    // Inputs already open are left running.
    lookForInputs = [this] {
        if (inputs.empty())
            openAllMidiInputs();
        return ! inputs.empty();
    };
}

MidiEngine::~MidiEngine()
{
    // No input callback may arrive once destruction has begun.
    closeAllMidiInputs();
    observedSpace.removeListener (this);

    RoutingTable released;
    {
        const juce::ScopedLock sl (routeLock);
        std::swap (released, ccRoutes);
    }
    outputs.clear();
}

//==============================================================================
void MidiEngine::openAllMidiInputs()
{
    JUCE_ASSERT_MESSAGE_THREAD
    closeAllMidiInputs();

    // The old inputs are closed by now, so a second call does not open a device twice and deliver
    // its messages double. Devices that fail to open are skipped.
    for (const auto& device : juce::MidiInput::getAvailableDevices())
    {
        if (auto input = juce::MidiInput::openDevice (device.identifier, this))
        {
            // An opened input delivers nothing until it is started.
            input->start();
            inputs.push_back (std::move (input));
        }
    }
}

void MidiEngine::closeAllMidiInputs()
{
    for (auto& input : inputs)
        input->stop();

    inputs.clear();
}

//==============================================================================
void MidiEngine::observeSpace (juce::ValueTree space)
{
    JUCE_ASSERT_MESSAGE_THREAD
    observedSpace.removeListener (this);
    observedSpace = space;
    // A handle onto the same node, not a copy, so later edits of the space are seen through it.
    objectsNode = space.isValid() ? space.getChildWithName (IDs::objects) : juce::ValueTree();

    // The registration belongs to this member, not to the shared node: adding the listener through
    // a temporary tree would lose it with the temporary.
    if (observedSpace.isValid())
        observedSpace.addListener (this);

    // With an invalid space there are no objects to walk, so this empties the table and routing
    // stops.
    rebuildInputRoutingTable();
}

// Reads the tree without the lock and takes it just to swap the finished table in, so the input
// thread never waits for the walk. One controller number can hold several routes: if two objects
// map controller 7, turning it moves both.
void MidiEngine::rebuildInputRoutingTable()
{
    RoutingTable table;

    for (const auto& object : objectsNode)
    {
        if (! object.hasType (IDs::spaceObject))
            continue;

        const auto uuid = object[IDs::uuid].toString();

        for (const auto& mapping : object)
        {
            if (! mapping.hasType (IDs::midiCCMapping))
                continue;

            // A mapping without a parameter name has nothing to write to.
            const auto param = mapping[IDs::midiParam].toString();
            if (param.isEmpty())
                continue;

            const int channel = mapping.hasProperty (IDs::midiChannel) ? (int) mapping[IDs::midiChannel] : -1;
            table[(int) mapping[IDs::midiCC]].push_back ({ uuid, juce::Identifier (param), channel });
        }
    }

    {
        const juce::ScopedLock sl (routeLock);
        std::swap (table, ccRoutes);
    }
    // The old table goes here, outside the lock.
}

//==============================================================================
void MidiEngine::startLearn (const juce::String& uuid, const juce::Identifier& param)
{
    // A second call before a controller arrives replaces the target, so one learn at most is
    // pending. The target and the flag change under one lock, so the input thread cannot take a
    // half-written target.
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (routeLock);
    learnUuid = uuid;
    learnParam = param;
    learning = true;
}

// Stops a learn that still waits. Once the input thread has taken the target, its posted
// completion runs regardless of this call.
void MidiEngine::cancelLearn()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (routeLock);
    learning = false;
    learnUuid = {};
    learnParam = {};
}

bool MidiEngine::isLearning (const juce::String& uuid, const juce::Identifier& param) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (routeLock);
    return learning && learnUuid == uuid && learnParam == param;
}

void MidiEngine::setCCMapping (const juce::String& uuid, const juce::Identifier& param, int cc, int channel)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! isValidController (cc) || channel < -1 || channel > 15 || param.isNull())
        return;

    // Bad arguments and unknown objects return before the undo manager is touched, so they leave
    // no named step behind.
    auto object = findObjectByUUID (uuid);
    if (! object.isValid())
        return;

    auto* undo = &composition.getUndoManager();
    UndoStep::nameIfFirst (undo, "Map MIDI CC"); // the one it replaces goes in the same step
    if (const auto replaced = lastMappingOf (object, param); replaced >= 0)
        object.removeChild (replaced, undo);

    // The properties are set before the mapping joins the tree, because appending it rebuilds the
    // routing table from them at once, and a later property change on a mapping triggers no
    // rebuild. They need no undo entries: undoing the append takes the whole mapping away.
    juce::ValueTree mapping (IDs::midiCCMapping);
    mapping.setProperty (IDs::midiParam, param.toString(), nullptr);
    mapping.setProperty (IDs::midiCC, cc, nullptr);
    mapping.setProperty (IDs::midiChannel, channel, nullptr);
    object.appendChild (mapping, undo);
}

// For an unknown object the tree is invalid and has no children, so lastMappingOf gives -1 and no
// undo step is named.
void MidiEngine::clearCCMapping (const juce::String& uuid, const juce::Identifier& param)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto object = findObjectByUUID (uuid);
    if (const auto cleared = lastMappingOf (object, param); cleared >= 0)
    {
        UndoStep::nameIfFirst (&composition.getUndoManager(), "Clear MIDI CC");
        object.removeChild (cleared, &composition.getUndoManager());
    }
}

int MidiEngine::lastMappingOf (const juce::ValueTree& object, const juce::Identifier& param)
{
    // The decrement is part of the test: with three children i takes 2, 1 and 0, and with none the
    // body does not run.
    for (int i = object.getNumChildren(); --i >= 0;)
        if (const auto child = object.getChild (i); child.hasType (IDs::midiCCMapping) && child[IDs::midiParam].toString() == param.toString())
            return i;
    return -1;
}

int MidiEngine::getCCForParam (const juce::String& uuid, const juce::Identifier& param) const
{
    for (const auto& child : findObjectByUUID (uuid))
        if (child.hasType (IDs::midiCCMapping) && child[IDs::midiParam].toString() == param.toString())
            return child.getProperty (IDs::midiCC, -1); // a mapping without a number maps nothing

    return -1;
}

// Two devices of the same name are listed twice, though getOrOpenOutput reaches the first of them
// only.
juce::StringArray MidiEngine::getAvailableMidiOutputs() const
{
    juce::StringArray names;
    for (const auto& device : outputDevices->getAvailableDevices())
        names.add (device.name);
    return names;
}

// Searches the direct children of the objects node in order. The result shares the object's node,
// so writing to it edits the document; callers must check isValid, as the object may be missing.
juce::ValueTree MidiEngine::findObjectByUUID (const juce::String& uuid) const
{
    for (const auto& object : objectsNode)
        if (object[IDs::uuid].toString() == uuid)
            return object;

    return {};
}

//==============================================================================
MidiOutputDevices::Port* MidiEngine::getOrOpenOutput (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto open = outputs.find (name); open != outputs.end())
        return open->second.get();

    for (const auto& device : outputDevices->getAvailableDevices())
    {
        if (device.name != name)
            continue;

        // Only the first device of that name is tried.
        auto port = outputDevices->openDevice (device.identifier);
        if (port == nullptr)
            return nullptr;

        // Taken before the move, which leaves port null. The map owns the port and drops entries
        // only in the destructor, so the pointer stays valid as long as the engine lives.
        auto* result = port.get();
        outputs[name] = std::move (port);
        return result;
    }

    return nullptr;
}

void MidiEngine::sendPositionCC (const juce::ValueTree& object, const juce::Identifier& axis)
{
    const auto* key = outputControllerKey (axis);
    if (key == nullptr || ! object.hasProperty (*key))
        return;

    // Controller numbers are 7-bit: a larger one would be sent as a different controller.
    const int controller = object[*key];
    if (! isValidController (controller))
        return;

    const auto device = object[IDs::midiOutDevice].toString();
    if (device.isEmpty())
        return;

    const auto position = (float) object[axis];
    // NaN would pass through the clamp unchanged, and converting it to int is undefined.
    if (! std::isfinite (position))
        return;

    // Clamping before the conversion keeps huge positions defined; the result equals
    // clamping the truncated value.
    const auto value = (int) juce::jlimit (0.0f, 127.0f, position * 127.0f);

    // The fraction is cut off: position 0.5 gives 63.5 and sends 63, while -0.2 sends 0 and 1.5
    // sends 127.
    if (auto* output = getOrOpenOutput (device))
        output->sendMessageNow (juce::MidiMessage::controllerEvent (1, controller, value));
}

//==============================================================================
template <typename Task>
void MidiEngine::postToMessageThread (Task&& task)
{
    // The weak reference is resolved when the task runs, not when it is queued. callAsync returns
    // without waiting, so the input thread is not held up by document work.
    juce::MessageManager::callAsync ([engine = selfReference, task = std::forward<Task> (task)] {
        if (auto* e = engine.get())
            task (*e);
    });
}

// A pending learn consumes the message, so the control change that makes a mapping is not routed
// as well. Otherwise the matching routes are copied out and applied later on the message thread.
void MidiEngine::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (! message.isController())
        return;

    const int controller = message.getControllerNumber();
    const int value = message.getControllerValue();
    const int channel = message.getChannel();

    // Tested without the lock to keep ordinary messages cheap. The test under the lock decides,
    // since a cancel or another input may have cleared the flag in between; the message is then
    // routed normally.
    if (learning)
    {
        juce::String uuid;
        juce::Identifier param;
        bool took = false;
        {
            const juce::ScopedLock sl (routeLock);
            if (learning)
            {
                learning = false;
                uuid = std::exchange (learnUuid, juce::String());
                param = std::exchange (learnParam, juce::Identifier());
                took = true;
            }
        }

        if (took)
        {
            postToMessageThread ([uuid, param, controller] (MidiEngine& e) { e.completeLearn (uuid, param, controller); });
            return;
        }
    }

    // Copies, because the table may be replaced as soon as the lock is released.
    std::vector<CCRoute> matched;
    {
        const juce::ScopedLock sl (routeLock);
        // JUCE counts channels from 1 and routes from 0: a message on channel 3 matches routes
        // stored with 2 or -1.
        if (const auto found = ccRoutes.find (controller); found != ccRoutes.end())
            for (const auto& route : found->second)
                if (route.channel == -1 || route.channel == channel - 1)
                    matched.push_back (route);
    }

    if (! matched.empty())
        postToMessageThread ([routes = std::move (matched), value] (MidiEngine& e) { e.applyRoutedValue (routes, value); });
}

// Stores the mapping for any channel, whichever one the controller used. Listeners are called
// after the write, when the routing table has already been rebuilt from it.
void MidiEngine::completeLearn (const juce::String& uuid, const juce::Identifier& param, int cc)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setCCMapping (uuid, param, cc, -1);
    listeners.call ([&] (Listener& l) { l.midiLearnCompleted (uuid, param, cc); });
}

void MidiEngine::applyRoutedValue (const std::vector<CCRoute>& routes, int value)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! objectsNode.isValid())
        return;

    for (const auto& route : routes)
    {
        auto object = findObjectByUUID (route.objectUuid);
        // The object may have been deleted, or another space observed, since the input thread
        // matched the route; the remaining routes still apply.
        if (! object.isValid())
            continue;
        UndoStep::nameIfFirst (&composition.getUndoManager(), "MIDI Control");
        // Writing a position axis here also reaches valueTreePropertyChanged, so a changed
        // position may go out again as a control change.
        object.setProperty (route.parameter, (double) paramRangeMap (route.parameter, value),
                            &composition.getUndoManager());
    }
}

// Registered parameters scale the value themselves. Any other key gets a share of 127: 0 gives 0,
// 64 about 0.504 and 127 gives 1.
float MidiEngine::paramRangeMap (const juce::Identifier& param, int value)
{
    if (const auto* parameter = ParameterRegistry::find (param))
        return parameter->midiMappedValue (value);

    return (float) juce::jlimit (0, 127, value) / 127.0f;
}

//==============================================================================
void MidiEngine::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Tree listeners hear undo and redo too, so the output follows the stored position however it
    // changed.
    if (tree.hasType (IDs::spaceObject) && outputControllerKey (property) != nullptr)
        sendPositionCC (tree, property);
}

void MidiEngine::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // Objects count too: a pasted or restored object brings its mappings inside it.
    if (child.hasType (IDs::midiCCMapping) || child.hasType (IDs::spaceObject))
        rebuildInputRoutingTable();
}

// The child has already left the tree when this is called, so the rebuild no longer finds its
// mappings. Replacing a mapping therefore rebuilds twice, once for the removal and once for the
// append.
void MidiEngine::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (IDs::midiCCMapping) || child.hasType (IDs::spaceObject))
        rebuildInputRoutingTable();
}
