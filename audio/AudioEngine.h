#pragma once

#include "audio/FXChainProcessor.h"
#include "audio/FXChainSync.h"
#include "audio/GranularProcessor.h"
#include "audio/HrtfBinauralDecoder.h"
#include "audio/LatencyDelay.h"
#include "audio/LFOProcessor.h"
#include "audio/MasterProcessor.h"
#include "audio/Modulation.h"
#include "audio/ObjectMirror.h"
#include "audio/PendingValues.h"
#include "audio/RenderExclusion.h"
#include "audio/RenderHandoff.h"
#include "audio/SeqLockSnapshot.h"
#include "audio/SpatialProcessor.h"
#include "audio/SpectrumAnalyser.h"
#include "audio/StepSequencerProcessor.h"
#include "audio/TransportController.h"
#include "audio/TransportPlayHead.h"
#include "audio/WaveLooperProcessor.h"
#include "model/Composition.h"
#include "model/SpaceObject.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class PluginManager;
class RecordingManager;

/** Turns the active space into sound: one processing chain per object of the observed space
    (source, spatial mapping, effect chain, LFOs), the space's own effect chain, modulation,
    the binaural decoder, the master bus and the recorder, rendered once per device block.

    Threads. Every public operation runs on the message thread unless its comment says
    otherwise. The audio thread only try-enters `engineLock`, once per device block, and renders
    silence when it cannot; it never reads the document tree, allocates, frees or builds a
    string: everything it needs is resolved on the message thread (the mirrors, the parsed
    modulation targets, the chain order).

    An edit of a value never takes the lock: a chain's document values (its mirror, with the
    routes resolved from it) are built whole on the message thread and handed to the render
    through a RenderHandoff; source and built-in effect parameters the render also modulates are
    posted as PendingValues and applied by the render at the start of its next block, which keeps
    it their one writer; LFO settings, the other source settings and hosted plug-in parameters
    are atomics. (The message thread hands over the mirror before the values it posts, and the
    render takes the values before the mirror, so a value it applies always comes with a mirror
    that holds it.)

    Only structural changes (chains, LFOs, effect slots, the space) and actions on render state
    (trigger, play and stop, path traversal, a sample hand-over) take the lock, for a swap of a
    few pointers: what they add is built before and what they drop is freed after, never under
    it. The maps of chains and wrappers belong to the message thread alone; the render reaches
    the chains through `activeOrder` and `fadingOrder`, which such a swap replaces. What the
    displays read is published by the render once per block as snapshots that readers copy
    out. */
