/*
 * Checks how an object's ValueTree is read into the plain ObjectMirror struct that rendering works
 * from. One test builds a node with bindings and an effect chain, reads it once and compares the
 * fields; the other reads an empty node to pin the defaults. The nodes must be complete before the
 * read, since the result is compared as a snapshot.
 */
#include "audio/ObjectMirror.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"

#include <gtest/gtest.h>

TEST (ObjectMirror, ReadsTheValuesTheRenderNeeds)
{
    auto node = SpaceObject::createDefault ("Loop", SpaceObjectType::WaveLooper);
    node.setProperty (IDs::gain, 0.75, nullptr);
    node.setProperty (IDs::soloed, true, nullptr);
    // Removing a key that createDefault sets shows that absence is recorded in the present flag.
    node.removeProperty (IDs::grainPitch, nullptr);
    node.setProperty (IDs::linkedPathUUID, "path", nullptr);
    node.setProperty (IDs::pathDirection, 2, nullptr);

    juce::ValueTree bound (IDs::axisBinding);
    // The colon makes this an effect binding, which is what earns it a place in fxAxisBindings.
    bound.setProperty (IDs::bindParam, "slot1:mix", nullptr).setProperty (IDs::bindAxis, 1, nullptr);
    node.appendChild (bound, nullptr);

    juce::ValueTree fx (IDs::fxChain);
    juce::ValueTree delay (IDs::effect);
    // Covers three forms of a gravity mode: a missing key (delay time) reads as 0, a stored true
    // as 1, and -1 stays -1.
    delay.setProperty (IDs::fxSlotUuid, "slot1", nullptr)
        .setProperty (IDs::effectType, 0, nullptr)
        .setProperty (IDs::delayTime, 250.0, nullptr)
        .setProperty (IDs::gravRecvFeedback, true, nullptr)
        .setProperty (IDs::gravRecvMix, -1, nullptr);
    juce::ValueTree plugin (IDs::effect);
    plugin.setProperty (IDs::fxSlotUuid, "slot2", nullptr).setProperty (IDs::effectType, 100, nullptr);
    juce::ValueTree exposed (IDs::exposedParams);
    juce::ValueTree param (IDs::exposedParam);
    param.setProperty (IDs::paramIndex, 5, nullptr)
        .setProperty (IDs::paramValue, 0.25, nullptr)
        .setProperty (IDs::paramMin, 0.0, nullptr)
        .setProperty (IDs::paramMax, 2.0, nullptr)
        .setProperty (IDs::gravRecvMode, -1, nullptr);
    exposed.appendChild (param, nullptr);
    plugin.appendChild (exposed, nullptr);
    fx.appendChild (delay, nullptr);
    // A child that isn't an effect must be skipped without taking a slot, so "slot2" is found at 1
    // although it is the third child.
    fx.appendChild (juce::ValueTree ("somethingElse"), nullptr);
    fx.appendChild (plugin, nullptr);
    node.appendChild (fx, nullptr);

    const auto m = ObjectMirror::read (node);

    EXPECT_FLOAT_EQ (m.gain, 0.75f);
    EXPECT_FALSE (m.muted);
    EXPECT_TRUE (m.soloed);
    EXPECT_TRUE (m.sourceBaseValues[0].present);
    EXPECT_EQ (m.sourceBaseValues[0].value, 1.0);  // playbackRate
    EXPECT_FALSE (m.sourceBaseValues[13].present); // grainPitch removed
    EXPECT_EQ (m.linkedPathUUID, "path");
    EXPECT_EQ (m.pathDirection, 2);
    EXPECT_FLOAT_EQ (m.pathSpeed, 1.0f);

    // The six spatial bindings of a new object name plain keys: only the effect one counts.
    ASSERT_EQ (m.fxAxisBindings.size(), 1u);
    EXPECT_EQ (m.fxAxisBindings[0].bindParam, "slot1:mix");
    EXPECT_EQ (m.fxAxisBindings[0].bindAxis, 1);

    ASSERT_EQ (m.effectSlots.size(), 2u);
    const auto& d = m.effectSlots[0];
    EXPECT_EQ (d.fxSlotUuid, "slot1");
    EXPECT_TRUE (d.present[0]);
    EXPECT_FLOAT_EQ (d.values[0], 250.0f);
    // Feedback was never set on this effect: baseValue gives 0, and the present flag is what tells
    // that apart from a stored 0.
    EXPECT_FALSE (d.present[1]);
    EXPECT_EQ (d.baseValue (1), 0.0f);
    EXPECT_EQ (d.gravityModes[0], 0);
    EXPECT_EQ (d.gravityModes[1], 1);
    EXPECT_EQ (d.gravityModes[2], -1);

    const auto& p = m.effectSlots[1];
    EXPECT_EQ (p.effectType, 100);
    ASSERT_EQ (p.exposedParams.size(), 1u);
    EXPECT_EQ (p.exposedParams[0].paramIndex, 5);
    EXPECT_FLOAT_EQ (p.exposedParams[0].paramMax, 2.0f);
    EXPECT_EQ (p.exposedParams[0].gravRecvMode, -1);
    // The result is a position in exposedParams, not the plugin's own index: parameter 5 is the
    // first entry, hence 0, and -1 means not found.
    EXPECT_EQ (p.findExposed (5), 0);
    EXPECT_EQ (p.findExposed (4), -1);
    EXPECT_EQ (m.findSlot ("slot2"), 1);
    EXPECT_EQ (m.findSlot ("nope"), -1);
}

// A bare node must still give usable values. Defaults are not uniformly zero: a missing gain reads
// as 0, but a missing path speed as 1.
TEST (ObjectMirror, AbsentKeysReadAsDefaults)
{
    const auto m = ObjectMirror::read (juce::ValueTree (IDs::spaceObject));
    EXPECT_EQ (m.gain, 0.0f);
    EXPECT_EQ (m.pathSpeed, 1.0f);
    EXPECT_FALSE (m.pathLooping);
    EXPECT_TRUE (m.linkedPathUUID.isEmpty());
    for (const auto& v : m.sourceBaseValues)
        EXPECT_FALSE (v.present);
    EXPECT_TRUE (m.effectSlots.empty());
    EXPECT_TRUE (m.pathPoints.empty());
}
