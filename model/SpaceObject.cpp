/*
 * Wraps one "spaceObject" node: getters read the ValueTree, setters write it through the caller's
 * undo manager, and child nodes of the same list hold axis bindings, LFOs and path points. A
 * chosen part of that state is mirrored into atomics for the audio thread, clamped to the control
 * ranges. The object listens to its own node, so an edit, an undo or a redo alike reaches
 * valueTreePropertyChanged or the child callbacks, which refresh the mirror first and tell the
 * listeners afterwards. A key added to the mirror must also be recognised by the callbacks, or its
 * copy goes stale.
 */
#include "model/SpaceObject.h"

#include "model/IDs.h"
#include "model/ParameterRanges.h"
#include "model/ParameterRegistry.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace
{
juce::String readString (const juce::ValueTree& t, const juce::Identifier& key) { return t.getProperty (key).toString(); }
// As in the other readers, the fallback counts only when the key is absent; a value of another
// type is converted by juce::var instead.
int readInt (const juce::ValueTree& t, const juce::Identifier& key, int fallback = 0) { return static_cast<int> (t.getProperty (key, fallback)); }
bool readBool (const juce::ValueTree& t, const juce::Identifier& key, bool fallback = false) { return static_cast<bool> (t.getProperty (key, fallback)); }
double readDouble (const juce::ValueTree& t, const juce::Identifier& key, double fallback = 0.0) { return static_cast<double> (t.getProperty (key, fallback)); }
float readFloat (const juce::ValueTree& t, const juce::Identifier& key, float fallback = 0.0f) { return static_cast<float> (readDouble (t, key, fallback)); }
/** A value for the audio thread's copies: within what the controls allow, whatever the file held. */
float readBounded (const juce::ValueTree& t, const juce::Identifier& key, float fallback = 0.0f) { return static_cast<float> (ParameterRanges::clamp (key, readDouble (t, key, fallback))); }

// Position keys are kept apart from the other mirrored keys because they raise
// spaceObjectPositionChanged rather than spaceObjectChanged.
bool isPositionKey (const juce::Identifier& key)
{
    return key == IDs::posX || key == IDs::posY || key == IDs::posZ;
}

// Names the non-position keys whose change must refresh the atomics, so it has to keep step with
// what syncAtomicsFromTree reads. The receive keys are matched by prefix: one that did not start
// with "gravRecv" would be stored in the tree without reaching the gravity masks.
bool isMirroredKey (const juce::Identifier& key)
{
    return key == IDs::gravity || key.toString().startsWith ("gravRecv")
           || key == IDs::ambiAzimuth || key == IDs::ambiElevation || key == IDs::ambiDistance
           || key == IDs::spatialPan || key == IDs::spatialFilter || key == IDs::spatialVolume;
}
} // namespace

//==============================================================================================
int SpaceObject::gravityModeOf (const juce::var& v)
{
    // Reduces a stored receive value to a mode: 0 is off, a positive number receives, a negative
    // one receives inverted. A missing key counts as off, and a boolean gives 1 or 0, so it can
    // never mean inverted. A fractional number is cut towards zero: -0.5 becomes 0, which is off.
    if (v.isVoid() || v.isUndefined())
        return 0;
    if (v.isBool())
        return static_cast<bool> (v) ? 1 : 0;
    return static_cast<int> (v);
}

const std::array<juce::Identifier, SpaceObject::numAxisParams>& SpaceObject::axisParams()
{
    // Built once, on the first call, in the registry's order. A parameter's place here is also its
    // slot in boundAxes, and that place plus 3 is its bit in the gravity masks, so code reading
    // those must use the same order.
    static const std::array<juce::Identifier, numAxisParams> table = [] {
        std::array<juce::Identifier, numAxisParams> t;
        for (int p = 0; p < numAxisParams; ++p)
            t[(size_t) p] = ParameterRegistry::objectParam (p).getKey();
        return t;
    }();
    return table;
}

const std::array<juce::Identifier, SpaceObject::numGravityParams>& SpaceObject::gravityParams()
{
    // The three position keys take indexes 0 to 2 and the axis parameters follow, so
    // axisParams()[0] sits at index 3 and owns bit 3 of both gravity masks.
    static const std::array<juce::Identifier, numGravityParams> table = [] {
        std::array<juce::Identifier, numGravityParams> t;
        for (int axis = 0; axis < 3; ++axis)
            t[(size_t) axis] = ParameterRegistry::position (axis).getKey();
        // Needs numGravityParams to be at least numAxisParams + 3; a smaller table would be
        // written past its end.
        std::copy (axisParams().begin(), axisParams().end(), t.begin() + 3);
        return t;
    }();
    return table;
}