class AudioEngine : public juce::AudioIODeviceCallback,
                    public juce::ValueTree::Listener,
                    public TransportController::Listener,
                    public Composition::Listener
{
public:
    //==========================================================================================
    // Display records: every value is a copy, none points into a processor.

    struct WaveformInfo
    {
        std::vector<float> peaks;
        juce::uint64 peaksVersion = 0; // which peaks `peaks` holds: equal versions, equal peaks
        float playheadPosition = 0.0f;
        bool isPlaying = false;
        float rangeStart = 0.0f;
        float rangeEnd = 1.0f;
    };

    struct StepSequencerInfo
    {
        int numSteps = 0;
        std::vector<bool> pattern;
        std::vector<double> pitches;
        int currentStep = 0;
        bool isRunning = false;
    };

    struct GrainSnapshotInfo
    {
        float position = 0.0f;
        float progress = 0.0f;
        float gainL = 0.0f;
        float gainR = 0.0f;
    };

    struct GranularInfo
    {
        std::vector<GrainSnapshotInfo> grains;
        int density = 0;
        float position = 0.0f;
        float spread = 0.0f;
        bool isPlaying = false;
    };

    //==========================================================================================
    /** An effect parameter that modulation moves, resolved from its "slot:key" text against the
        object's mirror on the message thread. */
    struct EffectRoute
    {
        juce::String slotUuid;
        juce::Identifier key; // the built-in parameter's key; null for a plug-in parameter
        int slot = -1;        // index in the mirror's effectSlots; -1 when no such slot
        int builtIn = -1;     // 0..7
        int pluginParam = -1; // the plug-in's parameter index
        int exposed = -1;     // index in the slot's exposedParams; -1 when not exposed
        int pluginState = -1; // index in ModulationRoutes::pluginParams
    };

    /** An exposed plug-in parameter that some modulation can move. The render notes which ones
        it moved in a block, so that one it stops moving gets its stored value back once. */
    struct ModulatedPluginParam
    {
        juce::String slotUuid;
        int paramIndex = 0;
        float storedValue = 0.0f; // normalised
        bool hasStoredValue = false;
        bool movedLastBlock = false;
        bool movedThisBlock = false;
    };

    struct GravityPluginRoute
    {
        int slot = 0;
        int exposed = 0;
        int paramIndex = 0;
        int pluginState = -1;
        LFOProcessor* lfo = nullptr; // the LFO on the same parameter, if any
    };

    /** Everything a chain's modulation needs besides the mirror values, resolved on the message
        thread whenever the chain's LFOs or mirror change. */
    struct ModulationRoutes
    {
        std::vector<LFOProcessor*> allLfos; // every LFO of the chain, each advanced once a block
        std::array<LFOProcessor*, 3> positionLfos {};
        std::array<LFOProcessor*, modulation::NumObjectParams> paramLfos {};
        std::vector<std::pair<LFOProcessor*, EffectRoute>> effectLfos;
        std::vector<std::pair<int, EffectRoute>> effectAxes;                                          // bound axis, parameter
        std::vector<std::array<LFOProcessor*, modulation::numBuiltInEffectParams>> builtInLfosBySlot; // first 8 slots
        std::vector<GravityPluginRoute> gravityPluginParams;
        std::vector<ModulatedPluginParam> pluginParams;
    };

    /** A chain's document values as the render uses them for whole blocks: built on the message
        thread, read by the render, never changed once handed over except for the render's own
        notes in the routes' plug-in parameters. */
    struct MirrorState
    {
        ObjectMirror mirror;
        ModulationRoutes routes;
    };

    /** What the display queries read, published by the render once per block. The canvas
        reads it for every object on every frame, so it is kept to a few words. */
    struct ChainDisplay
    {
        std::array<float, 3> position { 0.0f, 0.5f, 0.5f };
        float traversalPosition = 0.0f;
        bool traversalActive = false;
    };

    /** The gravity offsets the display queries read: a kilobyte, published only when they change. */
    struct GravityDisplay
    {
        std::array<float, modulation::NumObjectParams> gravityOffsets {};
        std::array<std::array<float, modulation::numEffectGravityParams>, modulation::numEffectGravitySlots> fxGravityOffsets {};
    };

    /** One object's processing record. Movable, not copyable; owns everything but `object`. */
    struct ObjectChain
    {
        ObjectChain() = default;
        ObjectChain (ObjectChain&&) noexcept = default;
        ObjectChain& operator= (ObjectChain&&) noexcept = default;

        SpaceObject* object = nullptr;
        std::unique_ptr<SpaceObjectProcessor> source;
        std::unique_ptr<SpatialProcessor> spatial;
        std::unique_ptr<FXChainProcessor> effectChain;
        /** Message thread: the LFOs by target. The render reaches them through its MirrorState. */
        std::map<juce::String, std::unique_ptr<LFOProcessor>> lfos;
        std::unique_ptr<AtomicPosition> modulatedPosition;
        std::unique_ptr<SpectrumAnalyser> spectrum;
        std::array<float, modulation::NumObjectParams> gravityOffsets {};
        double traversalPosition = 0.0;
        int traversalDirection = 1;
        bool traversalActive = false;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoother { 1.0f };
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> muteSmoother { 1.0f };
        std::array<std::array<float, modulation::numEffectGravityParams>, modulation::numEffectGravitySlots> fxGravityOffsets {};
        std::array<float, 4> lastAmbisonicGains {};
        bool lastAmbisonicGainsValid = false;

        // Set when the chain is built (message thread).
        SpaceObjectType type = SpaceObjectType::Path;
        WaveLooperProcessor* looper = nullptr;
        StepSequencerProcessor* sequencer = nullptr;
        GranularProcessor* grainCloud = nullptr;

        /** The document values, from the message thread to the render. */
        std::unique_ptr<RenderHandoff<MirrorState>> state;
        /** Source parameters set while the render may run (by ObjectParam index). */
        std::unique_ptr<PendingValues<modulation::NumObjectParams>> pendingSource;
        /** Message thread: the values published last end the modulation of a plug-in parameter,
            which the render puts back when it takes them. */
        bool pluginRestorePending = false;

        // Render state (audio thread, under the lock).
        uint32_t axisBoundSourceParams = 0; // bit p: set from an axis in the last block

        /** Holds the chain's sound back by what the slowest chain of its space delays more than
            it does; null while no chain of the space delays. Replaced only under the lock. */
        std::unique_ptr<LatencyDelay> latencyDelay;

        std::unique_ptr<SeqLockSnapshot<ChainDisplay>> display;
        std::unique_ptr<SeqLockSnapshot<GravityDisplay>> gravityDisplay;
        /** Render: the gravity offsets published last. */
        GravityDisplay shownGravity;

        /** Message thread: the document values the render uses from its next block on. */
        const ObjectMirror& mirror() const noexcept { return state->latest().mirror; }
        /** Audio thread (or with the render kept out): the values of the block being rendered. */
        MirrorState& rendered() noexcept { return state->live(); }

        JUCE_DECLARE_NON_COPYABLE (ObjectChain)
    };

    //==========================================================================================
    /** Hosted plug-ins are found through `pluginManager`; with null, through the running
        application's plug-in manager. */
    explicit AudioEngine (Composition& composition, PluginManager* pluginManager = nullptr);
    ~AudioEngine() override;

    // Object graph ------------------------------------------------------------------------------
    void observeSpace (juce::ValueTree space);
    void addObject (SpaceObject& object);
    void removeObject (const juce::String& uuid);
    void removeAllObjects();
    void loadFileForObject (const juce::String& uuid, const juce::File& file);
    void setCrossfadeTime (float seconds);

    TransportController& getTransport() noexcept { return transport; }
    double getSampleRate() const noexcept { return currentSampleRate.load(); }
    void setRecordingManager (RecordingManager* manager);

    // Document mirror ---------------------------------------------------------------------------
    void valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void outputModeChanged (Composition&, int newMode) override;
    /** The composition's `tempo` reaches the transport, and through it every plug-in's play head. */
    void compositionChanged (Composition&) override;

    // Render --------------------------------------------------------------------------------------
    /** Audio thread. */
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    /** Signs of life of the device: counts every device callback, rendered or not (a block the
        busy lock or an unprepared engine leaves silent counts too), and every device start, so
        that a device that has just started is not taken for one that stopped calling. Only
        changes of it mean anything (it counts on past the largest value to 0). Any thread. */
    juce::uint32 getDeviceCallbackCount() const noexcept { return deviceCallbacks.load (std::memory_order_relaxed); }
    /** How many device blocks the render has finished (counting on past the largest value to
        0). The live state the display queries read moves as blocks render, so while blocks
        keep coming, an unchanged count means no new live state to read. Any thread. */
    juce::uint32 getRenderedBlockCount() const noexcept { return renderedBlocks.load (std::memory_order_acquire); }
    void audioDeviceStopped() override;
    void transportStateChanged (TransportController::State state) override;
    /** Deletes the fading-out space once its cross-fade has ended. */
    void cleanUpFadeOut();
    /** Runs cleanUpFadeOut when the render has asked for it since the last call (the engine's
        timer calls this; tests may call it to flush the request). Returns whether it ran. */
    bool handleCleanUpRequest();
    /** Resets the hosted plug-ins the render has marked since the last call (the engine's timer
        calls this every 100 ms while the transport runs; tests may call it to flush the request).
        Returns whether any were. */
    bool resetMarkedPlugins();

    /** Makes up for the latencies the hosted plug-ins of the observed space (and of one fading
        out) reported last: every chain gets room to be held back as far as the slowest chain of
        its space delays, then the render holds each back by the difference. The engine calls
        this when chains or slots come and, from its timer, after a plug-in reported a change;
        tests may call it to flush. */
    void updateLatencyCompensation();

    // Modulation ----------------------------------------------------------------------------------
    void triggerPathTraversal (const juce::String& uuid);
    void stopPathTraversal (const juce::String& uuid);
    bool getModulatedPosition (const juce::String& uuid, float& x, float& y, float& z) const;
    float getLFOCurrentValue (const juce::String& uuid, const juce::Identifier& target) const;
    float getGravityInfluence (const juce::String& uuid, const juce::Identifier& param) const;
    float getFXGravityInfluence (const juce::String& uuid, int slot, const juce::Identifier& param) const;
    bool getPathTraversalPosition (const juce::String& uuid, float& t) const;
    bool getSpectrumData (const juce::String& uuid, float* bands) const;
    /** False from an edit that ends the modulation of a hosted plug-in parameter (an LFO or axis
        binding of it gone) until the render has put the stored value back; true otherwise and
        without a chain. Until then the plug-in still holds what modulation set. */
    bool isUpToDate (const juce::String& uuid) const;
    bool evaluatePathAtT (const juce::String& pathUuid, float t, float& x, float& y, float& z) const;

    // Source controls and display queries ---------------------------------------------------------
    /** An object's value as an edit of the document hands it to the engine, without the lock:
        a source parameter for the render's next block, a source setting at once, a file to be
        loaded; values of other parameters, and objects without a chain, are passed over. */
    void setObjectParameter (const juce::String& uuid, const ParameterInfo& parameter, const juce::var& value);
    /** One source parameter or setting by name, as setObjectParameter hands it over; nothing for
        an object of another kind. */
    void setObjectPlaybackRate (const juce::String& uuid, double rate);
    void setObjectLooping (const juce::String& uuid, bool looping);
    void setObjectLoopStart (const juce::String& uuid, double start);
    void setObjectLoopEnd (const juce::String& uuid, double end);
    void setObjectNumSteps (const juce::String& uuid, int steps);
    void setObjectStepPattern (const juce::String& uuid, const juce::String& text);
    void setObjectSeqTempo (const juce::String& uuid, double bpm);
    void setObjectSeqLoopMode (const juce::String& uuid, int mode);
    void setObjectSampleStart (const juce::String& uuid, double start);
    void setObjectSampleEnd (const juce::String& uuid, double end);
    void setObjectSeqAttack (const juce::String& uuid, double seconds);
    void setObjectSeqDecay (const juce::String& uuid, double seconds);
    void setObjectStepPitches (const juce::String& uuid, const juce::String& text);
    void setObjectSeqOctaveTranspose (const juce::String& uuid, int octave);
    void setObjectGrainSize (const juce::String& uuid, float ms);
    void setObjectGrainDensity (const juce::String& uuid, int count);
    void setObjectGrainPosition (const juce::String& uuid, float position);
    void setObjectGrainSpread (const juce::String& uuid, float spread);
    void setObjectGrainSpeed (const juce::String& uuid, float perSecond);
    void setObjectGrainPitch (const juce::String& uuid, float ratio);
    void setObjectGrainEnvelope (const juce::String& uuid, int kind);
    void triggerObject (const juce::String& uuid);
    bool getWaveformInfo (const juce::String& uuid, WaveformInfo& info) const;
    bool getStepSequencerInfo (const juce::String& uuid, StepSequencerInfo& info) const;
    bool getGranularInfo (const juce::String& uuid, GranularInfo& info) const;
    /** The display queries on a chain found once with getChain (message thread, before the
        chains next change): a reader of several for one object looks it up once. */
    static bool getModulatedPosition (const ObjectChain&, float& x, float& y, float& z);
    static bool getSpectrumData (const ObjectChain&, float* bands);
    static bool getWaveformInfo (const ObjectChain&, WaveformInfo& info);
    static bool getStepSequencerInfo (const ObjectChain&, StepSequencerInfo& info);
    static bool getGranularInfo (const ObjectChain&, GranularInfo& info);

    // Effect chains -------------------------------------------------------------------------------
    void syncFXChainFromTree (FXChainProcessor& chain, juce::ValueTree fxChainNode);
    void syncFXSlotParams (FXChainProcessor& chain, juce::ValueTree effectNode);
    void capturePluginStates();
    /** Writes into the document the state of each hosted plug-in of the observed space that
        changed something by itself (in its own editor) since it was last looked at, so that the
        session counts it among its unsaved changes; no undo. `waitForQuiet`: a change still
        under way waits (see FXChainSync::captureOwnChanges). The engine's own timer calls this a
        few times a second; call it with false before asking whether the session has unsaved
        changes. Returns the number of hosted plug-ins looked at. */
    int capturePluginChanges (bool waitForQuiet = false);
    juce::AudioProcessor* getPluginProcessor (const juce::String& objectUuid, bool spaceLevel, const juce::String& slotUuid);
    /** Why a plug-in "effect" node has no instance, or would get none: see FXChainSync. */
    PluginProblem findPluginProblem (const juce::ValueTree& effectNode) const { return fxSync.findPluginProblem (effectNode); }

    // State for tests and tools (message thread) ---------------------------------------------------
    bool isCrossfadeActive() const noexcept { return crossfadeActive.load(); }
    int getNumChains() const noexcept { return (int) chains.size(); }
    int getNumFadingChains() const noexcept { return (int) fadingChains.size(); }
    bool hasChain (const juce::String& uuid) const { return chains.count (uuid) > 0; }
    const ObjectChain* getChain (const juce::String& uuid) const;
    FXChainProcessor* getSpaceFXChain() const noexcept { return spaceFXChain.get(); }
    juce::CriticalSection& getLock() noexcept { return engineLock; }

    // A render that does not come back from a plug-in -----------------------------------------------
    /** A hosted plug-in the render is inside: its names, as they stand in the document now. */
    struct StuckPlugin
    {
        juce::String pluginName;
        juce::String ownerName; // the object's, or the space's
        juce::String slotUuid;
    };

    /** Any thread: where the render marks its calls of hosted plug-ins (see PluginCallMarker);
        a fatal-signal handler may read which plug-in the render is in there. */
    const PluginCallMarker& getPluginCallMarker() const noexcept { return pluginCalls; }
    /** Whether the render is inside a hosted plug-in's call now, or was given up in one: a
        device that stops calling meanwhile is not at fault. Any thread. */
    bool isRenderInPluginCall() const noexcept { return pluginCalls.getCurrent() != nullptr || pluginCalls.isGivenUp(); }
    /** Gives the render up when it has been inside one plug-in call for
        PluginCallMarker::stuckAfterMs (or was given up already), and says in which plug-in;
        nothing while it answers. From then on the engine renders nothing and nothing of it
        waits for the render; edits reach the document only. Such an engine is never to be
        destroyed: the render may still come back into it (see PluginCallMarker). */
    std::optional<StuckPlugin> giveUpStuckRender();
    bool isRenderGivenUp() const noexcept { return pluginCalls.isGivenUp(); }
    /** Message thread: stops the engine's timers and its listening to the document, for an
        engine left to a render that was given up instead of being destroyed. */
    void stopFollowingDocument();

private:
    /** Uuids in the order of their UTF-8 bytes, which is the order of their characters (the
        order of juce::String's own comparison) without decoding them one by one: the canvas
        looks up every object's chain several times on every frame. */
    struct ByteOrder
    {
        bool operator() (const juce::String& a, const juce::String& b) const noexcept
        {
            // The string's own UTF-8 text, without the call toRawUTF8 makes for it.
            return std::strcmp (a.getCharPointer().getAddress(), b.getCharPointer().getAddress()) < 0;
        }
    };
    using ChainMap = std::map<juce::String, ObjectChain, ByteOrder>;
    using WrapperMap = std::map<juce::String, std::unique_ptr<SpaceObject>>;
    /** The chains the render visits, in uuid order, with their keys: pointers into a ChainMap,
        whose nodes never move while they are in it. */
    using Order = std::vector<std::pair<const juce::String*, ObjectChain*>>;
    class CleanUpTimer;
    class PluginResetTimer;
    class PluginChangeTimer;
    /** Message thread: the plug-in reset timer runs while the render runs the chains. */
    void watchForPluginResets (bool chainsRun);
    /** Message thread: the plug-in change timer runs while the engine may hold a plug-in. */
    void watchPluginChanges();

    /** Chains and wrappers out of the render's reach, released and destroyed when this goes
        (after the lock is left): the chains first, then the wrappers they point into. */
    struct Retired
    {
        ChainMap fading;
        WrapperMap fadingWrappers;
        ChainMap current;
        WrapperMap currentWrappers;
        std::unique_ptr<FXChainProcessor> spaceChain;
        Order order;

        ~Retired()
        {
            releaseChains (fading);
            releaseChains (current);
            fading.clear();
            current.clear();
            spaceChain.reset();
            fadingWrappers.clear();
            currentWrappers.clear();
        }
    };

    /** Runs fn on the chain of uuid with the render kept out; nothing without a chain. For
        actions on what the render itself moves (play positions, traversals). */
    template <typename Fn>
    void withChain (const juce::String& uuid, Fn&& fn)
    {
        const auto it = chains.find (uuid);
        if (it == chains.end())
            return;

        const RenderExclusion exclusion (engineLock, &pluginCalls);
        if (exclusion.isHeld())
            fn (it->second);
    }

    /** Runs fn on the chain of uuid without the lock: for settings that are atomics. */
    template <typename Fn>
    void forChain (const juce::String& uuid, Fn&& fn)
    {
        if (const auto it = chains.find (uuid); it != chains.end())
            fn (it->second);
    }

    /** Message thread: fn's result on the chain of uuid, false without one. Only the message
        thread changes the maps, so it may look a chain up without the lock. */
    template <typename Fn>
    bool readChain (const juce::String& uuid, Fn&& fn) const
    {
        const auto it = chains.find (uuid);
        return it != chains.end() && fn (it->second);
    }

    // Object graph (message thread).
    ObjectChain buildChain (SpaceObject& object);
    std::unique_ptr<LFOProcessor> makeLFO (const juce::ValueTree& lfoNode) const;
    void prepareProcessors (ObjectChain& chain) const;
    void prepareChain (ObjectChain& chain) const;
    void warmUpPlugins (FXChainProcessor& chain, int firstSlot = 0) const;
    /** Adds the slot of an "effect" node added to the document to its owner's chain. */
    void addFXSlotFromNode (FXChainProcessor& chain, const juce::ValueTree& effectNode);
    static void applyStoredSourceProperties (ObjectChain& chain, const juce::ValueTree& node);
    static void applySourceSetting (ObjectChain& chain, SourceSetting setting, const juce::var& value);
    void setSourceParamOf (const juce::String& uuid, int param, double value);
    static void releaseChain (ObjectChain& chain);
    static void releaseChains (ChainMap& map);
    static void triggerSource (ObjectChain& chain);
    static void stopSource (ObjectChain& chain);
    void dropFadingSpace (Retired& retired);
    void startChain (ObjectChain& chain) const;
    static Order orderOf (ChainMap& map);
    /** Puts a complete chain in the graph: it reaches the render with the next order swap. */
    void insertChain (const juce::String& uuid, ObjectChain chain);
    /** Takes the chain of uuid (if any) out of the render's order and into `retired`; the
        followers' traversals end in the same swap. */
    void retireChain (const juce::String& uuid, Retired& retired, const std::vector<ObjectChain*>& followers);
    /** Makes `order` what the render visits (the lock held for the swap only); the old order
        comes back in it. False, and nothing swapped, when the render was given up. */
    bool swapActiveOrder (Order& order);
    void startTraversal (ObjectChain& chain) const;
    /** Under the lock: notes the follows of the chains that leave with their space, and puts
        those of a space that comes back where they would be had they never stopped. */
    void noteLeftFollows();
    void resumeLeftFollows();
    /** Under the lock: the transport reaches the follows of spaces that were left as it would
        have reached them. */
    void leftFollowsHearTransport (bool playing);
    static std::shared_ptr<const DecodedAudio> decodeFile (const juce::File& file, bool monoMix);
    static void handOver (ObjectChain& chain, std::shared_ptr<const DecodedAudio> data);

    // Mirror (message thread).
    bool isObjectNode (const juce::ValueTree& node) const;
    ObjectChain* chainOfNode (const juce::ValueTree& objectNode);
    FXChainProcessor* ownerEffectChain (const juce::ValueTree& node);
    void refreshMirror (ObjectChain& chain);
    void refreshMirrorAbove (const juce::ValueTree& node);
    ModulationRoutes resolveRoutes (const ObjectChain& chain, const ObjectMirror& mirror) const;
    std::unique_ptr<MirrorState> readState (const ObjectChain& chain) const;
    /** Hands a chain new document values: at once while no render can run, else for the
        render's next block. */
    void publishState (ObjectChain& chain, std::unique_ptr<MirrorState> next);
    /** A change of the chain's LFOs: the render must stop using the old ones before they go, so
        the new values take over at once, under the lock. */
    void installStateNow (ObjectChain& chain, bool lfoAdded);
    /** Render side: carries the render's notes over to the new values and puts back the
        parameters that nothing modulates any more. */
    static void carryOver (ObjectChain& chain, MirrorState& from, MirrorState& to);
    void setModulatedPositionFromObject (ObjectChain& chain);
    /** Message thread: a source parameter for the render's next block (at once while no render
        can run). */
    void postSourceParam (ObjectChain& chain, int param, double value);
    /** The chain reaches the render: its effect chain swaps slots and posts values from now on. */
    void makeReachable (ObjectChain& chain);

    /** Message thread: see updateLatencyCompensation, for the chains of one space. */
    void makeRoomForLatency (ChainMap& map);

    // Render (audio thread).
    /** The longest latency of the chains the render visits in `order`. */
    static int longestLatency (const Order& order) noexcept;
    /** Holds the chain's signal back by what `spaceLatency` exceeds its own chain's latency;
        false when the chain has no line (nothing to hold back in its space). */
    static bool compensateLatency (ObjectChain& chain, juce::AudioBuffer<float>& buffer, int spaceLatency) noexcept;
    /** Applies what the message thread posted and hands over since the last block. */
    void takeEdits() noexcept;
    void renderBlock (float* const* outputs, int numOutputs, int offset, int n);
    void advanceModulation (int n);
    void applyGravity();
    void publishDisplays();
    void renderObject (const juce::String& uuid, ObjectChain& chain, int n, bool anySolo, bool fading, float fadeIn,
                       bool binaural, bool multitrack);
    void renderFadingObject (const juce::String& uuid, ObjectChain& chain, int n, bool anySolo, float fadeOut,
                             bool multitrack);
    /** Source, spatial stage and effects; true when the two channels it leaves are known equal. */
    bool runChainProcessors (ObjectChain& chain, juce::AudioBuffer<float>& buffer);
    /** Adds the object buffer to the ambisonic bus; channelsIdentical: its left channel is its
        mono signal as it stands. */
    void encodeAmbisonic (ObjectChain& chain, const std::array<float, modulation::NumObjectParams>& offsets, int n,
                          bool channelsIdentical);
    void applySourceAxisBindings (ObjectChain& chain, const float* position);
    uint32_t applySourceOffsets (ObjectChain& chain, const std::array<float, modulation::NumObjectParams>& offsets);
    void restoreSourceParams (ObjectChain& chain, uint32_t params);
    void applyEffectModulation (ObjectChain& chain, const float* position);
    void restoreEffectParams (ObjectChain& chain);
    /** Forwards one of the modulatable source parameters (PlaybackRate .. GrainPitch) to the
        chain's source when it is of the parameter's kind: the one mapping the setters, the build
        and the render share. */
    static void setSourceParam (ObjectChain& chain, int param, double value);
    static double sourceBaseValue (const ObjectChain& chain, int param);
    /** The render's evaluatePathAtT: the path chain found in the render's own order, its points
        from the values of this block. */
    bool evaluatePathForRender (const juce::String& pathUuid, float t, float& x, float& y, float& z) const noexcept;
    static juce::AudioBuffer<float> clearedView (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept;
    bool recorderMode (int mode) const noexcept;

    //==========================================================================================
    Composition& composition;
    TransportController transport;
    std::unique_ptr<MasterProcessor> masterProcessor;
    ChainMap chains;
    WrapperMap spaceObjects;
    std::unique_ptr<FXChainProcessor> spaceFXChain;
    juce::ValueTree observedSpace;
    juce::ValueTree observedObjects;
    juce::AudioBuffer<float> mixBuffer;
    juce::AudioBuffer<float> objectBuffer;
    juce::AudioBuffer<float> ambisonicBuffer;
    juce::AudioBuffer<float> monoBuffer;
    HrtfBinauralDecoder hrtfDecoder;
    std::atomic<int> outputMode { 0 };
    std::atomic<double> currentSampleRate { 44100.0 };
    std::atomic<int> currentBlockSize { 512 };
    std::atomic<bool> prepared { false };
    ChainMap fadingChains;
    WrapperMap fadingObjects;
    std::atomic<float> crossfadeTime { 0.3f };
    double crossfadeProgress = 1.0;
    std::atomic<bool> crossfadeActive { false };
    std::atomic<RecordingManager*> recordingManager { nullptr };
    std::atomic<juce::uint32> deviceCallbacks { 0 };
    std::atomic<juce::uint32> renderedBlocks { 0 };
    TransportPlayHead playHead { transport, currentSampleRate };
    int activeLatency = 0, fadingLatency = 0; // render: longestLatency of each space this block

    /** A follow of a space that was left: where it stood and the render's sample count then. */
    struct LeftFollow
    {
        juce::ValueTree node; // the object's, to know it again
        modulation::Traversal traversal;
        juce::uint64 leftAt = 0;
    };
    std::map<juce::String, LeftFollow> leftFollows; // by uuid; message thread, written under the lock
    juce::uint64 modulationSamples = 0;             // samples modulation has moved by; under the lock

    FXChainSync fxSync;
    // What the render visits; replaced only under the lock.
    Order activeOrder;           // chains, uuid order
    Order fadingOrder;           // fadingChains, uuid order
    juce::MidiBuffer midiBuffer; // stays empty
    std::atomic<bool> cleanUpRequested { false };
    std::unique_ptr<CleanUpTimer> cleanUpTimer;
    std::atomic<bool> pluginResetRequested { false };
    std::unique_ptr<PluginResetTimer> pluginResetTimer;
    std::unique_ptr<PluginChangeTimer> pluginChangeTimer;

    juce::CriticalSection engineLock;
    /** Which hosted plug-in the render is in; tells a render that never comes back from one. */
    PluginCallMarker pluginCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
