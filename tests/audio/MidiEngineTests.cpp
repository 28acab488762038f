/*
 * Drives the MIDI engine in both directions on a real composition with faked output devices.
 * Controllers come in through send and change the document, as a learned mapping or a parameter
 * value, only when deliver lets the message loop run, so tests deliver before they look for the
 * result. Output takes the opposite path and needs no delivery: writing a position property of an
 * object puts a message into outputs->sent within the same call. Both directions depend on the
 * space the engine observes, which the fixture sets to the active one before a test body starts.
 */
#include <gtest/gtest.h>

#include "audio/MidiEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <thread>

namespace
{
/** Stands in for the system's MIDI outputs: a list of devices and a log of what was sent. */
struct RecordingOutputs final : MidiOutputDevices
{
    struct Sent
    {
        juce::String identifier;
        juce::MidiMessage message;
    };

    juce::Array<juce::MidiDeviceInfo> devices;
    // Devices that are listed but refuse to open, as a port in use elsewhere might.
    juce::StringArray failingIdentifiers;
    // One entry for each attempt to open a device, including attempts that fail.
    juce::StringArray opened;
    std::vector<Sent> sent;

    // Writes into the log of its owner through a reference, so it must not send once the
    // RecordingOutputs is gone.
    struct Port final : MidiOutputDevices::Port
    {
        Port (RecordingOutputs& o, const juce::String& id) : owner (o), identifier (id) {}
        void sendMessageNow (const juce::MidiMessage& m) override { owner.sent.push_back ({ identifier, m }); }

        RecordingOutputs& owner;
        juce::String identifier;
    };

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const override { return devices; }

    std::unique_ptr<MidiOutputDevices::Port> openDevice (const juce::String& identifier) override
    {
        // Logged before the failure check, so that a test can count repeated attempts on a device
        // that does not open.
        opened.add (identifier);
        if (failingIdentifiers.contains (identifier))
            return nullptr;
        return std::make_unique<Port> (*this, identifier);
    }
};

struct LearnLog final : MidiEngine::Listener
{
    // Optional. Runs inside the notification, so a test can look at the document as the listener
    // finds it.
    std::function<void()> onCompleted;
    std::vector<std::tuple<juce::String, juce::Identifier, int>> calls;

    void midiLearnCompleted (const juce::String& uuid, const juce::Identifier& param, int cc) override
    {
        calls.emplace_back (uuid, param, cc);
        if (onCompleted)
            onCompleted();
    }
};

// Channels count from 1 to 16 here, as in JUCE. setCCMapping counts them from 0 and takes -1 for
// any channel, so its channel 3 is channel 4 here.
juce::MidiMessage controlChange (int channel, int controller, int value)
{
    return juce::MidiMessage::controllerEvent (channel, controller, value);
}

/** The posted work arrives within one pass of the loop; a little slack covers slow machines. */
void deliver() { pumpMessagesFor (20); }

struct MidiEngineFixture : ::testing::Test
{
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    // Owned by the engine through the unique_ptr below; this pointer only lets tests reach the
    // fake and dangles after engine.reset(). It must be declared before the engine, whose
    // initialiser uses it. The engine comes last and is therefore destroyed first, while the
    // composition still exists.
    RecordingOutputs* outputs = new RecordingOutputs();
    std::unique_ptr<MidiEngine> engine = std::make_unique<MidiEngine> (composition, std::unique_ptr<MidiOutputDevices> (outputs));

    MidiEngineFixture()
    {
        deliver(); // nothing left over from earlier tests
        engine->observeSpace (composition.getActiveSpaceState());
    }

    // Adds the object without the undo manager, so undo in a test takes back only the edits made
    // afterwards. The returned tree is a handle to the node in the document, so values the engine
    // writes can be read through it.
    juce::ValueTree addObject (const juce::String& name, juce::ValueTree space = {})
    {
        if (! space.isValid())
            space = composition.getActiveSpaceState();
        auto object = SpaceObject::createDefault (name, SpaceObjectType::WaveLooper);
        space.getChildWithName (IDs::objects).appendChild (object, nullptr);
        return object;
    }

