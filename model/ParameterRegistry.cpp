/*
 * Builds the table of parameters at compile time and answers lookups in it at run time. Each row
 * is an Entry chained from builder calls; `infos` keeps the plain ParameterInfo of each row in the
 * same order, and index arrays computed from the rows turn a slot number into a row. Static
 * assertions stop the build when a slot is empty or taken twice, so the lookups by slot need no
 * check for a missing row. The registry hands out views of this constant data, which is not
 * changed after the build. The ParameterInfo methods convert numbers by the facts of their row.
 */
#include "model/ParameterRegistry.h"

#include "model/IDs.h"

#include <array>
#include <cmath>

//==============================================================================================
double ParameterInfo::clamp (double value) const noexcept
{
    // Without a control range even NaN passes through unchanged.
    if (! isBounded())
        return value;
    // NaN needs its own test: it compares false with both limits, so jlimit would hand it back.
    return std::isnan (value) ? control.min : juce::jlimit (control.min, control.max, value);
}

// Converts the form only and does not clamp. 0.1 stored as a float reads back as about
// 0.100000001, an int is truncated towards zero (3.9 gives 3, -0.5 gives 0), and any number but
// zero is a true flag. A number given to a text parameter stays a double.
juce::var ParameterInfo::toStored (double value) const
{
    switch (type)
    {
        case StoredType::asFloat: return static_cast<double> (static_cast<float> (value));
        case StoredType::asInt: return static_cast<int> (value);
        case StoredType::asBool: return value != 0.0;
        case StoredType::asDouble:
        case StoredType::asString: break;
    }
    return value;
}

// The fallback is built in the parameter's own type, so a node without the key gives the same kind
// of var as one that holds it. A value the node does hold is returned as stored, neither converted
// nor clamped. Text falls back to the empty string, whatever `absent` says.
juce::var ParameterInfo::read (const juce::ValueTree& node) const
{
    switch (type)
    {
        case StoredType::asBool: return node.getProperty (*key, absent != 0.0);
        case StoredType::asInt: return node.getProperty (*key, static_cast<int> (absent));
        case StoredType::asString: return node.getProperty (*key, juce::String());
        case StoredType::asFloat:
        case StoredType::asDouble: break;
    }
    return node.getProperty (*key, absent);
}

// Goes through writeValue, so both ways of storing share its test for the null key.
void ParameterInfo::write (juce::ValueTree& node, double value, juce::UndoManager* um) const
{
    writeValue (node, toStored (value), um);
}

void ParameterInfo::writeValue (juce::ValueTree& node, const juce::var& value, juce::UndoManager* um) const
{
    if (! key->isNull()) // the entry `get` gives for an unknown key writes nothing
        node.setProperty (*key, value, um);
}

// Grain density has the axis range 1..32, so v = 0.5 gives 16.5 and, truncated, 16. The clamp uses
// the control range, which may be wider or narrower than the axis range. With an empty axis range
// every finite v maps to the same number, so canFollowAxis() has to be asked first.
double ParameterInfo::axisMappedValue (double v) const noexcept
{
    auto mapped = axis.length() * v + axis.min;
    if (type == StoredType::asInt)
        mapped = static_cast<double> (static_cast<int> (mapped));
    return clamp (mapped);
}

double ParameterInfo::modulatedValue (double base, double offset) const noexcept
{
    // The offset is truncated before it is added, so an int parameter moves in whole steps around
    // its base. Grain density has depth 32: an offset of 0.1 gives 3.2, which becomes 3, and a
    // base of 8 moves to 11; an offset of 0.02 gives 0.64 and moves nothing.
    auto moved = depth * offset;
    if (type == StoredType::asInt)
        moved = static_cast<double> (static_cast<int> (moved));
    // Playback rate is the unbounded case: a base of 1.5 and an offset of 1 give 2.5, past the 2.0
    // its control allows.
    return depthBounded ? clamp (base + moved) : base + moved;
}