const juce::Identifier& SpaceObject::gravRecvIdForParam (const juce::Identifier& param)
{
    // The method returns a reference, so the "no such key" answer needs an object that outlives
    // the call.
    static const juce::Identifier empty;
    const auto* parameter = ParameterRegistry::find (param);
    // gravityKey is dereferenced only after receivesGravity() has said yes. An unknown parameter
    // and one that takes no gravity both give the null identifier, which the gravity accessors
    // below accept and treat as off.
    return parameter != nullptr && parameter->receivesGravity() ? *parameter->gravityKey : empty;
}

// Collects the path points and sorts them by their stored index, whereas getPathPoint counts in
// child order; an ordinal for one is therefore not always a position in the other. The trees
// returned refer to the object's own nodes, so editing one edits the object.
std::vector<juce::ValueTree> SpaceObject::getPathPointsInOrder (const juce::ValueTree& objectNode)
{
    std::vector<juce::ValueTree> points;
    for (const auto& child : objectNode)
        if (child.hasType (IDs::pathPoint))
            points.push_back (child);

    // A point without an index sorts as 0, and the stable sort keeps child order among equals:
    // points with the indexes 2, 0, 0 come out as second, third, first.
    std::stable_sort (points.begin(), points.end(), [] (const juce::ValueTree& a, const juce::ValueTree& b) { return readInt (a, IDs::pathPointIndex) < readInt (b, IDs::pathPointIndex); });
    return points;
}

//==============================================================================================
SpaceObject::SpaceObject (const juce::ValueTree& node) : tree (node)
{
    // -1 is what getAxisForParam answers for a parameter with no binding, so the slots start out
    // as "not bound" until the sync below fills them.
    for (auto& axis : boundAxes)
        axis.store (-1);

    tree.addListener (this);
    // The listener reports later changes only, so the values the node already holds have to be
    // copied once here.
    syncAtomicsFromTree();
}

SpaceObject::~SpaceObject()
{
    tree.removeListener (this);
}