    // Handles the message on the calling thread, with null in place of the input device.
    void send (const juce::MidiMessage& m) { engine->handleIncomingMidiMessage (nullptr, m); }

    void addDevice (const juce::String& name, const juce::String& identifier)
    {
        outputs->devices.add (juce::MidiDeviceInfo (name, identifier));
    }

    static juce::String uuidOf (const juce::ValueTree& object) { return object[IDs::uuid].toString(); }

    // Collects handles to the mapping nodes, in child order, so a duplicate mapping shows up as a
    // second entry.
    static std::vector<juce::ValueTree> mappingsOf (const juce::ValueTree& object)
    {
        std::vector<juce::ValueTree> result;
        for (const auto& child : object)
            if (child.hasType (IDs::midiCCMapping))
                result.push_back (child);
        return result;
    }
};
} // namespace

TEST_F (MidiEngineFixture, LearnTakesTheNextControllerOfAnyChannelAndIsNotRouted)
{
    auto object = addObject ("A");
    LearnLog log;
    // The mapping must already be stored when the listener is told of it.
    log.onCompleted = [&] { EXPECT_EQ (engine->getCCForParam (uuidOf (object), IDs::gain), 121); };
    engine->addListener (&log);

    engine->startLearn (uuidOf (object), IDs::gain);
    // 121 is one of the numbers MIDI sets aside for channel mode messages (120 to 127), and it is
    // learned like any other.
    send (controlChange (7, 121, 5));
    EXPECT_TRUE (mappingsOf (object).empty()) << "the document changes only on the message loop";
    deliver();

    const auto mappings = mappingsOf (object);
    ASSERT_EQ (mappings.size(), 1u);
    EXPECT_EQ (mappings[0][IDs::midiParam].toString(), "gain");
    EXPECT_EQ ((int) mappings[0][IDs::midiCC], 121);
    // The message came on channel 7, yet the mapping is stored for any channel.
    EXPECT_EQ ((int) mappings[0][IDs::midiChannel], -1);
    ASSERT_EQ (log.calls.size(), 1u);
    EXPECT_EQ (log.calls[0], std::make_tuple (uuidOf (object), IDs::gain, 121));
    // Routed as a value, the 5 would have set the gain to 2 * 5 / 127 = 0.079.
    EXPECT_EQ ((double) object[IDs::gain], 1.0) << "the learning message sets no value";

    // Learning is over: the same controller on another channel now drives the parameter.
    send (controlChange (3, 121, 127));
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 2.0);
    EXPECT_EQ (log.calls.size(), 1u);

    // The log dies at the end of the test, before the fixture's engine, so it has to leave the
    // listener list first.
    engine->removeListener (&log);
}

TEST_F (MidiEngineFixture, ALaterLearnReplacesTheFirstAndCancelDisarms)
{
    auto object = addObject ("A");
    const auto uuid = uuidOf (object);

    engine->startLearn (uuid, IDs::gain);
    engine->startLearn (uuid, IDs::seqTempo);
    // The note must also leave the learn armed, or the controller after it would not be taken.
    send (juce::MidiMessage::noteOn (1, 60, 1.0f)); // not a control change: ignored
    send (controlChange (1, 20, 64));
    deliver();
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), -1);
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::seqTempo), 20);

    engine->startLearn (uuid, IDs::gain);
    engine->cancelLearn();
    send (controlChange (1, 20, 127));
    deliver();
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), -1);
    // 127 is the top of the tempo range, so the message was neither swallowed by the cancelled
    // learn nor lost.
    EXPECT_EQ ((double) object[IDs::seqTempo], 300.0) << "routed as usual after the cancel";

    // A learn for an object that is gone stores nothing, and the listener still hears it.
    LearnLog log;
    engine->addListener (&log);
    engine->startLearn ("no such object", IDs::gain);
    send (controlChange (1, 5, 1));
    deliver();
    EXPECT_EQ (log.calls.size(), 1u);
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), -1);
    engine->removeListener (&log);

    // A mapping a document holds without its number maps nothing, not controller 0.
    juce::ValueTree numberless (IDs::midiCCMapping);
    numberless.setProperty (IDs::midiParam, IDs::gain.toString(), nullptr);
    object.appendChild (numberless, nullptr);
    // A missing property converts to 0 when read as an int, so its absence has to be told apart
    // from a real controller 0.
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), -1);
}

