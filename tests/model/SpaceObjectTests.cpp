/*
 * Pins down the default property trees of space objects and how a SpaceObject mirrors such a tree
 * in atomic copies. The tests build a node with createDefault, wrap it in a SpaceObject and then
 * write to the node directly; both refer to the same data, so a write shows up in the copies and
 * in listener calls without any explicit refresh. The later tests cover the helpers that edit axis
 * bindings, path points, LFOs and gravity modes, including repeated calls and arguments that must
 * change nothing.
 */
#include <gtest/gtest.h>

#include "model/IDs.h"
#include "model/SpaceObject.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// Keeps the two notifications apart, so a test can show that a position write raises one and not
// the other.
struct CountingListener : SpaceObject::Listener
{
    int changed = 0, moved = 0;
    void spaceObjectChanged (SpaceObject&) override { ++changed; }
    void spaceObjectPositionChanged (SpaceObject&) override { ++moved; }
};

// Keeps the order in which the tree stores its properties, so comparing the result checks order as
// well as content. A new default property has to be entered in the expected list at the same
// place.
juce::StringArray propertyNames (const juce::ValueTree& t)
{
    juce::StringArray names;
    for (int i = 0; i < t.getNumProperties(); ++i)
        names.add (t.getPropertyName (i).toString());
    return names;
}

// Gives the stored index of each point in walking order, which can hold gaps and repeats.
std::vector<int> pathIndices (const juce::ValueTree& node)
{
    std::vector<int> result;
    for (const auto& p : SpaceObject::getPathPointsInOrder (node))
        result.push_back (p[IDs::pathPointIndex]);
    return result;
}
} // namespace