float ParameterInfo::midiMappedValue (int controllerValue) const noexcept
{
    const float v = static_cast<float> (juce::jlimit (0, 127, controllerValue)) / 127.0f;
    return static_cast<float> (midi.min) + static_cast<float> (midi.length()) * v;
}

//==============================================================================================
namespace
{
using enum objectparams::ObjectParam;
using T = StoredType;
using E = EngineUse;
using Kind = SpaceObjectType;

/** One entry, built a fact at a time. */
struct Entry
{
    // The entry under construction; what no builder call sets keeps the defaults of ParameterInfo.
    ParameterInfo p;

    // Stores the address of key, not a copy, so key must be an object with static storage. The
    // address is a compile-time constant even though the identifier's text is not, which is what
    // lets the table be constexpr.
    constexpr Entry (const juce::Identifier& key, const char* label, StoredType type, double absent)
    {
        p.key = &key;
        p.label = label;
        p.type = type;
        p.absent = absent;
    }

    // Like the other builder calls, this changes a copy and returns it, so calls chain in one
    // constant expression. A later call overwrites what an earlier one set for the same fields.
    constexpr Entry range (double min, double max, double step, const char* unit = "") const
    {
        auto e = *this;
        e.p.control = { min, max };
        e.p.step = step;
        e.p.unit = unit;
        return e;
    }

    constexpr Entry midi (double min, double max) const
    {
        auto e = *this;
        e.p.midi = { min, max };
        return e;
    }

    constexpr Entry axis (double min, double max) const
    {
        auto e = *this;
        e.p.axis = { min, max };
        return e;
    }

    // perUnit is how far the value moves for an offset of 1, in the parameter's own unit: 200 for
    // the tempo means 200 BPM.
    constexpr Entry depth (double perUnit, bool bounded = true) const
    {
        auto e = *this;
        e.p.depth = perUnit;
        e.p.depthBounded = bounded;
        return e;
    }

    // Turns the modulation menu on in either case; halos only chooses whether the control also
    // shows the LFO and gravity halos. An entry without this call has neither.
    constexpr Entry menu (bool halos) const
    {
        auto e = *this;
        e.p.hasMenu = true;
        e.p.showsHalos = halos;
        return e;
    }

    // Names the key of the gravity mode, and by that makes receivesGravity() true.
    constexpr Entry gravity (const juce::Identifier& key) const
    {
        auto e = *this;
        e.p.gravityKey = &key;
        return e;
    }

    // Sets one side only: the entry of the other key needs its own call with isStart reversed, as
    // loopStart and loopEnd have.
    constexpr Entry pair (const juce::Identifier& other, bool isStart) const
    {
        auto e = *this;
        e.p.pairedWith = &other;
        e.p.isStartOfPair = isStart;
        return e;
    }

    // What slot counts depends on use, so the same number can occur under several uses: 0 is an
    // axis, an effect parameter, a source setting and Gain. With the default of -1 the entry is in
    // none of the slot indexes.
    constexpr Entry engine (EngineUse use, int slot = -1) const
    {
        auto e = *this;
        e.p.engine = use;
        e.p.slot = slot;
        return e;
    }

    // kind matters only for this engine use, so it is set together with the slot and keeps its
    // default elsewhere.
    constexpr Entry source (ObjectParam slot, SpaceObjectType kind) const
    {
        auto e = engine (EngineUse::source, slot);
        e.p.sourceKind = kind;
        return e;
    }

    constexpr Entry setting (SourceSetting setting) const { return engine (EngineUse::setting, static_cast<int> (setting)); }