TEST (MidiEngineRanges, ControllerExtremesMapOntoEachParameterRange)
{
    // clang-format off
    const std::tuple<juce::Identifier, float, float> table[] {
        { IDs::gain, 0.0f, 2.0f },        { IDs::playbackRate, 0.25f, 4.0f }, { IDs::grainDensity, 1.0f, 64.0f },
        { IDs::grainSize, 1.0f, 500.0f }, { IDs::seqTempo, 20.0f, 300.0f },   { IDs::seqAttack, 0.0f, 2.0f },
        { IDs::seqDecay, 0.0f, 2.0f },    { IDs::spatialPan, 0.0f, 1.0f },    { IDs::posX, 0.0f, 1.0f },
    };
    // clang-format on

    for (const auto& [param, low, high] : table)
    {
        EXPECT_FLOAT_EQ (MidiEngine::paramRangeMap (param, 0), low) << param.toString();
        EXPECT_FLOAT_EQ (MidiEngine::paramRangeMap (param, 127), high) << param.toString();
        // Values outside 0 to 127 are held at the ends instead of being extended along the line.
        EXPECT_FLOAT_EQ (MidiEngine::paramRangeMap (param, -40), low) << param.toString();
        EXPECT_FLOAT_EQ (MidiEngine::paramRangeMap (param, 300), high) << param.toString();
    }

    // The mapping is linear over 127 steps, so 64 gives 1.0079 and not the exact middle of the
    // range.
    EXPECT_FLOAT_EQ (MidiEngine::paramRangeMap (IDs::gain, 64), 2.0f * 64.0f / 127.0f);
}

TEST_F (MidiEngineFixture, RoutedValuesAreWrittenInRangeAsDoubles)
{
    auto object = addObject ("A");
    const auto uuid = uuidOf (object);
    engine->setCCMapping (uuid, IDs::gain, 1, -1);
    // One controller may drive several parameters of an object, each scaled to its own range: 0
    // gives gain 0 but tempo 20.
    engine->setCCMapping (uuid, IDs::seqTempo, 1, -1);
    engine->setCCMapping (uuid, IDs::grainDensity, 2, -1);

    send (controlChange (1, 1, 0));
    send (controlChange (1, 2, 0));
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 0.0);
    EXPECT_EQ ((double) object[IDs::seqTempo], 20.0);
    EXPECT_EQ ((double) object[IDs::grainDensity], 1.0);

    send (controlChange (16, 1, 127));
    send (controlChange (9, 2, 127));
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 2.0);
    EXPECT_EQ ((double) object[IDs::seqTempo], 300.0);
    EXPECT_EQ ((double) object[IDs::grainDensity], 64.0);
    // The type needs its own check, because an int 64 would pass the comparison above as well.
    EXPECT_TRUE (object[IDs::grainDensity].isDouble());
}

