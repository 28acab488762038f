#pragma once

#include "audio/ObjectMirror.h"
#include "model/ParameterRegistry.h"
#include "model/SpaceObjectType.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <vector>

/** The arithmetic of modulation: how LFOs, gravity, axis bindings and path following move
    object and effect parameters. Pure functions, so the render and the tests share them; the
    engine applies them once per block. */
namespace modulation
{
/** The object parameters that LFOs, gravity and axis bindings move, by engine slot (see
    ParameterRegistry). */
using ObjectParam = objectparams::ObjectParam;
using enum objectparams::ObjectParam;

constexpr int numEffectGravitySlots = 8;   // only the first eight effects of a chain receive gravity
constexpr int numEffectGravityParams = 32; // 8 built-in keys, then exposed plug-in parameters 0..23
constexpr int numBuiltInEffectParams = EffectSlotMirror::numBuiltInParams;
constexpr int maxGravityPluginParam = numEffectGravityParams - numBuiltInEffectParams - 1;

/** The ObjectParam slot of an object parameter key, -1 for any other key. */
int objectParamIndex (const juce::String& key);
/** 0, 1, 2 for `posX`, `posY`, `posZ`, -1 for any other key. */
int positionAxisIndex (const juce::String& key);

/** The built-in effect parameter keys in gravity order (`delayTime` .. `drive`); the empty
    identifier for an index outside 0..7. */
const juce::Identifier& fxParamForIndex (int index);
/** Their gravity-receive keys on the "effect" node; empty outside 0..7. */
const juce::Identifier& fxGravRecvForIndex (int index);
/** 0..7 for a built-in effect parameter key, -1 otherwise. */
int builtInEffectParamIndex (const juce::String& key);
/** i for the key "pluginParam_" + decimal i, -1 for anything else. */
int pluginParamIndex (const juce::String& key);

/** (min, max) of an effect parameter: the built-in ranges, a plug-in parameter's exposed range
    when the effect node is given and has it, else (0, 1). */
juce::Range<float> getFXParamRange (const juce::Identifier& key, const juce::ValueTree& effectNode);
/** The same for the render, which never reads the tree: plug-in keys give (0, 1). */
juce::Range<float> builtInFXParamRange (int builtInIndex);
/** What an axis coordinate 0..1 sweeps of a built-in effect parameter (its axis range in
    ParameterRegistry); (0, 1) outside 0..7. */
juce::Range<float> builtInFXAxisRange (int builtInIndex);

/** A modulation target ("lfoTarget" or "bindParam" text) resolved once, on the message thread,
    so that the render never parses or builds a string. */
struct Target
{
    enum class Kind
    {
        none,        // moves nothing
        position,    // index = axis 0..2
        objectParam, // index = ObjectParam
        effectParam  // slotUuid plus builtIn (0..7) or pluginParam (>= 0)
    };

    Kind kind = Kind::none;
    int index = -1;
    juce::String slotUuid;
    int builtIn = -1;
    int pluginParam = -1;

    static Target parse (const juce::String& text);
};

/** Gravity weight of an attractor of the given strength at a distance. */
float gravityWeight (float strength, float distance) noexcept;

/** Whether an object parameter belongs to sources of this kind (gain and the ambisonic
    parameters belong to none: the engine applies them itself). */
bool isSourceParamOf (SpaceObjectType type, int param) noexcept;

/** The value an axis coordinate v (0..1) gives a bound object parameter. */
double axisMappedValue (int param, float v) noexcept;

/** A source parameter's value for one block: its base plus a non-zero modulation offset,
    scaled and clamped per parameter. */
double modulatedValue (int param, double base, float offset) noexcept;

/** Base of a source parameter whose key the node lacks: the value the source holds when
    nothing was applied to it. */
double defaultSourceBase (int param) noexcept;

/** A built-in effect parameter moved by l (an LFO value, plus gravity): half the range per
    unit, within the range. */
float modulatedEffectValue (float base, juce::Range<float> range, float l) noexcept;
/** A plug-in parameter moved the same way in its own units, then normalised (0 for an empty
    range). */
float modulatedPluginValue (const ExposedParamMirror& param, float l) noexcept;
/** The stored value of an exposed plug-in parameter, normalised (0 for an empty range). */
float storedPluginValue (const ExposedParamMirror& param) noexcept;

/** The point at t (0..1) along path points sorted by index, time spread evenly over the
    segments. False, leaving x, y, z alone, with fewer than two points. */
bool evaluatePath (const std::vector<PathPointMirror>& points, float t, float& x, float& y, float& z) noexcept;

/** A path follower's place on its path. */
struct Traversal
{
    double position = 0.0;
    int direction = 1;
    bool active = false;
};

/** Moves a running traversal by `delta` (a share of one pass, in its direction) and applies
    the bounce (pathDirection 2), loop or end rules. */
void advanceTraversal (Traversal& traversal, double delta, int pathDirection, bool looping) noexcept;

/** A traversal as it starts: at the last point going back for pathDirection 1, else at the
    first going on. */
Traversal startedTraversal (int pathDirection) noexcept;

/** Moves a running traversal on by `distance` passes to where blocks adding up to it would have
    left it, however many passes that is. */
void catchUpTraversal (Traversal& traversal, double distance, int pathDirection, bool looping) noexcept;

/** First-order encoder gains W, Y, Z, X for azimuth, elevation and distance (each 0..1). */
std::array<float, 4> ambisonicGains (float azimuth, float elevation, float distance) noexcept;
} // namespace modulation
