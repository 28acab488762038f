#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/AtomicPosition.h"
#include "model/AtomicSpatialRouting.h"
#include "model/ParameterInfo.h"
#include "model/SpaceObjectType.h"

#include <array>
#include <atomic>
#include <vector>

/** Wrapper of one "spaceObject" node: typed accessors, helpers for path points, axis bindings,
    gravity flags and LFO children, and the lock-free copies the audio thread reads.

    Everything except the copies belongs to the message thread. The copies are refreshed only
    when a key they mirror changes (position, gravity, spatial mapping, axis bindings). */
class SpaceObject : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void spaceObjectChanged (SpaceObject&) {}
        virtual void spaceObjectPositionChanged (SpaceObject&) {}
    };

    static constexpr int numAxisParams = objectparams::NumObjectParams;
    static constexpr int numGravityParams = 3 + objectparams::NumObjectParams;

    explicit SpaceObject (const juce::ValueTree& node);
    ~SpaceObject() override;

    static juce::ValueTree createDefault (const juce::String& name, SpaceObjectType type);

    /** The object parameters that can follow an axis besides the spatial mapping, by ObjectParam
        slot; entry i is the parameter of gravity parameter index i + 3. */
    static const std::array<juce::Identifier, numAxisParams>& axisParams();

    /** The object parameters that can receive gravity, in gravity-parameter-index order (mask
        bit i belongs to entry i): the three axes, then the ObjectParam slots. */
    static const std::array<juce::Identifier, numGravityParams>& gravityParams();

    /** Gravity-receive key of a parameter ("gravRecv" + key with a capital), or an empty
        identifier for parameters that cannot receive gravity. */
    static const juce::Identifier& gravRecvIdForParam (const juce::Identifier& param);

    /** Gravity mode of a stored gravity-receive value: absent 0, a bool true 1 (attract) and
        false 0, any other value truncated to int (its sign tells attract or repel). */
    static int gravityModeOf (const juce::var& storedValue);

    /** A detached "lfo" node for a target with the default rate, depth, shape and phase. */
    static juce::ValueTree createLFONode (const juce::String& target);

    /** The "pathPoint" children of an object node in the one order every reader uses: ascending
        `pathPointIndex`, points that share an index in child order. */
    static std::vector<juce::ValueTree> getPathPointsInOrder (const juce::ValueTree& objectNode);

    const juce::ValueTree& getState() const noexcept { return tree; }

    // Typed accessors ------------------------------------------------------------------------
    juce::String getUUID() const;
    juce::String getName() const;
    void setName (const juce::String&, juce::UndoManager*);
    SpaceObjectType getType() const;
    void setType (SpaceObjectType, juce::UndoManager*);

    float getPosX() const;
    float getPosY() const;
    float getPosZ() const;
    void setPosition (float x, float y, float z, juce::UndoManager*);

    float getGain() const;
    void setGain (float, juce::UndoManager*);
    bool isMuted() const;
    void setMuted (bool, juce::UndoManager*);
    bool isSoloed() const;
    void setSoloed (bool, juce::UndoManager*);

    juce::String getAudioFile() const;
    void setAudioFile (const juce::String&, juce::UndoManager*);
    double getLoopStart() const;
    double getLoopEnd() const;
    void setLoopRange (double start, double end, juce::UndoManager*);
    double getPlaybackRate() const;
    void setPlaybackRate (double, juce::UndoManager*);
    bool isLooping() const;
    void setLooping (bool, juce::UndoManager*);
    juce::String getColour() const;
    void setColour (const juce::String&, juce::UndoManager*);

    int getNumSteps() const;
    void setNumSteps (int, juce::UndoManager*);
    juce::String getStepPattern() const;
    void setStepPattern (const juce::String&, juce::UndoManager*);
    int getSeqLoopMode() const;
    void setSeqLoopMode (int, juce::UndoManager*);
    double getSeqTempo() const;
    void setSeqTempo (double, juce::UndoManager*);
    double getSampleStart() const;
    void setSampleStart (double, juce::UndoManager*);
    double getSampleEnd() const;
    void setSampleEnd (double, juce::UndoManager*);
    double getSeqAttack() const;
    void setSeqAttack (double, juce::UndoManager*);
    double getSeqDecay() const;
    void setSeqDecay (double, juce::UndoManager*);
    juce::String getStepPitches() const;
    void setStepPitches (const juce::String&, juce::UndoManager*);
    int getSeqOctaveTranspose() const;
    void setSeqOctaveTranspose (int, juce::UndoManager*);

    juce::String getLinkedPathUUID() const;
    void setLinkedPathUUID (const juce::String&, juce::UndoManager*);
    double getPathSpeed() const;
    void setPathSpeed (double, juce::UndoManager*);
    int getPathDirection() const;
    void setPathDirection (int, juce::UndoManager*);
    bool isPathLooping() const;
    void setPathLooping (bool, juce::UndoManager*);
    bool isPathFollowing() const;
    void setPathFollowing (bool, juce::UndoManager*);

    double getGrainSize() const;
    void setGrainSize (double, juce::UndoManager*);
    int getGrainDensity() const;
    void setGrainDensity (int, juce::UndoManager*);
    double getGrainPosition() const;
    void setGrainPosition (double, juce::UndoManager*);
    double getGrainSpread() const;
    void setGrainSpread (double, juce::UndoManager*);
    double getGrainSpeed() const;
    void setGrainSpeed (double, juce::UndoManager*);
    double getGrainPitch() const;
    void setGrainPitch (double, juce::UndoManager*);
    int getGrainEnvelope() const;
    void setGrainEnvelope (int, juce::UndoManager*);

    float getAmbiAzimuth() const;
    void setAmbiAzimuth (float, juce::UndoManager*);
    float getAmbiElevation() const;
    void setAmbiElevation (float, juce::UndoManager*);
    float getAmbiDistance() const;
    void setAmbiDistance (float, juce::UndoManager*);
    float getSpatialPan() const;
    void setSpatialPan (float, juce::UndoManager*);
    float getSpatialFilter() const;
    void setSpatialFilter (float, juce::UndoManager*);
    float getSpatialVolume() const;
    void setSpatialVolume (float, juce::UndoManager*);
    float getGravity() const;
    void setGravity (float, juce::UndoManager*);

    int getMidiOutCCX() const;
    void setMidiOutCCX (int, juce::UndoManager*);
    int getMidiOutCCY() const;
    void setMidiOutCCY (int, juce::UndoManager*);
    int getMidiOutCCZ() const;
    void setMidiOutCCZ (int, juce::UndoManager*);
    juce::String getMidiOutDevice() const;
    void setMidiOutDevice (const juce::String&, juce::UndoManager*);

    // Path points (ordinals count "pathPoint" children in child order) ------------------------
    int getNumPathPoints() const;
    juce::ValueTree getPathPoint (int ordinal) const;
    void addPathPoint (float x, float y, float z, juce::UndoManager*);
    void removePathPoint (int ordinal, juce::UndoManager*);
    void movePathPoint (int ordinal, float x, float y, float z, juce::UndoManager*);

    // Axis bindings --------------------------------------------------------------------------
    int getAxisForParam (const juce::Identifier& param) const;
    void setAxisBinding (const juce::Identifier& param, int axis, juce::UndoManager*);
    void clearAxisBinding (const juce::Identifier& param, juce::UndoManager*);
    std::vector<juce::Identifier> getParamsForAxis (int axis) const;

    /** The same on any object node, for views that read and edit a node without holding a
        SpaceObject over it; a parameter is named by its target text ("gain", "slot:mix"). */
    static int getAxisForParam (const juce::ValueTree& object, const juce::String& param);
    static void setAxisBinding (juce::ValueTree object, const juce::String& param, int axis, juce::UndoManager*);
    static void clearAxisBinding (juce::ValueTree object, const juce::String& param, juce::UndoManager*);

    // Gravity --------------------------------------------------------------------------------
    bool isGravityReceptive (const juce::Identifier& key) const;
    void setGravityReceptive (const juce::Identifier& key, bool, juce::UndoManager*);
    int getGravityMode (const juce::Identifier& key) const;
    void setGravityMode (const juce::Identifier& key, int mode, juce::UndoManager*);

    // LFO children ---------------------------------------------------------------------------
    bool hasLFO (const juce::Identifier& target) const;
    juce::ValueTree getLFO (const juce::Identifier& target) const;
    juce::ValueTree addLFO (const juce::Identifier& target, juce::UndoManager*);
    void removeLFO (const juce::Identifier& target, juce::UndoManager*);

    /** The same on any object node (see getAxisForParam). Of several LFOs on one target the
        first in child order is the one: the engine runs it, and the menus edit and remove it. */
    static juce::ValueTree getLFO (const juce::ValueTree& object, const juce::String& target);
    static void removeLFO (juce::ValueTree object, const juce::String& target, juce::UndoManager*);

    // Audio-thread copies --------------------------------------------------------------------
    void syncAtomicsFromTree();

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    juce::ValueTree tree;

public:
    AtomicPosition position;
    AtomicSpatialRouting routing;
    std::array<std::atomic<int>, numAxisParams> boundAxes;
    std::atomic<float> gravityStrength { 0.0f };
    std::atomic<uint32_t> gravityReceiveMask { 0 };
    std::atomic<uint32_t> gravityInvertMask { 0 };

    static_assert (std::atomic<uint32_t>::is_always_lock_free);

private:
    juce::ListenerList<Listener> listeners;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceObject)
};