TEST_F (MidiEngineFixture, ChannelsObjectsAndControllersRouteIndependently)
{
    auto a = addObject ("A");
    auto b = addObject ("B");
    engine->setCCMapping (uuidOf (a), IDs::spatialPan, 7, 3); // MIDI channel 4 only

    // A mapping written without a channel listens to every channel.
    juce::ValueTree anyChannel (IDs::midiCCMapping, { { IDs::midiParam, "spatialFilter" }, { IDs::midiCC, 7 } });
    b.appendChild (anyChannel, nullptr);

    send (controlChange (1, 7, 127));
    deliver();
    // Still the default, as channel 1 is not the channel this mapping listens to.
    EXPECT_EQ ((double) a[IDs::spatialPan], 0.5);
    EXPECT_EQ ((double) b[IDs::spatialFilter], 1.0);

    send (controlChange (4, 7, 0));
    deliver();
    EXPECT_EQ ((double) a[IDs::spatialPan], 0.0);
    EXPECT_EQ ((double) b[IDs::spatialFilter], 0.0);

    send (controlChange (12, 7, 127));
    send (controlChange (4, 8, 127)); // unmapped controller
    deliver();
    EXPECT_EQ ((double) a[IDs::spatialPan], 0.0);
    EXPECT_EQ ((double) b[IDs::spatialFilter], 1.0);

    // Two objects on one controller are both written, in document order.
    engine->setCCMapping (uuidOf (a), IDs::gain, 9, -1);
    engine->setCCMapping (uuidOf (b), IDs::gain, 9, -1);
    std::vector<juce::String> order;
    // Notes the name of each object whose gain changes. A ValueTree reports only real changes;
    // both gains start at 1 and go to 2, so both writes are seen.
    struct Order final : juce::ValueTree::Listener
    {
        std::vector<juce::String>& names;
        explicit Order (std::vector<juce::String>& n) : names (n) {}
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& p) override
        {
            if (p == IDs::gain)
                names.push_back (t[IDs::name].toString());
        }
    } orderListener (order);
    composition.getState().addListener (&orderListener);
    send (controlChange (2, 9, 127));
    deliver();
    // Removed before orderListener goes out of scope, since the document outlives it.
    composition.getState().removeListener (&orderListener);
    EXPECT_EQ (order, (std::vector<juce::String> { "A", "B" }));
}

TEST_F (MidiEngineFixture, MappingsAreOnePerParameterAndRejectImpossibleNumbers)
{
    auto object = addObject ("A");
    const auto uuid = uuidOf (object);

    engine->setCCMapping (uuid, IDs::gain, 10, -1);
    engine->setCCMapping (uuid, IDs::gain, 11, -1);
    ASSERT_EQ (mappingsOf (object).size(), 1u);
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), 11);

    // Each pair has one number just outside its range: controllers run from 0 to 127, channels
    // from 0 to 15 with -1 for any.
    for (auto [cc, channel] : std::initializer_list<std::pair<int, int>> { { 128, -1 }, { -1, -1 }, { 5, 16 }, { 5, -2 } })
        engine->setCCMapping (uuid, IDs::gain, cc, channel);
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), 11) << "a refused mapping keeps the old one";

    engine->setCCMapping ("missing", IDs::gain, 3, -1);
    EXPECT_EQ (engine->getCCForParam ("missing", IDs::gain), -1);

    // A mapping node without a parameter name (a damaged file) is not routed.
    object.appendChild (juce::ValueTree (IDs::midiCCMapping, { { IDs::midiCC, 12 } }), nullptr);
    // A deep copy. A second handle to the same node would change along with it and compare equal
    // whatever happened.
    const auto before = object.createCopy();
    send (controlChange (1, 12, 127));
    deliver();
    EXPECT_TRUE (object.isEquivalentTo (before));

    engine->clearCCMapping (uuid, IDs::gain);
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), -1);
    send (controlChange (1, 11, 127));
    deliver();
    // Still the default: no controller has reached this gain during the test, and the cleared
    // mapping must not be the first to do so.
    EXPECT_EQ ((double) object[IDs::gain], 1.0);
}