    /** A built-in effect parameter (index 0..7): its slider steps by 0.001, an axis sweeps its
        whole range (min + v x (max - min)), and an LFO or gravity moves it by half its range per
        unit, within the range. */
    constexpr Entry effect (int index, double min, double max, const char* unit = "") const
    {
        // Delay time, 1..2000 ms, gets a depth of 999.5, so an offset of 0.5 moves it by 499.75
        // ms. The MIDI range keeps its default of 0..1, and gravity is added by the row itself, as
        // its key differs for each parameter.
        return range (min, max, 0.001, unit).axis (min, max).depth (0.5 * (max - min)).menu (true).engine (EngineUse::effect, index);
    }
};

// clang-format off
constexpr Entry table[] {
    // The room's axes, of objects and of path points.
    Entry (IDs::posX, "X", T::asFloat, 0.0).range (0.0, 1.0, 0.001).menu (true).gravity (IDs::gravRecvPosX).engine (E::position, 0),
    Entry (IDs::posY, "Y", T::asFloat, 0.0).range (0.0, 1.0, 0.001).menu (true).gravity (IDs::gravRecvPosY).engine (E::position, 1),
    Entry (IDs::posZ, "Z", T::asFloat, 0.0).range (0.0, 1.0, 0.001).menu (true).gravity (IDs::gravRecvPosZ).engine (E::position, 2),

    // Level.
    Entry (IDs::gain, "Gain", T::asFloat, 0.0).range (0.0, 2.0, 0.01).midi (0.0, 2.0).axis (0.0, 2.0).menu (true).gravity (IDs::gravRecvGain).engine (E::mirror, Gain),
    Entry (IDs::muted, "Mute", T::asBool, 0.0).engine (E::mirror),
    Entry (IDs::soloed, "Solo", T::asBool, 0.0).engine (E::mirror),

    // The wave looper.
    Entry (IDs::audioFile, "File", T::asString, 0.0).engine (E::file),
    Entry (IDs::playbackRate, "Speed", T::asDouble, 1.0).range (-2.0, 2.0, 0.01).midi (0.25, 4.0).axis (-2.0, 2.0).depth (1.0, false).menu (true).gravity (IDs::gravRecvPlaybackRate).source (PlaybackRate, Kind::WaveLooper),
    Entry (IDs::loopStart, "Loop Start", T::asDouble, 0.0).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (true).gravity (IDs::gravRecvLoopStart).pair (IDs::loopEnd, true).source (LoopStart, Kind::WaveLooper),
    Entry (IDs::loopEnd, "Loop End", T::asDouble, 1.0).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (true).gravity (IDs::gravRecvLoopEnd).pair (IDs::loopStart, false).source (LoopEnd, Kind::WaveLooper),
    Entry (IDs::looping, "Loop", T::asBool, 1.0).setting (SourceSetting::looping),

    // The step sequencer.
    Entry (IDs::seqTempo, "Tempo", T::asDouble, 120.0).range (20.0, 999.0, 1.0, " BPM").midi (20.0, 300.0).axis (20.0, 999.0).depth (200.0).menu (true).gravity (IDs::gravRecvSeqTempo).source (SeqTempo, Kind::StepSequencer),
    Entry (IDs::numSteps, "Steps", T::asInt, 16.0).range (1.0, 16.0, 1.0).setting (SourceSetting::numSteps),
    Entry (IDs::stepPattern, "Pattern", T::asString, 0.0).setting (SourceSetting::stepPattern),
    Entry (IDs::stepPitches, "Pitch", T::asString, 0.0).setting (SourceSetting::stepPitches),
    Entry (IDs::scaleName, "Scale", T::asString, 0.0),
    Entry (IDs::rootNote, "Root", T::asInt, 0.0),
    Entry (IDs::seqOctaveTranspose, "Octave", T::asInt, 4.0).range (0.0, 7.0, 1.0).setting (SourceSetting::seqOctaveTranspose),
    Entry (IDs::seqLoopMode, "Loop Mode", T::asInt, 0.0).setting (SourceSetting::seqLoopMode),
    Entry (IDs::sampleStart, "Start", T::asDouble, 0.0).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (true).gravity (IDs::gravRecvSampleStart).pair (IDs::sampleEnd, true).source (SampleStart, Kind::StepSequencer),
    Entry (IDs::sampleEnd, "End", T::asDouble, 1.0).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (true).gravity (IDs::gravRecvSampleEnd).pair (IDs::sampleStart, false).source (SampleEnd, Kind::StepSequencer),
    Entry (IDs::seqAttack, "Attack", T::asDouble, 0.01).range (0.001, 2.0, 0.001, " s").midi (0.0, 2.0).axis (0.001, 2.0).depth (2.0).menu (true).gravity (IDs::gravRecvSeqAttack).source (SeqAttack, Kind::StepSequencer),
    Entry (IDs::seqDecay, "Decay", T::asDouble, 0.1).range (0.001, 2.0, 0.001, " s").midi (0.0, 2.0).axis (0.001, 2.0).depth (2.0).menu (true).gravity (IDs::gravRecvSeqDecay).source (SeqDecay, Kind::StepSequencer),

    // The grain cloud.
    Entry (IDs::grainPosition, "Position", T::asDouble, 0.5).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (true).gravity (IDs::gravRecvGrainPosition).source (GrainPosition, Kind::GrainCloud),
    Entry (IDs::grainSpread, "Spread", T::asDouble, 0.1).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (true).gravity (IDs::gravRecvGrainSpread).source (GrainSpread, Kind::GrainCloud),
    Entry (IDs::grainDensity, "Density", T::asInt, 8.0).range (1.0, 64.0, 1.0).midi (1.0, 64.0).axis (1.0, 32.0).depth (32.0).menu (true).gravity (IDs::gravRecvGrainDensity).source (GrainDensity, Kind::GrainCloud),
    Entry (IDs::grainSpeed, "Speed", T::asDouble, 10.0).range (0.1, 100.0, 0.1, " Hz").axis (0.1, 100.0).depth (50.0).menu (true).gravity (IDs::gravRecvGrainSpeed).source (GrainSpeed, Kind::GrainCloud),
    Entry (IDs::grainSize, "Grain Size", T::asDouble, 50.0).range (1.0, 500.0, 1.0, " ms").midi (1.0, 500.0).axis (1.0, 500.0).depth (250.0).menu (true).gravity (IDs::gravRecvGrainSize).source (GrainSize, Kind::GrainCloud),
    Entry (IDs::grainPitch, "Pitch", T::asDouble, 1.0).range (0.25, 4.0, 0.01, "x").axis (0.25, 4.0).depth (2.0).menu (true).gravity (IDs::gravRecvGrainPitch).source (GrainPitch, Kind::GrainCloud),
    Entry (IDs::grainEnvelope, "Envelope", T::asInt, 0.0).setting (SourceSetting::grainEnvelope),

    // Path following, and the path itself.
    Entry (IDs::linkedPathUUID, "Follow", T::asString, 0.0).engine (E::mirror),
    Entry (IDs::pathSpeed, "Speed", T::asDouble, 1.0).range (0.1, 40.0, 0.1).menu (false).engine (E::mirror),
    Entry (IDs::pathDirection, "Direction", T::asInt, 0.0).engine (E::mirror),
    Entry (IDs::pathLooping, "Loop path", T::asBool, 0.0).engine (E::mirror),

    // The spatial mapping, gravity and the binaural direction.
    Entry (IDs::spatialPan, "Pan", T::asFloat, 0.5).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (false),
    Entry (IDs::spatialFilter, "Filter", T::asFloat, 1.0).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (false),
    Entry (IDs::spatialVolume, "Volume", T::asFloat, 1.0).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (false),
    Entry (IDs::gravity, "Gravity", T::asFloat, 0.0).range (0.0, 1.0, 0.01),
    Entry (IDs::ambiAzimuth, "Azimuth", T::asFloat, 0.5).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (false).gravity (IDs::gravRecvAmbiAzimuth).engine (E::none, AmbiAzimuth),
    Entry (IDs::ambiElevation, "Elevation", T::asFloat, 0.5).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (false).gravity (IDs::gravRecvAmbiElevation).engine (E::none, AmbiElevation),
    Entry (IDs::ambiDistance, "Distance", T::asFloat, 0.5).range (0.0, 1.0, 0.001).axis (0.0, 1.0).menu (false).gravity (IDs::gravRecvAmbiDistance).engine (E::none, AmbiDistance),

    // The object's look and its MIDI output.
    Entry (IDs::name, "Name", T::asString, 0.0),
    Entry (IDs::colour, "Colour", T::asString, 0.0),
    Entry (IDs::midiOutCCX, "CC X", T::asInt, -1.0),
    Entry (IDs::midiOutCCY, "CC Y", T::asInt, -1.0),
    Entry (IDs::midiOutCCZ, "CC Z", T::asInt, -1.0),
    Entry (IDs::midiOutDevice, "Device", T::asString, 0.0),

    // The space's background.
    Entry (IDs::backgroundImage, "Image", T::asString, 0.0),
    Entry (IDs::backgroundOpacity, "Opacity", T::asFloat, 0.5).range (0.0, 1.0, 0.01),
    Entry (IDs::backgroundFitMode, "Fit Mode", T::asInt, 0.0),

    // The built-in effects, in the order of their gravity offsets.
    Entry (IDs::delayTime, "Delay Time", T::asDouble, 0.0).effect (0, 1.0, 2000.0, " ms").gravity (IDs::gravRecvDelayTime),
    Entry (IDs::feedback, "Feedback", T::asDouble, 0.0).effect (1, 0.0, 0.95).gravity (IDs::gravRecvFeedback),
    Entry (IDs::mix, "Mix", T::asDouble, 0.0).effect (2, 0.0, 1.0).gravity (IDs::gravRecvMix),
    Entry (IDs::roomSize, "Room Size", T::asDouble, 0.0).effect (3, 0.0, 1.0).gravity (IDs::gravRecvRoomSize),
    Entry (IDs::damping, "Damping", T::asDouble, 0.0).effect (4, 0.0, 1.0).gravity (IDs::gravRecvDamping),
    Entry (IDs::chorusRate, "Rate", T::asDouble, 0.0).effect (5, 0.1, 20.0, " Hz").gravity (IDs::gravRecvChorusRate),
    Entry (IDs::chorusDepth, "Depth", T::asDouble, 0.0).effect (6, 0.0, 1.0).gravity (IDs::gravRecvChorusDepth),
    Entry (IDs::drive, "Drive", T::asDouble, 0.0).effect (7, 0.0, 1.0).gravity (IDs::gravRecvDrive),
};
// clang-format on

constexpr int numEntries = (int) std::size (table);

// objectParam() gives -1 for the uses whose slots count something else, so the X axis with slot 0
// does not collide with Gain. Mirror entries without a slot, such as muted, drop out the same way.
constexpr bool isObjectParamEntry (const ParameterInfo& p)
{
    return p.objectParam() >= 0;
}

/** Table index of the entries with the given use, by slot; -1 where none is. */
template <size_t N>
constexpr std::array<int, N> indexBySlot (bool (*matches) (const ParameterInfo&))
{
    std::array<int, N> index {};
    for (auto& i : index)
        i = -1;
    // The first match stores its row and a second one turns it into -2, which further matches
    // leave as it is. A duplicate is thus kept apart from an empty slot, and both are negative for
    // eachSlotOnce. Slots outside 0..N-1 are passed over.
    for (int i = 0; i < numEntries; ++i)
        if (matches (table[i].p) && table[i].p.slot >= 0 && table[i].p.slot < (int) N)
            index[(size_t) table[i].p.slot] = index[(size_t) table[i].p.slot] == -1 ? i : -2;
    return index;
}

// Rows are found by slot and not by position, so the table can be reordered freely; these indexes
// follow with the next build.
constexpr auto objectParams = indexBySlot<NumObjectParams> (isObjectParamEntry);
// Effects that share a parameter share its slot as well: mix is one row with slot 2, whichever
// effect uses it.
constexpr auto effectParamIndex = indexBySlot<ParameterRegistry::numEffectParams> ([] (const ParameterInfo& p) { return p.engine == E::effect; });
constexpr auto settings = indexBySlot<ParameterRegistry::numSourceSettings> ([] (const ParameterInfo& p) { return p.engine == E::setting; });
constexpr auto positions = indexBySlot<3> ([] (const ParameterInfo& p) { return p.engine == E::position; });

// Takes both marks of indexBySlot, -1 for no entry and -2 for several, as a failure.
constexpr bool eachSlotOnce (std::span<const int> index)
{
    for (const auto i : index)
        if (i < 0)
            return false;
    return true;
}

// These checks are what allows entryAt to index without a test: after them each stored index is a
// row of the table. A new ObjectParam without a row, or a slot copied from another row, stops the
// build here.
static_assert (eachSlotOnce (objectParams), "every object parameter slot has exactly one entry");
static_assert (eachSlotOnce (effectParamIndex), "every built-in effect slot has exactly one entry");
static_assert (eachSlotOnce (settings), "every source setting has exactly one entry");
static_assert (eachSlotOnce (positions), "every axis has exactly one entry");

/** The source entries are exactly the slots of the run PlaybackRate .. GrainPitch: the engine's
    mirror keeps their stored values in an array of the run's length, at their place in it, and
    the render hands the run's slots, and only those, to the sources. */
constexpr bool sourceEntriesAreTheRun()
{
    for (const auto& e : table)
    {
        // Compared for equality, so both directions are checked: a source entry outside the run
        // fails, and so does a slot of the run with another engine use. Gain has slot 0, just
        // before the run, and is a mirror entry, so both sides are false and it passes. A setting
        // with slot 2 gives objectParam() -1 and is not mistaken for LoopStart.
        const bool inRun = e.p.objectParam() >= 0 && objectparams::isSourceParam (e.p.slot);
        if ((e.p.engine == E::source) != inRun)
            return false;
    }
    return true;
}

static_assert (sourceEntriesAreTheRun(), "an entry whose engine use is source has its slot in PlaybackRate .. GrainPitch, and every slot there is a source entry's");

/** ParameterInfo is kept separate from its builder so that the table can be handed out as a
    plain array of entries. */
constexpr auto infos = [] {
    // The array has one element for each row, in table order, so an index computed from `table` is
    // valid here too.
    std::array<ParameterInfo, numEntries> all {};
    for (int i = 0; i < numEntries; ++i)
        all[(size_t) i] = table[i].p;
    return all;
}();

// The index is not checked: pass only what the slot indexes hold.
const ParameterInfo& entryAt (int index) noexcept { return infos[(size_t) index]; }

/** What `get` gives for a key the table lacks: an entry of no key, which every node lacks, which
    writes nothing and which no control, modulation or engine use moves. */
const juce::Identifier noKey;
// Its ranges are empty and its slot is -1, so clamp returns its argument, canFollowAxis() is false
// and objectParam() gives -1. Code that holds this entry can go on without a null test.
constexpr ParameterInfo unknownEntry = Entry (noKey, "", T::asDouble, 0.0).p;

// Walks the rows in order. Comparing identifiers is cheap, as juce::Identifier pools its text and
// compares pointers.
const ParameterInfo* findIn (const juce::Identifier& key) noexcept
{
    for (const auto& info : infos)
        if (*info.key == key)
            return &info;
    return nullptr;
}

// Runs at compile time, when the identifiers have no text yet, so it compares addresses. It finds
// a row only for the very object the row was built from; another identifier with equal text would
// give null.
constexpr const ParameterInfo* entryOf (const juce::Identifier& key)
{
    for (const auto& info : infos)
        if (info.key == &key)
            return &info;
    return nullptr;
}

using EffectParameter = ParameterRegistry::EffectParameter;

// clang-format off
constexpr EffectParameter delayParameters[]      { { entryOf (IDs::delayTime), 300.0f }, { entryOf (IDs::feedback), 0.4f },     { entryOf (IDs::mix), 0.3f } };
// All four effects point at the one mix entry and so share its range, unit and depth. Only the
// starting value differs, 0.3 here and for the delay, 0.5 for the other two, which is why it
// stands beside the pointer and not in the entry.
constexpr EffectParameter reverbParameters[]     { { entryOf (IDs::roomSize), 0.6f },    { entryOf (IDs::damping), 0.5f },      { entryOf (IDs::mix), 0.3f } };
constexpr EffectParameter chorusParameters[]     { { entryOf (IDs::chorusRate), 1.0f },  { entryOf (IDs::chorusDepth), 0.25f }, { entryOf (IDs::mix), 0.5f } };
constexpr EffectParameter distortionParameters[] { { entryOf (IDs::drive), 0.5f },       { entryOf (IDs::mix), 0.5f } };
// clang-format on
} // namespace