// Writes without an undo manager, because the node belongs to no document yet; whoever adds it to
// a space records that single step. A path stops early with a short set of keys. The other types
// all get the same full set, whichever type was asked for, so switching between them later with
// setType finds values already in place.
juce::ValueTree SpaceObject::createDefault (const juce::String& name, SpaceObjectType type)
{
    juce::ValueTree node (IDs::spaceObject);
    node.setProperty (IDs::uuid, juce::Uuid().toString(), nullptr);
    node.setProperty (IDs::name, name, nullptr);
    node.setProperty (IDs::type, toInt (type), nullptr);
    node.setProperty (IDs::posX, 0.5, nullptr);
    node.setProperty (IDs::posY, 0.5, nullptr);
    node.setProperty (IDs::posZ, 0.5, nullptr);

    // A path returns before any binding, audio, grain, sequencer or routing key is written.
    // Getters used on it for those keys give their fallbacks, and all its slots in boundAxes stay
    // at -1.
    if (type == SpaceObjectType::Path)
    {
        node.setProperty (IDs::colour, "ff00ced1", nullptr);
        node.setProperty (IDs::gain, 0.0, nullptr);
        node.setProperty (IDs::muted, false, nullptr);
        node.setProperty (IDs::soloed, false, nullptr);
        return node;
    }

    // Appends without looking for an earlier binding of the same parameter, unlike setAxisBinding,
    // so each parameter may be passed only once. That holds for the six calls below.
    auto appendBinding = [&node] (const juce::Identifier& param, int axis) {
        juce::ValueTree binding (IDs::axisBinding);
        binding.setProperty (IDs::bindParam, param.toString(), nullptr);
        binding.setProperty (IDs::bindAxis, axis, nullptr);
        node.appendChild (binding, nullptr);
    };

    node.setProperty (IDs::gain, 1.0, nullptr);
    node.setProperty (IDs::muted, false, nullptr);
    node.setProperty (IDs::soloed, false, nullptr);
    node.setProperty (IDs::audioFile, juce::String(), nullptr);
    node.setProperty (IDs::loopStart, 0.0, nullptr);
    node.setProperty (IDs::loopEnd, 1.0, nullptr);
    node.setProperty (IDs::playbackRate, 1.0, nullptr);
    node.setProperty (IDs::looping, true, nullptr);

    // Hue is free while saturation stays between 0.6 and 0.9 and brightness between 0.8 and 1.0,
    // which keeps random colours from coming out grey or dark. Two draws of 0.5 give a saturation
    // of 0.75 and a brightness of 0.9.
    auto& random = juce::Random::getSystemRandom();
    const float hue = random.nextFloat();
    const float saturation = 0.6f + 0.3f * random.nextFloat();
    const float brightness = 0.8f + 0.2f * random.nextFloat();
    node.setProperty (IDs::colour, juce::Colour::fromHSV (hue, saturation, brightness, 1.0f).toString(), nullptr);

    node.setProperty (IDs::grainSize, 50.0, nullptr);
    node.setProperty (IDs::grainDensity, 8, nullptr);
    node.setProperty (IDs::grainPosition, 0.5, nullptr);
    node.setProperty (IDs::grainSpread, 0.1, nullptr);
    node.setProperty (IDs::grainSpeed, 10.0, nullptr);
    node.setProperty (IDs::grainPitch, 1.0, nullptr);
    node.setProperty (IDs::grainEnvelope, 0, nullptr);
    // The step count, the pattern and the pitches describe the same steps: 8 here goes with a
    // pattern of 8 characters and 8 comma-separated pitches. Change one default and the other two
    // need the same length.
    node.setProperty (IDs::numSteps, 8, nullptr);
    node.setProperty (IDs::stepPattern, "10001000", nullptr);
    node.setProperty (IDs::seqLoopMode, 0, nullptr);
    node.setProperty (IDs::seqTempo, 120.0, nullptr);
    node.setProperty (IDs::sampleStart, 0.0, nullptr);
    node.setProperty (IDs::sampleEnd, 1.0, nullptr);
    node.setProperty (IDs::seqAttack, 0.01, nullptr);
    node.setProperty (IDs::seqDecay, 0.1, nullptr);
    node.setProperty (IDs::stepPitches, "0,0,0,0,0,0,0,0", nullptr);
    node.setProperty (IDs::seqOctaveTranspose, 4, nullptr);
    node.setProperty (IDs::spatialPan, 0.5, nullptr);
    node.setProperty (IDs::spatialFilter, 1.0, nullptr);
    node.setProperty (IDs::spatialVolume, 1.0, nullptr);
    // The spatial parameters and the ambi parameters further down are bound to the same axes 0, 1
    // and 2, so one axis carries two parameters: getParamsForAxis (0) on a new object gives
    // spatialPan, then ambiAzimuth.
    appendBinding (IDs::spatialPan, 0);
    appendBinding (IDs::spatialFilter, 1);
    appendBinding (IDs::spatialVolume, 2);
    node.setProperty (IDs::gravity, 0.0, nullptr);
    node.setProperty (IDs::ambiAzimuth, 0.5, nullptr);
    node.setProperty (IDs::ambiElevation, 0.5, nullptr);
    node.setProperty (IDs::ambiDistance, 0.5, nullptr);
    appendBinding (IDs::ambiAzimuth, 0);
    appendBinding (IDs::ambiElevation, 1);
    appendBinding (IDs::ambiDistance, 2);
    node.setProperty (IDs::linkedPathUUID, juce::String(), nullptr);
    node.setProperty (IDs::pathSpeed, 1.0, nullptr);
    node.setProperty (IDs::pathDirection, 0, nullptr);
    node.setProperty (IDs::pathLooping, false, nullptr);
    node.setProperty (IDs::pathFollowing, false, nullptr);
    // -1 is also the fallback of the matching getters, so a node without these keys reads the same
    // as a new object.
    node.setProperty (IDs::midiOutCCX, -1, nullptr);
    node.setProperty (IDs::midiOutCCY, -1, nullptr);
    node.setProperty (IDs::midiOutCCZ, -1, nullptr);
    node.setProperty (IDs::midiOutDevice, juce::String(), nullptr);
    return node;
}

//==============================================================================================
juce::String SpaceObject::getUUID() const { return readString (tree, IDs::uuid); }
juce::String SpaceObject::getName() const { return readString (tree, IDs::name); }
void SpaceObject::setName (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::name, v, um); }
SpaceObjectType SpaceObject::getType() const { return spaceObjectTypeFromInt (readInt (tree, IDs::type)); }
void SpaceObject::setType (SpaceObjectType v, juce::UndoManager* um) { tree.setProperty (IDs::type, toInt (v), um); }

float SpaceObject::getPosX() const { return readFloat (tree, IDs::posX); }
float SpaceObject::getPosY() const { return readFloat (tree, IDs::posY); }
float SpaceObject::getPosZ() const { return readFloat (tree, IDs::posZ); }

// Writes the tree as given and the atomics clamped, so getPosX may return a value outside the
// range that position.x is held to. Each coordinate that changes sends its own callback during
// setProperty: a listener told of a new x still reads the old y and z, and a move in all three
// directions notifies three times. Undo likewise holds three changes, which the caller's
// transaction keeps together.
void SpaceObject::setPosition (float x, float y, float z, juce::UndoManager* um)
{
    tree.setProperty (IDs::posX, static_cast<double> (x), um);
    tree.setProperty (IDs::posY, static_cast<double> (y), um);
    tree.setProperty (IDs::posZ, static_cast<double> (z), um);
    position.x.store ((float) ParameterRanges::clamp (IDs::posX, x));
    position.y.store ((float) ParameterRanges::clamp (IDs::posY, y));
    position.z.store ((float) ParameterRanges::clamp (IDs::posZ, z));
}