TEST_F (MidiEngineFixture, LearnedMappingAndRoutedValuesUndo)
{
    auto object = addObject ("A");
    const auto uuid = uuidOf (object);

    // Puts the mapping into a step of its own, apart from the values that follow, so that the two
    // can be undone one after the other.
    undo.beginNewTransaction ("Learn");
    engine->startLearn (uuid, IDs::gain);
    send (controlChange (1, 30, 0));
    deliver();
    ASSERT_EQ (engine->getCCForParam (uuid, IDs::gain), 30);

    undo.beginNewTransaction ("Controller");
    send (controlChange (1, 30, 127));
    send (controlChange (1, 30, 100));
    deliver();
    // Both values fall into one step and the later one stands: 2 * 100 / 127 = 1.575.
    EXPECT_NEAR ((double) object[IDs::gain], 200.0 / 127.0, 1.0e-6);

    ASSERT_TRUE (undo.undo());
    // One undo goes back past both values to the default, without stopping at the 2.0 of the
    // first.
    EXPECT_EQ ((double) object[IDs::gain], 1.0);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (engine->getCCForParam (uuid, IDs::gain), -1);
    // A value written here would also go through the undo manager and end the redo history that
    // the next step needs.
    send (controlChange (1, 30, 127));
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 1.0) << "the undone mapping no longer routes";

    // Redoes the mapping only. The gain changes with the next message, so the routing has to
    // follow mappings that come back through the undo manager.
    ASSERT_TRUE (undo.redo());
    send (controlChange (1, 30, 127));
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 2.0) << "the redone mapping routes again";
}

TEST_F (MidiEngineFixture, AMappingOrControllerThatComesFirstInItsStepNamesIt)
{
    auto object = addObject ("A");
    const auto uuid = uuidOf (object);
    // Starts a step without a name, makes the edit and returns the name the step has then. deliver
    // comes before the reading because a controller value is written only in the message loop.
    const auto firstInItsStep = [&] (const std::function<void()>& edit) {
        undo.beginNewTransaction(); // as an undo leaves it
        edit();
        deliver();
        return undo.getUndoDescription();
    };

    EXPECT_EQ (firstInItsStep ([&] { engine->setCCMapping (uuid, IDs::gain, 30, -1); }), "Map MIDI CC");
    // 64 moves the gain from 1 to 1.0079. A value equal to the old one would change nothing and
    // leave no step to name.
    EXPECT_EQ (firstInItsStep ([&] { send (controlChange (1, 30, 64)); }), "MIDI Control");
    EXPECT_EQ (firstInItsStep ([&] { engine->setCCMapping (uuid, IDs::gain, 31, -1); }), "Map MIDI CC") << "replaced";
    EXPECT_EQ (firstInItsStep ([&] { engine->clearCCMapping (uuid, IDs::gain); }), "Clear MIDI CC");
}

TEST_F (MidiEngineFixture, RoutesFollowTheObservedSpaceAndItsObjects)
{
    auto a = addObject ("A");
    engine->setCCMapping (uuidOf (a), IDs::gain, 40, -1);

    // A deleted object is written nowhere.
    auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    // The handle a keeps the removed node alive, so its gain can still be read below.
    objects.removeChild (a, nullptr);
    send (controlChange (1, 40, 0));
    deliver();
    EXPECT_EQ ((double) a[IDs::gain], 1.0);

    // An object that arrives with its mappings (paste, undo of a delete) routes at once.
    objects.appendChild (a, nullptr);
    send (controlChange (1, 40, 0));
    deliver();
    EXPECT_EQ ((double) a[IDs::gain], 0.0);

    // Another space: the first space's mappings stop, the second's start.
    composition.addSpace (Space::createDefault ("Two", juce::Colours::blue), -1);
    auto second = composition.getSpaceState (1);
    auto b = addObject ("B", second);
    b.appendChild (juce::ValueTree (IDs::midiCCMapping, { { IDs::midiParam, "gain" }, { IDs::midiCC, 40 }, { IDs::midiChannel, -1 } }), nullptr);
    // b and its mapping were added before this call, so observing a space must also pick up what
    // it already holds.
    engine->observeSpace (second);
    send (controlChange (1, 40, 127));
    deliver();
    EXPECT_EQ ((double) a[IDs::gain], 0.0);
    EXPECT_EQ ((double) b[IDs::gain], 2.0);

    // A value that was on its way when the space was dropped writes nothing.
    send (controlChange (1, 40, 0));
    // The value is queued but not yet written; an empty tree stands for no space, so it must find
    // no target when it is delivered.
    engine->observeSpace ({});
    deliver();
    EXPECT_EQ ((double) b[IDs::gain], 2.0);
}