//==============================================================================================
std::span<const ParameterInfo> ParameterRegistry::all() noexcept
{
    // The span follows the order of the table and stays valid for the life of the program.
    return { infos.data(), infos.size() };
}

const ParameterInfo* ParameterRegistry::find (const juce::Identifier& key) noexcept
{
    return findIn (key);
}

// Compares the text itself, so unknown or empty text need not be made into a juce::Identifier,
// which would add it to the string pool. Null when no key has this text, as in the other overload.
const ParameterInfo* ParameterRegistry::find (const juce::String& keyText) noexcept
{
    for (const auto& info : infos)
        if (info.key->toString() == keyText)
            return &info;
    return nullptr;
}

// For callers that know the key is in the table; with a key from outside, use find and test for
// null. An unknown key stops a debug build at the assertion, while a release build goes on with
// the entry that writes nothing.
const ParameterInfo& ParameterRegistry::get (const juce::Identifier& key) noexcept
{
    const auto* info = findIn (key);
    jassert (info != nullptr); // a key the table lacks
    return info != nullptr ? *info : unknownEntry;
}

const ParameterInfo& ParameterRegistry::objectParam (int slot) noexcept
{
    jassert (juce::isPositiveAndBelow (slot, (int) NumObjectParams));
    // The slot is held to the valid ones, so a release build stays inside the array: -1 gives the
    // entry of Gain and 18 that of AmbiDistance.
    return entryAt (objectParams[(size_t) juce::jlimit (0, (int) NumObjectParams - 1, slot)]);
}