float SpaceObject::getGain() const { return readFloat (tree, IDs::gain); }
void SpaceObject::setGain (float v, juce::UndoManager* um) { tree.setProperty (IDs::gain, static_cast<double> (v), um); }
bool SpaceObject::isMuted() const { return readBool (tree, IDs::muted); }
void SpaceObject::setMuted (bool v, juce::UndoManager* um) { tree.setProperty (IDs::muted, v, um); }
bool SpaceObject::isSoloed() const { return readBool (tree, IDs::soloed); }
void SpaceObject::setSoloed (bool v, juce::UndoManager* um) { tree.setProperty (IDs::soloed, v, um); }

juce::String SpaceObject::getAudioFile() const { return readString (tree, IDs::audioFile); }
void SpaceObject::setAudioFile (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::audioFile, v, um); }
double SpaceObject::getLoopStart() const { return readDouble (tree, IDs::loopStart); }
double SpaceObject::getLoopEnd() const { return readDouble (tree, IDs::loopEnd); }

// Start and end are stored as given, neither ordered nor clamped. They are two property changes,
// so a listener can be called between them and see the new start with the old end.
void SpaceObject::setLoopRange (double start, double end, juce::UndoManager* um)
{
    tree.setProperty (IDs::loopStart, start, um);
    tree.setProperty (IDs::loopEnd, end, um);
}

double SpaceObject::getPlaybackRate() const { return readDouble (tree, IDs::playbackRate); }
void SpaceObject::setPlaybackRate (double v, juce::UndoManager* um) { tree.setProperty (IDs::playbackRate, v, um); }
bool SpaceObject::isLooping() const { return readBool (tree, IDs::looping); }
void SpaceObject::setLooping (bool v, juce::UndoManager* um) { tree.setProperty (IDs::looping, v, um); }
juce::String SpaceObject::getColour() const { return readString (tree, IDs::colour); }
void SpaceObject::setColour (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::colour, v, um); }

int SpaceObject::getNumSteps() const { return readInt (tree, IDs::numSteps); }
void SpaceObject::setNumSteps (int v, juce::UndoManager* um) { tree.setProperty (IDs::numSteps, v, um); }
juce::String SpaceObject::getStepPattern() const { return readString (tree, IDs::stepPattern); }
void SpaceObject::setStepPattern (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::stepPattern, v, um); }
int SpaceObject::getSeqLoopMode() const { return readInt (tree, IDs::seqLoopMode); }
void SpaceObject::setSeqLoopMode (int v, juce::UndoManager* um) { tree.setProperty (IDs::seqLoopMode, v, um); }
double SpaceObject::getSeqTempo() const { return readDouble (tree, IDs::seqTempo); }
void SpaceObject::setSeqTempo (double v, juce::UndoManager* um) { tree.setProperty (IDs::seqTempo, v, um); }
double SpaceObject::getSampleStart() const { return readDouble (tree, IDs::sampleStart); }
void SpaceObject::setSampleStart (double v, juce::UndoManager* um) { tree.setProperty (IDs::sampleStart, v, um); }
double SpaceObject::getSampleEnd() const { return readDouble (tree, IDs::sampleEnd); }
void SpaceObject::setSampleEnd (double v, juce::UndoManager* um) { tree.setProperty (IDs::sampleEnd, v, um); }
double SpaceObject::getSeqAttack() const { return readDouble (tree, IDs::seqAttack); }
void SpaceObject::setSeqAttack (double v, juce::UndoManager* um) { tree.setProperty (IDs::seqAttack, v, um); }
double SpaceObject::getSeqDecay() const { return readDouble (tree, IDs::seqDecay); }
void SpaceObject::setSeqDecay (double v, juce::UndoManager* um) { tree.setProperty (IDs::seqDecay, v, um); }
juce::String SpaceObject::getStepPitches() const { return readString (tree, IDs::stepPitches); }
void SpaceObject::setStepPitches (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::stepPitches, v, um); }
// The fallback repeats the 4 that createDefault writes; with the usual fallback of 0 a node
// lacking the key would read four lower than a new object.
int SpaceObject::getSeqOctaveTranspose() const { return readInt (tree, IDs::seqOctaveTranspose, 4); }
void SpaceObject::setSeqOctaveTranspose (int v, juce::UndoManager* um) { tree.setProperty (IDs::seqOctaveTranspose, v, um); }