TEST_F (MidiEngineFixture, InputThreadLeavesTheDocumentToTheMessageThread)
{
    auto object = addObject ("A");
    engine->setCCMapping (uuidOf (object), IDs::gain, 50, -1);

    std::thread input ([this] { send (controlChange (1, 50, 0)); });
    // join makes sure the message has been handled before the check, so a write made directly on
    // the input thread would show.
    input.join();
    EXPECT_EQ ((double) object[IDs::gain], 1.0);
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 0.0);

    // Work posted for an engine that is gone is dropped.
    std::thread late ([this] { send (controlChange (1, 50, 127)); });
    late.join();
    // Destroys the engine while its work is still queued; that work must not reach into it. The
    // fake outputs go with it, so outputs must not be used from here on.
    engine.reset();
    deliver();
    EXPECT_EQ ((double) object[IDs::gain], 0.0);
}

TEST_F (MidiEngineFixture, PositionChangesAreSentOnChannelOneToTheObjectsOutput)
{
    addDevice ("Synth", "synth-id");
    auto object = addObject ("A");
    object.setProperty (IDs::midiOutCCX, 10, nullptr);
    object.setProperty (IDs::midiOutCCZ, 12, nullptr);
    object.setProperty (IDs::midiOutDevice, "Synth", nullptr);
    // Setting up controllers and a device is not a position change and must send nothing.
    ASSERT_TRUE (outputs->sent.empty());

    // Positions are limited to 0..1, then multiplied by 127 and cut off, not rounded: 0.5 gives
    // 63.5 and so 63. Neighbouring entries differ, because writing an equal value would raise no
    // change and send nothing.
    const std::pair<double, int> cases[] { { 1.2, 127 }, { 0.5, 63 }, { -0.1, 0 }, { 1.0, 127 }, { 0.0, 0 } };
    for (auto [position, expected] : cases)
    {
        outputs->sent.clear();
        object.setProperty (IDs::posX, position, nullptr);
        ASSERT_EQ (outputs->sent.size(), 1u) << position;
        const auto& m = outputs->sent[0].message;
        // The object names its device by display name; the port is opened by the identifier found
        // for it.
        EXPECT_EQ (outputs->sent[0].identifier, "synth-id");
        EXPECT_TRUE (m.isController());
        EXPECT_EQ (m.getChannel(), 1);
        EXPECT_EQ (m.getControllerNumber(), 10);
        EXPECT_EQ (m.getControllerValue(), expected) << position;
    }
    EXPECT_EQ (outputs->opened, juce::StringArray ("synth-id")) << "opened once, then kept";

    // posY has no controller; posZ has its own; other keys send nothing.
    outputs->sent.clear();
    object.setProperty (IDs::posY, 0.3, nullptr);
    object.setProperty (IDs::gain, 0.3, nullptr);
    object.setProperty (IDs::posZ, 0.25, nullptr);
    ASSERT_EQ (outputs->sent.size(), 1u);
    EXPECT_EQ (outputs->sent[0].message.getControllerNumber(), 12);
    EXPECT_EQ (outputs->sent[0].message.getControllerValue(), 31);

    // Undo of a position edit is a position change too.
    undo.beginNewTransaction();
    object.setProperty (IDs::posX, 0.5, &undo);
    // Drops the message of the edit itself, so that what remains comes from the undo alone. It
    // returns to 0, the last position in the table.
    outputs->sent.clear();
    undo.undo();
    ASSERT_EQ (outputs->sent.size(), 1u);
    EXPECT_EQ (outputs->sent[0].message.getControllerValue(), 0);
}