TEST (SpaceObjectDefaults, SoundingObjectsGetTheFullSetAndSixBindings)
{
    const juce::StringArray expected {
        "uuid", "name", "type", "posX", "posY", "posZ", "gain", "muted", "soloed", "audioFile",
        "loopStart", "loopEnd", "playbackRate", "looping", "colour", "grainSize", "grainDensity",
        "grainPosition", "grainSpread", "grainSpeed", "grainPitch", "grainEnvelope", "numSteps",
        "stepPattern", "seqLoopMode", "seqTempo", "sampleStart", "sampleEnd", "seqAttack", "seqDecay",
        "stepPitches", "seqOctaveTranspose", "spatialPan", "spatialFilter", "spatialVolume", "gravity",
        "ambiAzimuth", "ambiElevation", "ambiDistance", "linkedPathUUID", "pathSpeed", "pathDirection",
        "pathLooping", "pathFollowing", "midiOutCCX", "midiOutCCY", "midiOutCCZ", "midiOutDevice"
    };
    // Guards the handwritten list itself, so that an entry dropped or added by mistake is noticed
    // before the comparison.
    ASSERT_EQ (expected.size(), 48);

    const auto a = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    EXPECT_EQ (propertyNames (a), expected);
    EXPECT_EQ (a[IDs::uuid].toString().length(), 32);
    // The stored type counts, not just the value: a gain written as an integer would fail here
    // even if the number were equal.
    EXPECT_TRUE (a[IDs::gain].isDouble());
    EXPECT_TRUE (a[IDs::grainDensity].isInt());
    EXPECT_TRUE (a[IDs::looping].isBool());
    EXPECT_EQ (a[IDs::stepPattern].toString(), "10001000");
    EXPECT_EQ (a[IDs::stepPitches].toString(), "0,0,0,0,0,0,0,0");
    EXPECT_EQ (static_cast<int> (a[IDs::midiOutCCZ]), -1);

    // Both the pairs and their order are fixed: pan and azimuth share axis 0, filter and elevation
    // axis 1, volume and distance axis 2. Another test edits child 0 and relies on its being the
    // pan binding.
    const std::pair<const char*, int> bindings[] { { "spatialPan", 0 }, { "spatialFilter", 1 }, { "spatialVolume", 2 }, { "ambiAzimuth", 0 }, { "ambiElevation", 1 }, { "ambiDistance", 2 } };
    ASSERT_EQ (a.getNumChildren(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_TRUE (a.getChild (i).hasType (IDs::axisBinding));
        EXPECT_EQ (propertyNames (a.getChild (i)), (juce::StringArray { "bindParam", "bindAxis" }));
        EXPECT_EQ (a.getChild (i)[IDs::bindParam].toString(), bindings[i].first);
        EXPECT_EQ (static_cast<int> (a.getChild (i)[IDs::bindAxis]), bindings[i].second);
    }

    // Kinds 0, 1 and 2 differ only in identity, name, kind and colour.
    const auto b = SpaceObject::createDefault ("B", SpaceObjectType::GrainCloud);
    EXPECT_NE (a[IDs::uuid], b[IDs::uuid]);
    // The parameter is a handle to the caller's data, so the copy is needed; without it, removing
    // properties would strip the node under test.
    auto strip = [] (juce::ValueTree t) {
        t = t.createCopy();
        for (auto* key : { &IDs::uuid, &IDs::name, &IDs::type, &IDs::colour })
            t.removeProperty (*key, nullptr);
        return t;
    };
    EXPECT_TRUE (strip (a).isEquivalentTo (strip (b)));
}

TEST (SpaceObjectDefaults, ColourIsOpaqueLowerCaseHexInTheDrawnRange)
{
    // The colour is drawn anew for each object, so many draws are checked; a single one could fall
    // in the range by luck.
    for (int i = 0; i < 200; ++i)
    {
        const auto text = SpaceObject::createDefault ("A", SpaceObjectType::StepSequencer)[IDs::colour].toString();
        ASSERT_EQ (text.length(), 8);
        ASSERT_TRUE (text.startsWith ("ff"));
        ASSERT_TRUE (text.containsOnly ("0123456789abcdef"));
        const auto colour = juce::Colour::fromString (text);
        // The tolerances allow for rounding to 8 bits per channel. A brightness of 0.8 is 204 of
        // 255 and one step is about 0.004, within the 0.01 allowed. Saturation is a ratio of two
        // rounded channels, so it gets more room.
        EXPECT_GE (colour.getSaturation(), 0.6f - 0.02f);
        EXPECT_LE (colour.getSaturation(), 0.9f + 0.02f);
        EXPECT_GE (colour.getBrightness(), 0.8f - 0.01f);
    }
}

TEST (SpaceObjectDefaults, PathsGetTenPropertiesAndNoChildren)
{
    const auto node = SpaceObject::createDefault ("P", SpaceObjectType::Path);
    EXPECT_EQ (propertyNames (node), (juce::StringArray { "uuid", "name", "type", "posX", "posY", "posZ",
                                                          "colour", "gain", "muted", "soloed" }));
    // A path has a fixed colour, unlike the drawn colours of sounding objects.
    EXPECT_EQ (node[IDs::colour].toString(), "ff00ced1");
    EXPECT_EQ (static_cast<double> (node[IDs::gain]), 0.0);
    EXPECT_EQ (node.getNumChildren(), 0);

    // The node has no bindings and no spatial or gravity properties, so the copies fall back to
    // neutral values: axis -1 for unbound, pan 0.5, filter and volume 1, and no gravity bits.
    SpaceObject path (node);
    EXPECT_EQ (path.routing.panAxis.load(), -1);
    EXPECT_EQ (path.routing.filterAxis.load(), -1);
    EXPECT_EQ (path.routing.volumeAxis.load(), -1);
    EXPECT_EQ (path.routing.panValue.load(), 0.5f);
    EXPECT_EQ (path.routing.filterValue.load(), 1.0f);
    EXPECT_EQ (path.routing.volumeValue.load(), 1.0f);
    for (const auto& axis : path.boundAxes)
        EXPECT_EQ (axis.load(), -1);
    EXPECT_EQ (path.gravityReceiveMask.load(), 0u);
}

// A receive key is read as an integer: any value but 0 sets its bit in the receive mask, and a
// negative one sets the same bit in the invert mask. Here -1, true and 2 give bits 1, 3 and 17,
// which is 0x2000A, while 0.4 is cut to 0 and false is 0, so neither adds a bit. Only the -1 on
// posY is inverted, giving 0x2.
TEST (SpaceObjectCopies, GravityMasksFollowTheReceiveKeys)
{
    auto node = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    node.setProperty (IDs::gravRecvPosY, -1, nullptr);
    node.setProperty (IDs::gravRecvGain, true, nullptr);
    node.setProperty (IDs::gravRecvGrainPitch, 2, nullptr);
    node.setProperty (IDs::gravRecvLoopEnd, 0.4, nullptr);
    node.setProperty (IDs::gravRecvLoopStart, false, nullptr);

    SpaceObject object (node);
    EXPECT_EQ (object.gravityReceiveMask.load(), 0x2000Au);
    EXPECT_EQ (object.gravityInvertMask.load(), 0x2u);

    // Writing the key on a live object updates both masks at once. The -1 adds bit 20 to each, and
    // the 0 must clear it from both again, leaving the other bits alone.
    node.setProperty (IDs::gravRecvAmbiDistance, -1, nullptr);
    EXPECT_EQ (object.gravityReceiveMask.load(), 0x2000Au | 0x100000u);
    EXPECT_EQ (object.gravityInvertMask.load(), 0x2u | 0x100000u);
    node.setProperty (IDs::gravRecvAmbiDistance, 0, nullptr);
    EXPECT_EQ (object.gravityReceiveMask.load(), 0x2000Au);
    EXPECT_EQ (object.gravityInvertMask.load(), 0x2u);

    node.setProperty (IDs::gravity, 0.75, nullptr);
    EXPECT_EQ (object.gravityStrength.load(), 0.75f);
}

TEST (SpaceObjectCopies, RefreshRulesAndNotifications)
{
    auto node = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    SpaceObject object (node);
    CountingListener listener;
    object.addListener (&listener);

    node.setProperty (IDs::posX, 0.25, nullptr);
    EXPECT_EQ (object.position.x.load(), 0.25f);
    EXPECT_EQ (listener.moved, 1);
    EXPECT_EQ (listener.changed, 0);

    // A key the copies do not mirror notifies but refreshes nothing.
    object.routing.panValue.store (0.9f);
    // The 0.9 stored in the copy differs from the tree and serves as a marker: a refresh would
    // overwrite it, so its survival shows that none took place.
    node.setProperty (IDs::gain, 0.125, nullptr);
    EXPECT_EQ (object.routing.panValue.load(), 0.9f);
    EXPECT_EQ (listener.changed, 1);

    // A mirrored key does refresh, and the marker gives way to the value in the tree.
    node.setProperty (IDs::spatialPan, 0.25, nullptr);
    EXPECT_EQ (object.routing.panValue.load(), 0.25f);

    // Editing a binding child refreshes at once.
    node.getChild (0).setProperty (IDs::bindAxis, 2, nullptr);
    EXPECT_EQ (object.routing.panAxis.load(), 2);

    // Descendants other than bindings (a path point, an LFO) are ignored.
    const int changedBefore = listener.changed;
    // Both adding these children and editing them must leave the counters alone.
    object.addPathPoint (0.1f, 0.2f, 0.3f, nullptr);
    object.getPathPoint (0).setProperty (IDs::posX, 0.5, nullptr);
    object.addLFO (IDs::gain, nullptr).setProperty (IDs::lfoRate, 2.0, nullptr);
    EXPECT_EQ (listener.changed, changedBefore);
    // The path point has a posX of its own; writing it must not pass for a move of the object.
    EXPECT_EQ (listener.moved, 1);

    // The listener is declared after the object and so is destroyed first; it has to be
    // unregistered before that, or the object would be left with a dangling pointer.
    object.removeListener (&listener);
}

TEST (SpaceObjectCopies, AxisBindingsReplaceAndClear)
{
    auto node = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    SpaceObject object (node);
    // Slot 0 of the bound axes belongs to gain, and -1 means that no axis drives it.
    EXPECT_EQ (object.boundAxes[0].load(), -1);

    object.setAxisBinding (IDs::gain, 0, nullptr);
    // Binding the same parameter again replaces the first binding, so one child is left, with axis
    // 1, placed after the six default ones.
    object.setAxisBinding (IDs::gain, 1, nullptr);
    int gainBindings = 0;
    for (const auto& child : node)
        if (child[IDs::bindParam].toString() == "gain")
            ++gainBindings;
    EXPECT_EQ (gainBindings, 1);
    EXPECT_EQ (node.getChild (node.getNumChildren() - 1)[IDs::bindParam].toString(), "gain");
    EXPECT_EQ (object.getAxisForParam (IDs::gain), 1);
    EXPECT_EQ (object.boundAxes[0].load(), 1);
    // The parameters come in child order: the two default bindings on axis 1 first, then the gain
    // binding added last.
    EXPECT_EQ (object.getParamsForAxis (1), (std::vector<juce::Identifier> { IDs::spatialFilter, IDs::ambiElevation, IDs::gain }));

    object.clearAxisBinding (IDs::gain, nullptr);
    EXPECT_EQ (object.boundAxes[0].load(), -1);
    EXPECT_EQ (object.getAxisForParam (IDs::gain), -1);
}

TEST (SpaceObjectHelpers, PathPointsShareOneOrder)
{
    auto node = SpaceObject::createDefault ("P", SpaceObjectType::Path);
    SpaceObject path (node);
    path.addPathPoint (0.0f, 0.0f, 0.0f, nullptr);
    path.addPathPoint (0.1f, 0.0f, 0.0f, nullptr);
    path.addPathPoint (0.2f, 0.0f, 0.0f, nullptr);
    // The argument is a place in the order, not a stored index. The points hold 0, 1 and 2;
    // removing the middle one leaves 0 and 2 without renumbering, and the next point added gets 2
    // as well, hence 0, 2, 2.
    path.removePathPoint (1, nullptr);
    path.addPathPoint (0.3f, 0.0f, 0.0f, nullptr);

    EXPECT_EQ (pathIndices (node), (std::vector<int> { 0, 2, 2 }));
    // Points sharing an index keep their child order, so every reader walks 0.2 before 0.3.
    const auto ordered = SpaceObject::getPathPointsInOrder (node);
    EXPECT_FLOAT_EQ (static_cast<float> (ordered[1][IDs::posX]), 0.2f);
    EXPECT_FLOAT_EQ (static_cast<float> (ordered[2][IDs::posX]), 0.3f);

    // Out-of-range ordinals change nothing.
    const auto before = node.toXmlString();
    // Comparing the whole tree as XML catches a change to any property or child, not just to the
    // points.
    path.removePathPoint (5, nullptr);
    path.movePathPoint (5, 1.0f, 1.0f, 1.0f, nullptr);
    EXPECT_EQ (node.toXmlString(), before);
    EXPECT_FALSE (path.getPathPoint (5).isValid());
    EXPECT_FALSE (path.getPathPoint (-1).isValid());
}

TEST (SpaceObjectHelpers, LfoAndGravityHelpers)
{
    auto node = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    SpaceObject object (node);

    auto lfo = object.addLFO (IDs::gain, nullptr);
    EXPECT_FALSE (lfo.hasProperty (IDs::lfoSlew));
    EXPECT_EQ (static_cast<double> (lfo[IDs::lfoDepth]), 0.5);
    lfo.setProperty (IDs::lfoRate, 3.0, nullptr);
    // Adding an LFO for a parameter that already has one hands back the existing node with its
    // rate of 3 untouched. Comparing two ValueTrees tests whether they refer to the same node, not
    // whether their contents match.
    EXPECT_EQ (object.addLFO (IDs::gain, nullptr), lfo);
    EXPECT_EQ (static_cast<double> (object.getLFO (IDs::gain)[IDs::lfoRate]), 3.0);
    object.removeLFO (IDs::gain, nullptr);
    EXPECT_FALSE (object.hasLFO (IDs::gain));

    // A parameter without a receive key maps to a null identifier, so callers have to expect one.
    EXPECT_TRUE (SpaceObject::gravRecvIdForParam (IDs::name).isNull());
    EXPECT_TRUE (SpaceObject::gravRecvIdForParam (IDs::spatialPan).isNull());
    EXPECT_EQ (SpaceObject::gravRecvIdForParam (IDs::drive), IDs::gravRecvDrive);
    EXPECT_EQ (SpaceObject::gravRecvIdForParam (IDs::grainPitch), IDs::gravRecvGrainPitch);

    const int before = node.getNumProperties();
    // A null key must be ignored, so the result of the lookup can be passed on unchecked without
    // adding a property.
    object.setGravityMode (SpaceObject::gravRecvIdForParam (IDs::name), 1, nullptr);
    EXPECT_EQ (node.getNumProperties(), before);

    object.setGravityMode (IDs::gravRecvGain, -1, nullptr);
    EXPECT_EQ (object.getGravityMode (IDs::gravRecvGain), -1);
    EXPECT_TRUE (object.isGravityReceptive (IDs::gravRecvGain));
    // The helper reads the value as the masks do: 0.4 is cut to 0 and does not receive, whereas -1
    // does, only inverted.
    node.setProperty (IDs::gravRecvGain, 0.4, nullptr);
    EXPECT_FALSE (object.isGravityReceptive (IDs::gravRecvGain));
}