juce::String SpaceObject::getLinkedPathUUID() const { return readString (tree, IDs::linkedPathUUID); }
void SpaceObject::setLinkedPathUUID (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::linkedPathUUID, v, um); }
// Falls back to 1.0, the value of a new object, since a missing key would otherwise read as a
// speed of 0.
double SpaceObject::getPathSpeed() const { return readDouble (tree, IDs::pathSpeed, 1.0); }
void SpaceObject::setPathSpeed (double v, juce::UndoManager* um) { tree.setProperty (IDs::pathSpeed, v, um); }
int SpaceObject::getPathDirection() const { return readInt (tree, IDs::pathDirection, 0); }
void SpaceObject::setPathDirection (int v, juce::UndoManager* um) { tree.setProperty (IDs::pathDirection, v, um); }
bool SpaceObject::isPathLooping() const { return readBool (tree, IDs::pathLooping, false); }
void SpaceObject::setPathLooping (bool v, juce::UndoManager* um) { tree.setProperty (IDs::pathLooping, v, um); }
bool SpaceObject::isPathFollowing() const { return readBool (tree, IDs::pathFollowing, false); }
void SpaceObject::setPathFollowing (bool v, juce::UndoManager* um) { tree.setProperty (IDs::pathFollowing, v, um); }

double SpaceObject::getGrainSize() const { return readDouble (tree, IDs::grainSize); }
void SpaceObject::setGrainSize (double v, juce::UndoManager* um) { tree.setProperty (IDs::grainSize, v, um); }
int SpaceObject::getGrainDensity() const { return readInt (tree, IDs::grainDensity); }
void SpaceObject::setGrainDensity (int v, juce::UndoManager* um) { tree.setProperty (IDs::grainDensity, v, um); }
double SpaceObject::getGrainPosition() const { return readDouble (tree, IDs::grainPosition); }
void SpaceObject::setGrainPosition (double v, juce::UndoManager* um) { tree.setProperty (IDs::grainPosition, v, um); }
double SpaceObject::getGrainSpread() const { return readDouble (tree, IDs::grainSpread); }
void SpaceObject::setGrainSpread (double v, juce::UndoManager* um) { tree.setProperty (IDs::grainSpread, v, um); }
double SpaceObject::getGrainSpeed() const { return readDouble (tree, IDs::grainSpeed); }
void SpaceObject::setGrainSpeed (double v, juce::UndoManager* um) { tree.setProperty (IDs::grainSpeed, v, um); }
double SpaceObject::getGrainPitch() const { return readDouble (tree, IDs::grainPitch); }
void SpaceObject::setGrainPitch (double v, juce::UndoManager* um) { tree.setProperty (IDs::grainPitch, v, um); }
int SpaceObject::getGrainEnvelope() const { return readInt (tree, IDs::grainEnvelope); }
void SpaceObject::setGrainEnvelope (int v, juce::UndoManager* um) { tree.setProperty (IDs::grainEnvelope, v, um); }

// The fallbacks of the ambi, spatial and gravity getters are the ones syncAtomicsFromTree uses for
// the same keys. Keep the two places equal, or a node lacking a key would show one value here and
// give the audio thread another. The getters do not clamp, the atomics do.
float SpaceObject::getAmbiAzimuth() const { return readFloat (tree, IDs::ambiAzimuth, 0.5f); }
void SpaceObject::setAmbiAzimuth (float v, juce::UndoManager* um) { tree.setProperty (IDs::ambiAzimuth, static_cast<double> (v), um); }
float SpaceObject::getAmbiElevation() const { return readFloat (tree, IDs::ambiElevation, 0.5f); }
void SpaceObject::setAmbiElevation (float v, juce::UndoManager* um) { tree.setProperty (IDs::ambiElevation, static_cast<double> (v), um); }
float SpaceObject::getAmbiDistance() const { return readFloat (tree, IDs::ambiDistance, 0.5f); }
void SpaceObject::setAmbiDistance (float v, juce::UndoManager* um) { tree.setProperty (IDs::ambiDistance, static_cast<double> (v), um); }
float SpaceObject::getSpatialPan() const { return readFloat (tree, IDs::spatialPan, 0.5f); }
void SpaceObject::setSpatialPan (float v, juce::UndoManager* um) { tree.setProperty (IDs::spatialPan, static_cast<double> (v), um); }
float SpaceObject::getSpatialFilter() const { return readFloat (tree, IDs::spatialFilter, 1.0f); }
void SpaceObject::setSpatialFilter (float v, juce::UndoManager* um) { tree.setProperty (IDs::spatialFilter, static_cast<double> (v), um); }
float SpaceObject::getSpatialVolume() const { return readFloat (tree, IDs::spatialVolume, 1.0f); }
void SpaceObject::setSpatialVolume (float v, juce::UndoManager* um) { tree.setProperty (IDs::spatialVolume, static_cast<double> (v), um); }
float SpaceObject::getGravity() const { return readFloat (tree, IDs::gravity, 0.0f); }
void SpaceObject::setGravity (float v, juce::UndoManager* um) { tree.setProperty (IDs::gravity, static_cast<double> (v), um); }

