#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/SpaceObjectType.h"

/** The object parameters that LFOs, gravity and axis bindings move. The value of each is its
    engine slot: the index of its LFO, gravity offset, bound axis and pending value in the
    engine, and its place after the three position axes in the gravity masks. Code that names
    them often brings the names in with `using enum objectparams::ObjectParam`. */
namespace objectparams
{
enum ObjectParam : int
{
    Gain,
    PlaybackRate,
    LoopStart,
    LoopEnd,
    SeqTempo,
    SampleStart,
    SampleEnd,
    SeqAttack,
    SeqDecay,
    GrainPosition,
    GrainSpread,
    GrainDensity,
    GrainSpeed,
    GrainSize,
    GrainPitch,
    AmbiAzimuth,
    AmbiElevation,
    AmbiDistance,
    NumObjectParams
};

/** The parameters of the sources come in one run, PlaybackRate .. GrainPitch: the engine keeps
    their stored values in an array of that length. ParameterRegistry checks when it compiles
    that its source entries are exactly the slots of the run. */
constexpr int firstSourceParam = PlaybackRate;
constexpr int lastSourceParam = GrainPitch;
constexpr int numSourceParams = lastSourceParam - firstSourceParam + 1;

constexpr bool isSourceParam (int slot) noexcept { return slot >= firstSourceParam && slot <= lastSourceParam; }
} // namespace objectparams

using objectparams::ObjectParam;

/** The settings of a source that the engine hands over as they are, without modulation. */
enum class SourceSetting : int
{
    looping,
    numSteps,
    stepPattern,
    seqLoopMode,
    stepPitches,
    seqOctaveTranspose,
    grainEnvelope
};

/** What the engine does with an edit of a parameter of an object node. */
enum class EngineUse : int
{
    none,     // nothing, or read elsewhere (the spatial mapping's atomics)
    position, // the object's place; slot = axis 0..2
    mirror,   // copied into the render's values of the object
    source,   // a source parameter the render modulates (also copied); slot = ObjectParam
    setting,  // handed to the source as it is; slot = SourceSetting
    file,     // the source's audio file
    effect    // a built-in effect parameter; slot = its index 0..7
};

/** How a value is stored in the document. */
enum class StoredType : int
{
    asFloat, // a double rounded to a 32-bit float
    asDouble,
    asInt, // truncated
    asBool,
    asString
};

struct ParameterRange
{
    double min = 0.0, max = 0.0;

    constexpr bool isEmpty() const noexcept { return ! (max > min); }
    constexpr double length() const noexcept { return max - min; }
};

/** Everything the system knows about one parameter: its key, how the inspector shows it, how it
    is stored, its ranges, how it can be modulated and where the engine keeps it. One entry per
    key, all of them in ParameterRegistry. */
struct ParameterInfo
{
    const juce::Identifier* key = nullptr;
    const char* label = ""; // the control's caption, without its colon
    StoredType type = StoredType::asDouble;
    /** What a node without the key reads as (numbers and flags). For a built-in effect parameter
        it is the base modulation moves the value from and puts it back to; the effect itself
        starts from, and the effects tab shows, the value a new slot is given
        (ParameterRegistry::EffectParameter::initial), which depends on the effect. */
    double absent = 0.0;
    ParameterRange control {};                    // what the control allows, and what values read from files are held to; empty: unbounded
    double step = 0.0;                            // the control's step
    const char* unit = "";                        // shown after the value
    ParameterRange midi { 0.0, 1.0 };             // what controller values 0..127 map onto
    ParameterRange axis {};                       // what an axis coordinate 0..1 maps onto; empty: cannot follow an axis
    double depth = 1.0;                           // LFO and gravity offset per unit
    bool depthBounded = true;                     // a modulated value stays within the control range
    bool hasMenu = false;                         // the control opens the modulation menu
    bool showsHalos = false;                      // the control shows LFO and gravity halos
    const juce::Identifier* gravityKey = nullptr; // the key of its gravity mode; null: receives none
    const juce::Identifier* pairedWith = nullptr; // the other end of a start/end pair, kept apart
    bool isStartOfPair = false;
    EngineUse engine = EngineUse::none;
    int slot = -1;                                            // see EngineUse
    SpaceObjectType sourceKind = SpaceObjectType::WaveLooper; // whose source an EngineUse::source entry moves

    const juce::Identifier& getKey() const noexcept { return *key; }
    constexpr bool isBounded() const noexcept { return ! control.isEmpty(); }
    constexpr bool canFollowAxis() const noexcept { return ! axis.isEmpty(); }
    constexpr bool receivesGravity() const noexcept { return gravityKey != nullptr; }

    /** The ObjectParam slot of a parameter that modulation moves; -1 for the others. */
    constexpr int objectParam() const noexcept
    {
        const bool moved = engine == EngineUse::source || engine == EngineUse::mirror || engine == EngineUse::none;
        return moved ? slot : -1;
    }

    /** The value within the control range (NaN gives the minimum); unbounded: as it is. */
    double clamp (double value) const noexcept;

    /** The document form of a number for this parameter. */
    juce::var toStored (double value) const;

    /** The node's value, or the absent value when the node lacks the key. */
    juce::var read (const juce::ValueTree& node) const;

    /** Stores a number in its document form. */
    void write (juce::ValueTree& node, double value, juce::UndoManager*) const;

    /** Stores a value as it is (flags, text, ids). */
    void writeValue (juce::ValueTree& node, const juce::var& value, juce::UndoManager*) const;

    /** The value an axis coordinate v (0..1) gives: mapped onto the axis range, truncated for
        an int, within the control range. */
    double axisMappedValue (double v) const noexcept;

    /** A base moved by a modulation offset: depth per unit (whole steps for an int), within the
        control range unless the parameter's modulation is unbounded. */
    double modulatedValue (double base, double offset) const noexcept;

    /** A controller value 0..127 mapped onto the MIDI range. */
    float midiMappedValue (int controllerValue) const noexcept;
};