// Here an index out of range is an ordinary answer, null, and not an assertion, so callers have to
// test the result.
const ParameterInfo* ParameterRegistry::effectParam (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numEffectParams) ? &entryAt (effectParamIndex[(size_t) index]) : nullptr;
}

const ParameterInfo& ParameterRegistry::sourceSetting (SourceSetting setting) noexcept
{
    // An enum class can carry any int through a cast, so the number is held to the index before
    // use.
    return entryAt (settings[(size_t) juce::jlimit (0, numSourceSettings - 1, static_cast<int> (setting))]);
}

// axis is 0, 1 or 2 for X, Y and Z; in a release build a larger number gives Z and a negative one
// X.
const ParameterInfo& ParameterRegistry::position (int axis) noexcept
{
    jassert (juce::isPositiveAndBelow (axis, 3));
    return entryAt (positions[(size_t) juce::jlimit (0, 2, axis)]);
}

// The span lists an effect's parameters in the order of its array, each with the value a new slot
// starts from. Its position there is not the engine slot: drive comes first for the distortion but
// has slot 7.
std::span<const ParameterRegistry::EffectParameter> ParameterRegistry::effectParameters (FXType type) noexcept
{
    switch (type)
    {
        case FXType::Delay: return delayParameters;
        case FXType::Reverb: return reverbParameters;
        case FXType::Chorus: return chorusParameters;
        case FXType::Distortion: return distortionParameters;
        // A plugin has no built-in parameters and gets the empty span, so a loop over the result
        // does nothing. Naming the case instead of using a default lets the compiler warn when a
        // new FXType is not handled.
        case FXType::Plugin: break;
    }
    return {};
}