// Absent must not read as 0, because 0 is itself a valid MIDI controller number; hence the
// explicit -1.
int SpaceObject::getMidiOutCCX() const { return readInt (tree, IDs::midiOutCCX, -1); }
void SpaceObject::setMidiOutCCX (int v, juce::UndoManager* um) { tree.setProperty (IDs::midiOutCCX, v, um); }
int SpaceObject::getMidiOutCCY() const { return readInt (tree, IDs::midiOutCCY, -1); }
void SpaceObject::setMidiOutCCY (int v, juce::UndoManager* um) { tree.setProperty (IDs::midiOutCCY, v, um); }
int SpaceObject::getMidiOutCCZ() const { return readInt (tree, IDs::midiOutCCZ, -1); }
void SpaceObject::setMidiOutCCZ (int v, juce::UndoManager* um) { tree.setProperty (IDs::midiOutCCZ, v, um); }
juce::String SpaceObject::getMidiOutDevice() const { return tree.getProperty (IDs::midiOutDevice, juce::String()).toString(); }
void SpaceObject::setMidiOutDevice (const juce::String& v, juce::UndoManager* um) { tree.setProperty (IDs::midiOutDevice, v, um); }

//==============================================================================================
int SpaceObject::getNumPathPoints() const
{
    // Bindings and LFOs share the child list with the path points, so the node's own child count
    // would be too high.
    int count = 0;
    for (const auto& child : tree)
        if (child.hasType (IDs::pathPoint))
            ++count;
    return count;
}

// The ordinal counts path points alone, in child order. A negative ordinal or one past the last
// point gives an invalid tree, which removePathPoint and movePathPoint take as "do nothing".
juce::ValueTree SpaceObject::getPathPoint (int ordinal) const
{
    if (ordinal < 0)
        return {};

    for (const auto& child : tree)
        if (child.hasType (IDs::pathPoint) && ordinal-- == 0)
            return child;

    return {};
}

void SpaceObject::addPathPoint (float x, float y, float z, juce::UndoManager* um)
{
    juce::ValueTree point (IDs::pathPoint);
    // The index is the number of points before this one joins, so the first point gets 0. The
    // properties are set without undo while the point is still detached; the append is the one
    // recorded step, and undoing it takes away the whole point.
    point.setProperty (IDs::pathPointIndex, getNumPathPoints(), nullptr);
    point.setProperty (IDs::posX, static_cast<double> (x), nullptr);
    point.setProperty (IDs::posY, static_cast<double> (y), nullptr);
    point.setProperty (IDs::posZ, static_cast<double> (z), nullptr);
    tree.appendChild (point, um);
}

void SpaceObject::removePathPoint (int ordinal, juce::UndoManager* um)
{
    if (auto point = getPathPoint (ordinal); point.isValid())
        tree.removeChild (point, um);
}

void SpaceObject::movePathPoint (int ordinal, float x, float y, float z, juce::UndoManager* um)
{
    // A point uses the same position keys as the object itself. valueTreePropertyChanged tells
    // them apart by node, so moving a point leaves the object's position and its atomics alone.
    if (auto point = getPathPoint (ordinal); point.isValid())
    {
        point.setProperty (IDs::posX, static_cast<double> (x), um);
        point.setProperty (IDs::posY, static_cast<double> (y), um);
        point.setProperty (IDs::posZ, static_cast<double> (z), um);
    }
}

//==============================================================================================
int SpaceObject::getAxisForParam (const juce::Identifier& param) const
{
    return getAxisForParam (tree, param.toString());
}

void SpaceObject::setAxisBinding (const juce::Identifier& param, int axis, juce::UndoManager* um)
{
    setAxisBinding (tree, param.toString(), axis, um);
}

void SpaceObject::clearAxisBinding (const juce::Identifier& param, juce::UndoManager* um)
{
    clearAxisBinding (tree, param.toString(), um);
}

// The static overloads work on a bare node, for callers without a SpaceObject, and the members
// forward to them. The first binding with that name decides, and -1 means there is none.
int SpaceObject::getAxisForParam (const juce::ValueTree& object, const juce::String& name)
{
    for (const auto& child : object)
        if (child.hasType (IDs::axisBinding) && child.getProperty (IDs::bindParam).toString() == name)
            return static_cast<int> (child.getProperty (IDs::bindAxis));

    return -1;
}

