/*
 * Checks the modulation arithmetic against numbers worked out by hand, calling the functions
 * directly without rendering audio. Text keys become targets, tables give a parameter its range,
 * and offsets are scaled and clamped into a value. Positions along a path, steps of a traversal
 * and ambisonic gains are covered the same way. The tests share no state; EngineScene is used just
 * for its helper that builds path point nodes.
 */
#include "EngineScene.h"
#include "audio/Modulation.h"
#include "model/IDs.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace modulation;

// A key without a colon names a position or an object parameter; one colon splits a slot uuid from
// an effect parameter. A second colon, an empty parameter or a plugin index that isn't a number
// gives Kind::none. So does an object key behind a slot: "gain" resolves alone, but "ab12:gain"
// does not.
TEST (Modulation, TargetsResolveToTheirKind)
{
    struct Case
    {
        const char* text;
        Target::Kind kind;
        // -1 marks a field that doesn't apply to the kind, so an effect target carries either
        // builtIn or pluginParam, not both.
        int index, builtIn, pluginParam;
        const char* slot;
    };

    const Case cases[] {
        { "posY", Target::Kind::position, 1, -1, -1, "" },
        { "gain", Target::Kind::objectParam, Gain, -1, -1, "" },
        { "grainPitch", Target::Kind::objectParam, GrainPitch, -1, -1, "" },
        { "ambiDistance", Target::Kind::objectParam, AmbiDistance, -1, -1, "" },
        { "spatialPan", Target::Kind::none, -1, -1, -1, "" },
        { "ab12:mix", Target::Kind::effectParam, -1, 2, -1, "ab12" },
        { "ab12:drive", Target::Kind::effectParam, -1, 7, -1, "ab12" },
        { "ab12:pluginParam_3", Target::Kind::effectParam, -1, -1, 3, "ab12" },
        { "ab12:pluginParam_30", Target::Kind::effectParam, -1, -1, 30, "ab12" },
        { "a:b:mix", Target::Kind::none, -1, -1, -1, "" },
        { "ab12:", Target::Kind::none, -1, -1, -1, "ab12" },
        { "ab12:pluginParam_", Target::Kind::none, -1, -1, -1, "ab12" },
        { "ab12:pluginParam_x1", Target::Kind::none, -1, -1, -1, "ab12" },
        { "ab12:gain", Target::Kind::none, -1, -1, -1, "ab12" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto t = Target::parse (c.text);
        EXPECT_EQ (t.kind, c.kind);
        // For a rejected key the kind alone is compared; the other columns of those rows are not
        // asserted.
        if (c.kind != Target::Kind::none)
        {
            EXPECT_EQ (t.index, c.index);
            EXPECT_EQ (t.builtIn, c.builtIn);
            EXPECT_EQ (t.pluginParam, c.pluginParam);
        }
        if (c.kind == Target::Kind::effectParam)
        {
            EXPECT_EQ (t.slotUuid, juce::String (c.slot));
        }
    }
}

TEST (Modulation, EffectParameterTables)
{
    EXPECT_EQ (fxParamForIndex (0), IDs::delayTime);
    EXPECT_EQ (fxParamForIndex (7), IDs::drive);
    // Index 7 is the last entry, so 8 is one past the end and yields a null Identifier, as a
    // negative index does below.
    EXPECT_TRUE (fxParamForIndex (8).isNull());
    EXPECT_EQ (fxGravRecvForIndex (3), IDs::gravRecvRoomSize);
    EXPECT_TRUE (fxGravRecvForIndex (-1).isNull());

    // An effect exposing plugin parameter 3 with its own range of 20 to 20000, which the range
    // lookups below read through the number in the key.
    juce::ValueTree effect (IDs::effect);
    juce::ValueTree exposed (IDs::exposedParams);
    juce::ValueTree param (IDs::exposedParam);
    param.setProperty (IDs::paramIndex, 3, nullptr).setProperty (IDs::paramMin, 20.0, nullptr).setProperty (IDs::paramMax, 20000.0, nullptr);
    exposed.appendChild (param, nullptr);
    effect.appendChild (exposed, nullptr);

    EXPECT_EQ (getFXParamRange (IDs::delayTime, {}), juce::Range<float> (1.0f, 2000.0f));
    EXPECT_EQ (getFXParamRange (IDs::feedback, {}), juce::Range<float> (0.0f, 0.95f));
    EXPECT_EQ (getFXParamRange (IDs::chorusRate, {}), juce::Range<float> (0.1f, 20.0f));
    EXPECT_EQ (getFXParamRange (IDs::mix, {}), juce::Range<float> (0.0f, 1.0f));
    EXPECT_EQ (getFXParamRange ("pluginParam_3", effect), juce::Range<float> (20.0f, 20000.0f));
    // Without a matching exposed parameter the range falls back to 0..1: here the tree is empty,
    // next index 4 isn't exposed, and last "gain" is no effect parameter.
    EXPECT_EQ (getFXParamRange ("pluginParam_3", {}), juce::Range<float> (0.0f, 1.0f));
    EXPECT_EQ (getFXParamRange ("pluginParam_4", effect), juce::Range<float> (0.0f, 1.0f));
    EXPECT_EQ (getFXParamRange ("gain", effect), juce::Range<float> (0.0f, 1.0f));
}

// The expected values follow weight * exp (-6 d^2): at distance 0.5 the exponent is -6 * 0.25 =
// -1.5, and at sqrt (0.1) it is -0.6.
TEST (Modulation, GravityWeightFallsWithTheSquaredDistance)
{
    EXPECT_FLOAT_EQ (gravityWeight (0.5f, 0.0f), 0.5f);
    EXPECT_NEAR (gravityWeight (1.0f, 0.5f), std::exp (-1.5f), 1e-7f);
    EXPECT_NEAR (gravityWeight (2.0f, std::sqrt (0.1f)), 2.0f * std::exp (-0.6f), 1e-6f);
    // Only an upper bound is asserted just past distance 1, so a curve that carries on (about exp
    // (-6.12)) and one cut to 0 both pass.
    EXPECT_LT (gravityWeight (1.0f, 1.01f), std::exp (-6.0f));
}

// An axis position of 0..1 spans the parameter's range linearly: a gain of 0..2 turns 0.75 into
// 1.5. An offset is instead scaled per parameter, added to the base and then limited.
TEST (Modulation, AxisMapsAndOffsetsFollowTheirTables)
{
    struct Case
    {
        int param;
        float v;
        double expected;
    };

    // clang-format off
    const Case axis[] {
        { PlaybackRate, 0.0f, -2.0 }, { PlaybackRate, 1.0f, 2.0 },   { LoopStart, 0.25f, 0.25 },
        { SeqTempo, 0.0f, 20.0 },     { SeqTempo, 1.0f, 999.0 },     { SampleEnd, 0.5f, 0.5 },
        { SeqAttack, 0.0f, 0.001 },   { SeqDecay, 1.0f, 2.0 },       { GrainDensity, 0.0f, 1.0 },
        { GrainDensity, 1.0f, 32.0 }, { GrainSpeed, 1.0f, 100.0 },   { GrainSize, 0.0f, 1.0 },
        { GrainSize, 1.0f, 500.0 },   { GrainPitch, 0.0f, 0.25 },    { GrainPitch, 1.0f, 4.0 },
        { Gain, 0.75f, 1.5 },         { AmbiElevation, 0.5f, 0.5 },
    };
    // clang-format on

    for (const auto& c : axis)
        EXPECT_NEAR (axisMappedValue (c.param, c.v), c.expected, 1e-6) << "param " << c.param << " v " << c.v;

    // The rows fit a scale of 200 for the tempo: 120 + 0.25 * 200 = 170, while 120 - 0.6 * 200 = 0
    // is held at 20. A modulated playback rate may reach 4.0, beyond the 2.0 at the top of its
    // axis map.
    struct OffsetCase
    {
        int param;
        double base;
        float offset;
        double expected;
    };

    // clang-format off
    const OffsetCase offsets[] {
        { SeqTempo, 120.0, -0.6f, 20.0 },     { SeqTempo, 120.0, 0.25f, 170.0 },  { LoopEnd, 1.0, 0.5f, 1.0 },
        { SeqAttack, 0.01, 0.5f, 1.01 },      { GrainDensity, 8.0, 0.1f, 11.0 },  { GrainDensity, 8.0, -0.5f, 1.0 },
        { GrainSpeed, 10.0, 0.5f, 35.0 },     { GrainSize, 50.0, -1.0f, 1.0 },    { GrainPitch, 1.0, 0.25f, 1.5 },
        { Gain, 1.5, 0.8f, 2.0 },             { PlaybackRate, 1.0, 3.0f, 4.0 },
    };
    // clang-format on

    for (const auto& c : offsets)
        EXPECT_NEAR (modulatedValue (c.param, c.base, c.offset), c.expected, 1e-5) << "param " << c.param;

    EXPECT_TRUE (isSourceParamOf (SpaceObjectType::WaveLooper, LoopEnd));
    EXPECT_FALSE (isSourceParamOf (SpaceObjectType::WaveLooper, SeqTempo));
    EXPECT_TRUE (isSourceParamOf (SpaceObjectType::GrainCloud, GrainPitch));
    EXPECT_FALSE (isSourceParamOf (SpaceObjectType::StepSequencer, Gain));
}

// An offset of 1 moves a value by half its range. Here (10010 - 20) / 19980 = 0.5 is stored, and
// an offset of 0.5 adds 0.25; an offset of 4 would give 2.5 and is held at 1.
TEST (Modulation, PluginValuesAreNormalisedInTheirRange)
{
    ExposedParamMirror p { 3, 10010.0f, 20.0f, 20000.0f, 0 };
    EXPECT_NEAR (storedPluginValue (p), 0.5f, 1e-6f);
    EXPECT_NEAR (modulatedPluginValue (p, 0.5f), 0.75f, 1e-6f);
    EXPECT_FLOAT_EQ (modulatedPluginValue (p, 4.0f), 1.0f);

    // A range of zero width can't be normalised by division, so both functions must return 0
    // rather than NaN or infinity.
    p.paramMax = p.paramMin;
    EXPECT_EQ (storedPluginValue (p), 0.0f);
    EXPECT_EQ (modulatedPluginValue (p, 0.5f), 0.0f);

    // Built-in effects use the same half range but stay in their own units: 0.1 * 1999 / 2 =
    // 99.95.
    EXPECT_FLOAT_EQ (modulatedEffectValue (300.0f, { 1.0f, 2000.0f }, 0.1f), 300.0f + 99.95f);
    EXPECT_FLOAT_EQ (modulatedEffectValue (0.9f, { 0.0f, 0.95f }, 1.0f), 0.95f);
}

TEST (Modulation, PathsAreFollowedInIndexOrderEvenlyOverSegments)
{
    // The first number of a point is its index. They are appended as 2, 0, 1, so the expected
    // route (0,0,0), (1,0,0), (1,1,0) appears only if the points are sorted by index.
    juce::ValueTree path (IDs::spaceObject);
    for (const auto& p : { std::array { 2.0f, 1.0f, 1.0f, 0.0f }, std::array { 0.0f, 0.0f, 0.0f, 0.0f },
                           std::array { 1.0f, 1.0f, 0.0f, 0.0f } })
        path.appendChild (enginetest::EngineScene::makePathPoint (p), nullptr);

    const auto mirror = ObjectMirror::read (path);
    float x = -1, y = -1, z = -1;

    // With two segments each takes half of the progress, so 0.25 is the middle of the first and
    // 0.75 the middle of the second. Progress beyond 1 stays on the last point.
    ASSERT_TRUE (evaluatePath (mirror.pathPoints, 0.25f, x, y, z));
    EXPECT_FLOAT_EQ (x, 0.5f);
    EXPECT_FLOAT_EQ (y, 0.0f);
    ASSERT_TRUE (evaluatePath (mirror.pathPoints, 0.75f, x, y, z));
    EXPECT_FLOAT_EQ (x, 1.0f);
    EXPECT_FLOAT_EQ (y, 0.5f);
    ASSERT_TRUE (evaluatePath (mirror.pathPoints, 2.0f, x, y, z));
    EXPECT_FLOAT_EQ (y, 1.0f);

    std::vector<PathPointMirror> one { { 0, 0.2f, 0.2f, 0.2f } };
    x = y = z = -1;
    // A single point has no segment to follow: the call reports false and leaves the caller's
    // coordinates untouched.
    EXPECT_FALSE (evaluatePath (one, 0.5f, x, y, z));
    EXPECT_EQ (x, -1.0f);
}

// Position, direction and the active flag are updated in place. Mode 2 reflects at an end: 0.98 +
// 0.05 = 1.03 becomes 0.97 with the direction reversed, and it stays active even without looping.
TEST (Modulation, TraversalBouncesLoopsAndEnds)
{
    Traversal pingPong { 0.98, 1, true };
    advanceTraversal (pingPong, 0.05, 2, false);
    EXPECT_NEAR (pingPong.position, 0.97, 1e-12);
    EXPECT_EQ (pingPong.direction, -1);
    EXPECT_TRUE (pingPong.active);

    // Without looping, a run in mode 1 that passes 0 stops exactly there and becomes inactive.
    Traversal backwards { 0.02, -1, true };
    advanceTraversal (backwards, 0.05, 1, false);
    EXPECT_EQ (backwards.position, 0.0);
    EXPECT_FALSE (backwards.active);

    // Looping wraps and keeps the overshoot, so 1.03 continues at 0.03 and, backwards, -0.03 at
    // 0.97.
    Traversal loop { 0.98, 1, true };
    advanceTraversal (loop, 0.05, 0, true);
    EXPECT_NEAR (loop.position, 0.03, 1e-12);
    EXPECT_TRUE (loop.active);

    Traversal loopBack { 0.02, -1, true };
    advanceTraversal (loopBack, 0.05, 1, true);
    EXPECT_NEAR (loopBack.position, 0.97, 1e-12);

    // A step of 5 from 0.5 reaches 5.5, where a single reflection would give -3.5; whatever the
    // landing point, it must lie within 0..1.
    Traversal tooFast { 0.5, 1, true };
    advanceTraversal (tooFast, 5.0, 2, false);
    EXPECT_GE (tooFast.position, 0.0);
    EXPECT_LE (tooFast.position, 1.0);
}

// With the first two arguments centred, the signal sits in g[0] and g[3]. Moving the first to 0
// turns it a quarter circle, from g[3] into g[1].
TEST (Modulation, AmbisonicGainsPlaceTheObject)
{
    auto g = ambisonicGains (0.5f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ (g[0], 1.0f);
    EXPECT_NEAR (g[1], 0.0f, 1e-7f);
    EXPECT_NEAR (g[2], 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ (g[3], 1.0f);

    // Full distance lowers the gain to a sixth but doesn't silence the object.
    g = ambisonicGains (0.5f, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ (g[0], 1.0f / 6.0f);

    g = ambisonicGains (0.0f, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ (g[1], 1.0f);
    EXPECT_NEAR (g[3], 0.0f, 1e-7f);
}