TEST_F (MidiEngineFixture, PositionOutputNeedsAControllerAndADeviceThatOpens)
{
    auto object = addObject ("A");
    object.setProperty (IDs::midiOutCCX, 10, nullptr);

    object.setProperty (IDs::posX, 0.1, nullptr); // no device named
    object.setProperty (IDs::midiOutDevice, "Synth", nullptr);
    object.setProperty (IDs::posX, 0.2, nullptr); // no device of that name
    // With no matching device in the list, not even an attempt to open one is made.
    EXPECT_TRUE (outputs->opened.isEmpty());

    // Two devices share a name. The first is the one to use, and its failure does not pass the
    // object on to the second.
    addDevice ("Synth", "broken");
    addDevice ("Synth", "second");
    outputs->failingIdentifiers.add ("broken");
    object.setProperty (IDs::posX, 0.3, nullptr);
    object.setProperty (IDs::posX, 0.4, nullptr);
    EXPECT_EQ (outputs->opened, juce::StringArray ("broken", "broken")) << "only the first match, and tried again";
    EXPECT_TRUE (outputs->sent.empty());

    outputs->failingIdentifiers.clear();
    // The same device opens now, so a failure must not be remembered.
    object.setProperty (IDs::posX, 0.5, nullptr);
    ASSERT_EQ (outputs->sent.size(), 1u);
    EXPECT_EQ (outputs->sent[0].identifier, "broken");

    // Switched off, out of 7-bit range, or not a number: nothing is sent.
    outputs->sent.clear();
    for (int controller : { -1, 128, 300 })
    {
        object.setProperty (IDs::midiOutCCX, controller, nullptr);
        // Gives positions of 0.599, 0.728 and 0.9. Each differs from the last, so the change is
        // reported and only the controller number can stop the message.
        object.setProperty (IDs::posX, (double) controller / 1000.0 + 0.6, nullptr);
    }
    // Back to a valid controller, so that the NaN alone is the reason for sending nothing.
    object.setProperty (IDs::midiOutCCX, 10, nullptr);
    object.setProperty (IDs::posX, std::numeric_limits<double>::quiet_NaN(), nullptr);
    object.removeProperty (IDs::midiOutCCX, nullptr);
    // Differs from the NaN before it, so this is a real change that stays silent only for want of
    // a controller.
    object.setProperty (IDs::posX, 0.9, nullptr);
    EXPECT_TRUE (outputs->sent.empty());
}

TEST_F (MidiEngineFixture, RoutedPositionIsSentOnward)
{
    addDevice ("Synth", "synth-id");
    auto object = addObject ("A");
    object.setProperty (IDs::midiOutCCX, 3, nullptr);
    object.setProperty (IDs::midiOutDevice, "Synth", nullptr);
    engine->setCCMapping (uuidOf (object), IDs::posX, 70, -1);

    // Comes in on channel 5 as controller 70, sets posX to 1 and leaves as controller 3. One
    // message out shows that the engine's own writes are sent onward just once.
    send (controlChange (5, 70, 127));
    deliver();
    EXPECT_EQ ((double) object[IDs::posX], 1.0);
    ASSERT_EQ (outputs->sent.size(), 1u);
    EXPECT_EQ (outputs->sent[0].message.getControllerValue(), 127);
}

TEST_F (MidiEngineFixture, DeviceListsComeFromTheSystemSide)
{
    addDevice ("Synth", "a");
    addDevice ("Drums", "b");
    EXPECT_EQ (engine->getAvailableMidiOutputs(), juce::StringArray ("Synth", "Drums"));

    // This machine has no MIDI ports: opening all inputs opens nothing and fails nothing.
    engine->openAllMidiInputs();
    engine->closeAllMidiInputs();
    // Opened again after closing, so the pair of calls has to be repeatable.
    engine->openAllMidiInputs();

    // Built without a fake, so this engine asks the real system for its devices. An unknown name
    // must give null there too.
    MidiEngine system (composition);
    EXPECT_EQ (system.getOrOpenOutput ("No Such Device"), nullptr);
}