// Replaces rather than edits: the old binding is removed and a new one goes to the end of the
// child list, so the parameter also moves to the end of what getParamsForAxis returns. For a
// parameter already bound, a SpaceObject on this node syncs after each half, so its axis reads -1
// in between and listeners are called twice. Both halves belong in one undo transaction.
void SpaceObject::setAxisBinding (juce::ValueTree object, const juce::String& name, int axis, juce::UndoManager* um)
{
    clearAxisBinding (object, name, um);

    juce::ValueTree binding (IDs::axisBinding);
    binding.setProperty (IDs::bindParam, name, nullptr);
    binding.setProperty (IDs::bindAxis, axis, nullptr);
    object.appendChild (binding, um);
}

void SpaceObject::clearAxisBinding (juce::ValueTree object, const juce::String& name, juce::UndoManager* um)
{
    for (int i = object.getNumChildren(); --i >= 0;)
    {
        const auto child = object.getChild (i);
        if (child.hasType (IDs::axisBinding) && child.getProperty (IDs::bindParam).toString() == name)
        {
            object.removeChild (i, um);
            // Leaving right after the removal means the loop never goes on over a child list that
            // has just changed.
            return;
        }
    }
}

// Gives the parameters in child order, which is the order they were bound in; an axis nobody uses
// gives an empty list.
std::vector<juce::Identifier> SpaceObject::getParamsForAxis (int axis) const
{
    std::vector<juce::Identifier> params;
    for (const auto& child : tree)
        if (child.hasType (IDs::axisBinding) && static_cast<int> (child.getProperty (IDs::bindAxis)) == axis)
            params.emplace_back (child.getProperty (IDs::bindParam).toString());

    return params;
}

//==============================================================================================
bool SpaceObject::isGravityReceptive (const juce::Identifier& key) const
{
    // The key is the receive key from gravRecvIdForParam, not the parameter's own. That method
    // answers null for a parameter that takes no gravity, so its result can be passed on
    // unchecked. An inverted parameter, with mode -1, counts as receptive too.
    if (key.isNull())
        return false;
    return gravityModeOf (tree.getProperty (key)) != 0;
}

// Stores a plain 1 or 0, so switching on a parameter that was inverted turns its -1 into 1. Use
// setGravityMode where the sign has to survive.
void SpaceObject::setGravityReceptive (const juce::Identifier& key, bool receptive, juce::UndoManager* um)
{
    if (key.isValid())
        tree.setProperty (key, receptive ? 1 : 0, um);
}

int SpaceObject::getGravityMode (const juce::Identifier& key) const
{
    if (key.isNull())
        return 0;
    return gravityModeOf (tree.getProperty (key));
}

// The mode is stored as given, but the masks built from it keep just "not zero" and "below zero":
// modes 1 and 2 look the same to the audio thread.
void SpaceObject::setGravityMode (const juce::Identifier& key, int mode, juce::UndoManager* um)
{
    if (key.isValid())
        tree.setProperty (key, mode, um);
}

//==============================================================================================
bool SpaceObject::hasLFO (const juce::Identifier& target) const
{
    return getLFO (target).isValid();
}

juce::ValueTree SpaceObject::getLFO (const juce::Identifier& target) const
{
    return getLFO (tree, target.toString());
}

// Returns the object's own node for the first LFO with this target, so a property set on the
// result changes the object. No match gives an invalid tree, which hasLFO turns into false.
juce::ValueTree SpaceObject::getLFO (const juce::ValueTree& object, const juce::String& name)
{
    for (const auto& child : object)
        if (child.hasType (IDs::lfo) && child.getProperty (IDs::lfoTarget).toString() == name)
            return child;

    return {};
}

// Makes a detached node without lfoOffset; addLFO puts that in itself, and other callers that need
// the key must do the same.
juce::ValueTree SpaceObject::createLFONode (const juce::String& target)
{
    juce::ValueTree lfo (IDs::lfo);
    lfo.setProperty (IDs::lfoTarget, target, nullptr);
    lfo.setProperty (IDs::lfoRate, 1.0, nullptr);
    lfo.setProperty (IDs::lfoDepth, 0.5, nullptr);
    lfo.setProperty (IDs::lfoShape, 0, nullptr);
    lfo.setProperty (IDs::lfoPhase, 0.0, nullptr);
    return lfo;
}

juce::ValueTree SpaceObject::addLFO (const juce::Identifier& target, juce::UndoManager* um)
{
    // Keeps to one LFO per target: a second call hands back the one already there, settings
    // untouched, and records nothing for undo.
    if (auto existing = getLFO (target); existing.isValid())
        return existing;

    auto lfo = createLFONode (target.toString());
    lfo.setProperty (IDs::lfoOffset, 0.0, nullptr);
    tree.appendChild (lfo, um);
    return lfo;
}

void SpaceObject::removeLFO (const juce::Identifier& target, juce::UndoManager* um)
{
    removeLFO (tree, target.toString(), um);
}

// Removes the LFO that getLFO finds, and does nothing when the target has none.
void SpaceObject::removeLFO (juce::ValueTree object, const juce::String& target, juce::UndoManager* um)
{
    if (auto lfo = getLFO (object, target); lfo.isValid())
        object.removeChild (lfo, um);
}

//==============================================================================================
void SpaceObject::syncAtomicsFromTree()
{
    position.x.store (readBounded (tree, IDs::posX));
    position.y.store (readBounded (tree, IDs::posY));
    position.z.store (readBounded (tree, IDs::posZ));

    routing.panValue.store (readBounded (tree, IDs::spatialPan, 0.5f));
    routing.filterValue.store (readBounded (tree, IDs::spatialFilter, 1.0f));
    routing.volumeValue.store (readBounded (tree, IDs::spatialVolume, 1.0f));
    // The axis is stored beside the value, with -1 for a parameter that has no binding.
    routing.panAxis.store (getAxisForParam (IDs::spatialPan));
    routing.filterAxis.store (getAxisForParam (IDs::spatialFilter));
    routing.volumeAxis.store (getAxisForParam (IDs::spatialVolume));
    routing.azimuthValue.store (readBounded (tree, IDs::ambiAzimuth, 0.5f));
    routing.elevationValue.store (readBounded (tree, IDs::ambiElevation, 0.5f));
    routing.distanceValue.store (readBounded (tree, IDs::ambiDistance, 0.5f));
    routing.azimuthAxis.store (getAxisForParam (IDs::ambiAzimuth));
    routing.elevationAxis.store (getAxisForParam (IDs::ambiElevation));
    routing.distanceAxis.store (getAxisForParam (IDs::ambiDistance));

    // Covers the registry's complete list, slot i belonging to axisParams()[i], while the routing
    // axes above are held under names of their own.
    for (size_t i = 0; i < axisParams().size(); ++i)
        boundAxes[i].store (getAxisForParam (axisParams()[i]));

    gravityStrength.store (readBounded (tree, IDs::gravity));

    // The masks are put together in locals and stored once each, so a reader never meets a
    // half-built one. Bit i stands for gravityParams()[i], which limits that table to 32 entries.
    // A mode of -1 at index 4 sets bit 4, value 16, in both masks; a mode of 1 there sets it in
    // the receive mask alone.
    uint32_t receive = 0, invert = 0;
    for (size_t i = 0; i < gravityParams().size(); ++i)
    {
        // A parameter that takes no gravity has a null key here; looking that up finds nothing,
        // which reads as mode 0 and leaves both bits clear.
        const int mode = gravityModeOf (tree.getProperty (gravRecvIdForParam (gravityParams()[i])));
        if (mode != 0)
            receive |= (1u << i);
        if (mode < 0)
            invert |= (1u << i);
    }
    gravityReceiveMask.store (receive);
    gravityInvertMask.store (invert);
}

// Called for changes on this node and on nodes below it. In the mirrored cases the atomics are
// refreshed before the listeners hear of it, so a listener that reads them gets the new state. A
// position change raises its own event and returns, without spaceObjectChanged as well.
void SpaceObject::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& key)
{
    if (changed == tree)
    {
        if (isPositionKey (key))
        {
            syncAtomicsFromTree();
            listeners.call ([this] (Listener& l) { l.spaceObjectPositionChanged (*this); });
            return;
        }

        if (isMirroredKey (key))
            syncAtomicsFromTree();

        listeners.call ([this] (Listener& l) { l.spaceObjectChanged (*this); });
        return;
    }

    // A binding edited in place, say its bindAxis set from 0 to 2, alters the routing as much as a
    // new one does. Changes inside LFOs and path points match neither test and raise no event
    // here.
    if (changed.hasType (IDs::axisBinding) && changed.getParent() == tree)
    {
        syncAtomicsFromTree();
        listeners.call ([this] (Listener& l) { l.spaceObjectChanged (*this); });
    }
}

void SpaceObject::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // Adding a path point or an LFO gets past this without an event, since neither is part of the
    // mirror. Undoing the removal of a binding also arrives here, which puts its axis back in the
    // atomics.
    if (parent == tree && child.hasType (IDs::axisBinding))
    {
        syncAtomicsFromTree();
        listeners.call ([this] (Listener& l) { l.spaceObjectChanged (*this); });
    }
}

void SpaceObject::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The binding has already left the tree at this point, so the parent passed in has to identify
    // it, and the sync finds no binding and stores -1 unless another one names the same parameter.
    if (parent == tree && child.hasType (IDs::axisBinding))
    {
        syncAtomicsFromTree();
        listeners.call ([this] (Listener& l) { l.spaceObjectChanged (*this); });
    }
}
