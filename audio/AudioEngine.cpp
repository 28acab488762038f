#include "audio/AudioEngine.h"

#include "audio/AudioFileLoader.h"
#include "audio/RecordingManager.h"
#include "model/IDs.h"
#include "model/ParameterRanges.h"

#include <limits>

//==============================================================================================
/** Carries the render's clean-up request to the message thread: the render only sets an atomic
    flag (it may not allocate or wait), and this timer, owned by the engine and so gone with it,
    polls the flag while a cross-fade is pending. */
class AudioEngine::CleanUpTimer : public juce::Timer
{
public:
    explicit CleanUpTimer (AudioEngine& e) : engine (e) {}

    void timerCallback() override
    {
        engine.handleCleanUpRequest();

        if (engine.fadingChains.empty() && ! engine.crossfadeActive.load())
            stopTimer();
    }

private:
    AudioEngine& engine;
};

/** Carries the render's requests to reset hosted plug-ins (after a sample that was not finite) to
    the message thread: a plug-in resets by deactivating, which the render may not do. The render
    runs the chains only while the transport runs, so the timer runs only then too. */
class AudioEngine::PluginResetTimer : public juce::Timer
{
public:
    explicit PluginResetTimer (AudioEngine& e) : engine (e) {}
    void timerCallback() override { engine.resetMarkedPlugins(); }

private:
    AudioEngine& engine;
};

void AudioEngine::watchForPluginResets (bool chainsRun)
{
    // What the last blocks before a change marked is reset now, before the chains run again.
    resetMarkedPlugins();
    if (! chainsRun)
        pluginResetTimer->stopTimer();
    else if (! pluginResetTimer->isTimerRunning())
        pluginResetTimer->startTimer (100);
}

/** Lets the document follow what hosted plug-ins change by themselves (in their own editors): a
    few times a second, while the engine holds a plug-in, the state of each plug-in that changed
    goes into its node (see FXChainSync::captureOwnChanges). */
class AudioEngine::PluginChangeTimer : public juce::Timer
{
public:
    explicit PluginChangeTimer (AudioEngine& e) : engine (e) {}

    void timerCallback() override
    {
        engine.updateLatencyCompensation(); // a plug-in may have reported a new latency
        if (engine.capturePluginChanges (true) == 0)
            stopTimer();
    }

private:
    AudioEngine& engine;
};

void AudioEngine::watchPluginChanges()
{
    if (! pluginChangeTimer->isTimerRunning())
        pluginChangeTimer->startTimer (150);
}

//==============================================================================================
AudioEngine::AudioEngine (Composition& c, PluginManager* pluginManager)
    : composition (c),
      masterProcessor (std::make_unique<MasterProcessor>()),
      outputMode (c.getOutputMode()),
      fxSync (pluginManager),
      cleanUpTimer (std::make_unique<CleanUpTimer> (*this)),
      pluginResetTimer (std::make_unique<PluginResetTimer> (*this)),
      pluginChangeTimer (std::make_unique<PluginChangeTimer> (*this))
{
    transport.setTempo (composition.getTempo());
    transport.addListener (this);
    composition.addListener (this);
}

void AudioEngine::compositionChanged (Composition&)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto tempo = composition.getTempo(); tempo != transport.getTempo())
        transport.setTempo (tempo);
}

AudioEngine::~AudioEngine()
{
    stopFollowingDocument();
    transport.removeListener (this);

    cleanUpFadeOut();
    removeAllObjects();

    // Anything still fading (a cross-fade that had not ended) goes with the engine.
    Retired retired;
    {
        const RenderExclusion exclusion (engineLock, &pluginCalls);
        if (exclusion.isHeld())
            dropFadingSpace (retired);
    }

    spaceObjects.clear();
}

void AudioEngine::stopFollowingDocument()
{
    cleanUpTimer->stopTimer();
    pluginResetTimer->stopTimer();
    pluginChangeTimer->stopTimer();
    composition.removeListener (this);

    if (observedObjects.isValid())
        observedObjects.removeListener (this);
    if (observedSpace.isValid())
        observedSpace.removeListener (this);
}

void AudioEngine::setRecordingManager (RecordingManager* manager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    recordingManager.store (manager);
}

void AudioEngine::setCrossfadeTime (float seconds)
{
    crossfadeTime.store (std::isnan (seconds) ? 0.0f : juce::jlimit (0.0f, 10.0f, seconds));
}

//==============================================================================================
const AudioEngine::ObjectChain* AudioEngine::getChain (const juce::String& uuid) const
{
    const auto it = chains.find (uuid);
    return it != chains.end() ? &it->second : nullptr;
}

AudioEngine::Order AudioEngine::orderOf (ChainMap& map)
{
    Order order;
    order.reserve (map.size());
    for (auto& [uuid, chain] : map)
        order.emplace_back (&uuid, &chain);
    return order;
}

bool AudioEngine::swapActiveOrder (Order& order)
{
    const RenderExclusion exclusion (engineLock, &pluginCalls);
    if (exclusion.isHeld())
        std::swap (activeOrder, order);
    return exclusion.isHeld();
}

void AudioEngine::makeReachable (ObjectChain& chain)
{
    if (chain.effectChain != nullptr)
    {
        chain.effectChain->setPlayHead (&playHead);
        chain.effectChain->setRenderLock (&engineLock, &pluginCalls);
    }
}

void AudioEngine::updateLatencyCompensation()
{
    JUCE_ASSERT_MESSAGE_THREAD
    makeRoomForLatency (chains);
    makeRoomForLatency (fadingChains);
}

void AudioEngine::makeRoomForLatency (ChainMap& map)
{
    // A plug-in that reports a latency beyond this is held to it: its object comes late by the
    // rest rather than every object taking that much memory.
    constexpr double longestCompensatedSeconds = 4.0;
    const int most = (int) (longestCompensatedSeconds * currentSampleRate.load());

    int bound = 0;
    for (auto& [uuid, chain] : map)
        if (chain.effectChain != nullptr)
            bound = juce::jmax (bound, chain.effectChain->getLatencyBound());
    bound = juce::jmin (bound, most);

    // Room first, made before the lock and swapped in under it (the old lines go after it);
    // only then does the render make up for the new latencies.
    std::vector<std::pair<ObjectChain*, std::unique_ptr<LatencyDelay>>> grown;
    for (auto& [uuid, chain] : map)
        if (chain.effectChain != nullptr && bound > 0
            && (chain.latencyDelay == nullptr || chain.latencyDelay->getCapacity() < bound))
            grown.emplace_back (&chain, std::make_unique<LatencyDelay> (bound));

    if (! grown.empty())
    {
        const RenderExclusion exclusion (engineLock, &pluginCalls);
        if (! exclusion.isHeld())
            return; // the render was given up: nothing it may reach is swapped
        for (auto& [chain, line] : grown)
            std::swap (chain->latencyDelay, line);
    }

    for (auto& [uuid, chain] : map)
        if (chain.effectChain != nullptr)
            chain.effectChain->takeReportedLatencies();
}

void AudioEngine::releaseChain (ObjectChain& chain)
{
    if (chain.source == nullptr)
        return;

    chain.source->releaseResources();
    chain.spatial->releaseResources();
    chain.effectChain->releaseResources();
}

void AudioEngine::releaseChains (ChainMap& map)
{
    for (auto& [uuid, chain] : map)
        releaseChain (chain);
}

//==============================================================================================
std::unique_ptr<LFOProcessor> AudioEngine::makeLFO (const juce::ValueTree& node) const
{
    auto lfo = std::make_unique<LFOProcessor>();

    // Rate, depth, shape and phase read as 0 when absent; offset and slew keep their defaults.
    for (const auto* key : { &IDs::lfoRate, &IDs::lfoDepth, &IDs::lfoShape, &IDs::lfoPhase })
        lfo->setFromStored (*key, node[*key]);
    for (const auto* key : { &IDs::lfoOffset, &IDs::lfoSlew })
        if (node.hasProperty (*key))
            lfo->setFromStored (*key, node[*key]);

    if (prepared.load())
        lfo->prepare (currentSampleRate.load());

    return lfo;
}

AudioEngine::ObjectChain AudioEngine::buildChain (SpaceObject& object)
{
    ObjectChain chain;
    chain.object = &object;
    chain.display = std::make_unique<SeqLockSnapshot<ChainDisplay>>();
    chain.gravityDisplay = std::make_unique<SeqLockSnapshot<GravityDisplay>>();
    chain.pendingSource = std::make_unique<PendingValues<modulation::NumObjectParams>>();

    const auto& node = object.getState();
    // The enum holds any stored int, so an unknown kind is told apart from the four.
    const auto storedType = static_cast<SpaceObjectType> ((int) node[IDs::type]);
    chain.type = spaceObjectTypeFromInt (toInt (storedType)) == storedType ? storedType : SpaceObjectType::Path;

    switch (storedType)
    {
        case SpaceObjectType::WaveLooper: chain.source = std::make_unique<WaveLooperProcessor> (object.position); break;
        case SpaceObjectType::StepSequencer: chain.source = std::make_unique<StepSequencerProcessor> (object.position); break;
        case SpaceObjectType::GrainCloud: chain.source = std::make_unique<GranularProcessor> (object.position); break;
        case SpaceObjectType::Path:
            chain.modulatedPosition = std::make_unique<AtomicPosition>();
            setModulatedPositionFromObject (chain);
            chain.state = std::make_unique<RenderHandoff<MirrorState>> (readState (chain));
            return chain;
        default: break; // an unknown kind: processors without a source, never heard
    }

    chain.looper = dynamic_cast<WaveLooperProcessor*> (chain.source.get());
    chain.sequencer = dynamic_cast<StepSequencerProcessor*> (chain.source.get());
    chain.grainCloud = dynamic_cast<GranularProcessor*> (chain.source.get());

    chain.modulatedPosition = std::make_unique<AtomicPosition>();
    chain.spatial = std::make_unique<SpatialProcessor> (*chain.modulatedPosition, object.routing);
    chain.spatial->outputModePtr = &outputMode;
    chain.effectChain = std::make_unique<FXChainProcessor>();
    chain.spectrum = std::make_unique<SpectrumAnalyser>();
    setModulatedPositionFromObject (chain);

    // Of two LFOs on one target the first runs, the one the LFO editor shows.
    for (const auto& child : node)
        if (child.hasType (IDs::lfo))
            if (const auto target = child[IDs::lfoTarget].toString(); chain.lfos.count (target) == 0)
                chain.lfos[target] = makeLFO (child);

    if (const auto fx = node.getChildWithName (IDs::fxChain); fx.isValid())
        syncFXChainFromTree (*chain.effectChain, fx);

    if (prepared.load())
        prepareChain (chain);

    chain.state = std::make_unique<RenderHandoff<MirrorState>> (readState (chain));
    return chain;
}

void AudioEngine::prepareProcessors (ObjectChain& chain) const
{
    const double rate = currentSampleRate.load();
    const int blockSize = currentBlockSize.load();

    if (chain.source != nullptr)
        chain.source->prepareToPlay (rate, blockSize);
    if (chain.spatial != nullptr)
        chain.spatial->prepareToPlay (rate, blockSize);
    if (chain.effectChain != nullptr)
    {
        chain.effectChain->prepareToPlay (rate, blockSize);
        warmUpPlugins (*chain.effectChain);
    }

    chain.gainSmoother.reset (rate, 0.02);
    chain.muteSmoother.reset (rate, 0.01);
}

void AudioEngine::prepareChain (ObjectChain& chain) const
{
    prepareProcessors (chain);

    // A chain built while the device runs starts at its object's place and level, not gliding
    // in: its first play would otherwise start louder than every later one.
    if (chain.spatial != nullptr)
        chain.spatial->snapToPosition();

    // An object at gain 0 starts silent instead of ramping down from unity.
    const auto& node = chain.object->getState();
    const float gain = (float) (double) node[IDs::gain];
    chain.gainSmoother.setCurrentAndTargetValue (gain > 0.0f ? gain : 0.0f);
    chain.muteSmoother.setCurrentAndTargetValue ((bool) node.getProperty (IDs::muted, false) ? 0.0f : 1.0f);
}

void AudioEngine::warmUpPlugins (FXChainProcessor& chain, int firstSlot) const
{
    if (! prepared.load())
        return;

    // A hosted plug-in sizes some of its host-side buffers in its first block after a prepare.
    // That block runs here, on silence, before the audio thread can reach the plug-in.
    for (int i = firstSlot; i < chain.getNumEffects(); ++i)
        chain.warmUpPlugin (i);
}

void AudioEngine::applyStoredSourceProperties (ObjectChain& chain, const juce::ValueTree& node)
{
    // The modulatable parameters take the setters' own path; a stored rate of 0 or below is not
    // applied on build.
    for (int p = objectparams::firstSourceParam; p <= objectparams::lastSourceParam; ++p)
    {
        const auto& parameter = ParameterRegistry::objectParam (p);
        if (! node.hasProperty (parameter.getKey()))
            continue;

        if (const auto value = parameter.clamp ((double) node[parameter.getKey()]); p != modulation::PlaybackRate || value > 0.0)
            setSourceParam (chain, p, value);
    }

    // The settings in their own order (the step count before the pattern it cuts); looping
    // applies its absent value too.
    for (int s = 0; s < ParameterRegistry::numSourceSettings; ++s)
    {
        const auto setting = static_cast<SourceSetting> (s);
        const auto& parameter = ParameterRegistry::sourceSetting (setting);
        if (node.hasProperty (parameter.getKey()) || setting == SourceSetting::looping)
            applySourceSetting (chain, setting, ParameterRanges::clamp (parameter.getKey(), parameter.read (node)));
    }
}

//==============================================================================================
std::shared_ptr<const DecodedAudio> AudioEngine::decodeFile (const juce::File& file, bool monoMix)
{
    return AudioFileLoader::load (file, monoMix);
}

void AudioEngine::handOver (ObjectChain& chain, std::shared_ptr<const DecodedAudio> data)
{
    if (chain.source != nullptr)
        chain.source->setSharedFileData (std::move (data));
}

void AudioEngine::loadFileForObject (const juce::String& uuid, const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Only the message thread changes the chains, so the one found here is still there when
    // the lock is taken; without one (or without a source) the data would only be dropped.
    const auto it = chains.find (uuid);
    if (it == chains.end() || it->second.source == nullptr)
        return;

    auto& chain = it->second;
    auto data = decodeFile (file, chain.grainCloud != nullptr);
    if (data == nullptr)
        return;

    // Mixed and measured before the lock; the old sample goes after it.
    auto sample = chain.source->prepareSample (std::move (data));
    {
        const RenderExclusion exclusion (engineLock, &pluginCalls);
        if (! exclusion.isHeld())
            return;
        chain.source->swapSample (sample);

        if (transport.getState() != TransportController::Stopped)
            triggerSource (chain);
    }
}

//==============================================================================================
void AudioEngine::dropFadingSpace (Retired& retired)
{
    // Called under the lock: the render stops visiting the fading chains, which go with
    // `retired` once the lock is left (their order's memory too).
    std::swap (fadingOrder, retired.order);
    retired.fading = std::move (fadingChains);
    retired.fadingWrappers = std::move (fadingObjects);
    fadingChains.clear();
    fadingObjects.clear();
}

void AudioEngine::observeSpace (juce::ValueTree space)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A render that was given up would never hear the new space: nothing is built for it.
    if (pluginCalls.isGivenUp())
        return;

    if (observedObjects.isValid())
        observedObjects.removeListener (this);
    if (observedSpace.isValid())
        observedSpace.removeListener (this);

    // Plug-in settings made in their editors since the last save would be lost with the
    // instances; the document keeps them.
    for (auto& [uuid, chain] : chains)
        if (chain.effectChain != nullptr)
            FXChainSync::capturePluginStates (*chain.effectChain);
    if (spaceFXChain != nullptr)
        FXChainSync::capturePluginStates (*spaceFXChain);

    // Everything is built and decoded before the lock is taken; the current space keeps
    // sounding meanwhile, and its cross-fade starts only when the new chains are swapped in.
    std::unique_ptr<FXChainProcessor> newSpaceChain;
    ChainMap newChains;
    WrapperMap newWrappers;

    if (space.isValid())
    {
        newSpaceChain = std::make_unique<FXChainProcessor>();
        if (prepared.load())
            newSpaceChain->prepareToPlay (currentSampleRate.load(), currentBlockSize.load());
        if (const auto fx = space.getChildWithName (IDs::fxChain); fx.isValid())
            syncFXChainFromTree (*newSpaceChain, fx);
        warmUpPlugins (*newSpaceChain);
        newSpaceChain->setPlayHead (&playHead);
        newSpaceChain->setRenderLock (&engineLock, &pluginCalls);

        for (const auto& child : space.getChildWithName (IDs::objects))
        {
            if (! child.hasType (IDs::spaceObject))
                continue;

            const auto uuid = child[IDs::uuid].toString();

            // Of two objects with one uuid the later one counts: its predecessor's chain goes
            // before the wrapper it points into.
            newChains.erase (uuid);
            auto& wrapper = newWrappers[uuid];
            wrapper = std::make_unique<SpaceObject> (child);

            auto chain = buildChain (*wrapper);

            if (const auto path = child[IDs::audioFile].toString(); path.isNotEmpty() && chain.source != nullptr)
                if (auto data = decodeFile (juce::File (path), chain.grainCloud != nullptr))
                    handOver (chain, std::move (data));

            applyStoredSourceProperties (chain, child);
            makeReachable (chain);
            newChains.emplace (uuid, std::move (chain));
        }

        // The new space starts with its objects lined up.
        makeRoomForLatency (newChains);
    }

    // A follow of the space being left is noted in the swap, in an entry made here; those of
    // objects no longer in the document are forgotten.
    for (auto it = leftFollows.begin(); it != leftFollows.end();)
        it = it->second.node.getRoot() == composition.getState() ? std::next (it) : leftFollows.erase (it);
    for (const auto& [uuid, chain] : chains)
        if (chain.source != nullptr)
            leftFollows[uuid];

    // The map nodes stay where they are when the maps move, so the orders built here stay good.
    auto newOrder = orderOf (newChains);
    const bool fade = crossfadeTime.load() > 0.001f && prepared.load();
    Retired retired;
    retired.spaceChain = std::move (newSpaceChain);

    {
        const RenderExclusion exclusion (engineLock, &pluginCalls);
        if (! exclusion.isHeld())
        {
            // The render was given up: it keeps what it had, and the new space is not heard.
            retired.order = std::move (newOrder);
            retired.current = std::move (newChains);
            retired.currentWrappers = std::move (newWrappers);
            if (observedSpace.isValid())
                observedSpace.addListener (this);
            return;
        }
        noteLeftFollows();

        // A space still fading out stops at once.
        std::swap (fadingOrder, retired.order);

        if (fade)
        {
            std::swap (fadingOrder, activeOrder);
            crossfadeProgress = 0.0;
            crossfadeActive.store (true);
            cleanUpRequested.store (false);
        }
        else
        {
            crossfadeActive.store (false);
        }

        std::swap (activeOrder, newOrder); // newOrder: the old active order, or nothing
        std::swap (spaceFXChain, retired.spaceChain);

        if (space.isValid() && transport.getState() != TransportController::Stopped)
            for (auto& [uuid, chain] : activeOrder)
                startChain (*chain);

        resumeLeftFollows();
    }

    // The render now visits only the new chains (and, fading, the old ones).
    retired.fading = std::move (fadingChains);
    retired.fadingWrappers = std::move (fadingObjects);
    fadingChains.clear();
    fadingObjects.clear();

    if (fade)
    {
        fadingChains = std::move (chains);
        fadingObjects = std::move (spaceObjects);
        cleanUpTimer->startTimer (50);
    }
    else
    {
        retired.current = std::move (chains);
        retired.currentWrappers = std::move (spaceObjects);
    }

    chains = std::move (newChains);
    spaceObjects = std::move (newWrappers);
    for (const auto& [uuid, chain] : chains)
        leftFollows.erase (uuid); // resumed, or never to be

    observedSpace = space;
    observedObjects = space.getChildWithName (IDs::objects);
    if (observedSpace.isValid())
        observedSpace.addListener (this);
}

void AudioEngine::startTraversal (ObjectChain& chain) const
{
    const auto started = modulation::startedTraversal (chain.object->getPathDirection());
    chain.traversalPosition = started.position;
    chain.traversalDirection = started.direction;
    chain.traversalActive = started.active;
}

void AudioEngine::noteLeftFollows()
{
    for (auto& [uuid, chain] : chains)
        if (const auto left = leftFollows.find (uuid); left != leftFollows.end() && chain.object != nullptr)
            left->second = { chain.object->getState(),
                             { chain.traversalPosition, chain.traversalDirection, chain.traversalActive },
                             modulationSamples };
}

void AudioEngine::resumeLeftFollows()
{
    // The render did not move a follow while its space was away: it moves now as far as the
    // render would have moved it since (a follow moves only while it is linked).
    for (auto& [uuid, chain] : activeOrder)
    {
        const auto left = leftFollows.find (*uuid);
        if (left == leftFollows.end() || chain->object == nullptr || left->second.node != chain->object->getState())
            continue;

        auto traversal = left->second.traversal;
        const auto& object = *chain->object;
        if (traversal.active && object.getLinkedPathUUID().isNotEmpty())
        {
            const double passes = (double) (modulationSamples - left->second.leftAt) * (double) (float) object.getPathSpeed()
                                  / currentSampleRate.load() * 0.1;
            modulation::catchUpTraversal (traversal, passes, object.getPathDirection(), object.isPathLooping());
        }

        chain->traversalPosition = traversal.position;
        chain->traversalDirection = traversal.direction;
        chain->traversalActive = traversal.active;
    }
}

void AudioEngine::leftFollowsHearTransport (bool playing)
{
    for (auto& [uuid, left] : leftFollows)
    {
        const auto& node = left.node;
        if (! (bool) node.getProperty (IDs::pathFollowing, false))
            continue;

        if (! playing)
            left.traversal.active = false;
        else if (node[IDs::linkedPathUUID].toString().isNotEmpty())
            left = { node, modulation::startedTraversal ((int) node.getProperty (IDs::pathDirection, 0)), modulationSamples };
    }
}

void AudioEngine::startChain (ObjectChain& chain) const
{
    triggerSource (chain); // a sequencer's trigger is its reset

    if (chain.object->isPathFollowing() && chain.object->getLinkedPathUUID().isNotEmpty())
        startTraversal (chain);
}

void AudioEngine::addObject (SpaceObject& object)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (const auto uuid = object.getUUID(); chains.count (uuid) == 0)
        insertChain (uuid, buildChain (object));
}

void AudioEngine::insertChain (const juce::String& uuid, ObjectChain chain)
{
    // Built and put in the map before the lock is taken: the render cannot see the chain until
    // the new order is swapped in.
    makeReachable (chains.emplace (uuid, std::move (chain)).first->second);
    updateLatencyCompensation(); // the new chain is lined up before the render reaches it
    auto order = orderOf (chains);
    swapActiveOrder (order);
}

void AudioEngine::retireChain (const juce::String& uuid, Retired& retired, const std::vector<ObjectChain*>& followers)
{
    const auto it = chains.find (uuid);
    retired.order = orderOf (chains);
    if (it != chains.end())
        retired.order.erase (std::find_if (retired.order.begin(), retired.order.end(),
                                           [&it] (const auto& entry) { return entry.second == &it->second; }));

    {
        const RenderExclusion exclusion (engineLock, &pluginCalls);
        if (! exclusion.isHeld())
            return; // the render was given up: the chain stays where it may still be reached
        for (auto* follower : followers)
            follower->traversalActive = false;
        std::swap (activeOrder, retired.order);
    }

    if (it != chains.end())
        retired.current.insert (chains.extract (it));
}

void AudioEngine::removeObject (const juce::String& uuid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Retired retired;
    if (chains.count (uuid) > 0)
        retireChain (uuid, retired, {});
}

void AudioEngine::removeAllObjects()
{
    JUCE_ASSERT_MESSAGE_THREAD
    Retired retired;
    if (! swapActiveOrder (retired.order))
        return; // the render was given up: the chains stay where it may still reach them
    retired.current = std::move (chains);
    chains.clear();
}

//==============================================================================================
void AudioEngine::syncFXChainFromTree (FXChainProcessor& chain, juce::ValueTree fxChainNode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    fxSync.syncFXChainFromTree (chain, fxChainNode, currentSampleRate.load(), currentBlockSize.load());
    watchPluginChanges();
}

void AudioEngine::syncFXSlotParams (FXChainProcessor& chain, juce::ValueTree effectNode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    FXChainSync::syncFXSlotParams (chain, effectNode);
}

void AudioEngine::addFXSlotFromNode (FXChainProcessor& chain, const juce::ValueTree& effectNode)
{
    fxSync.addFXSlotFromNode (chain, effectNode, currentSampleRate.load(), currentBlockSize.load(),
                              [this] (FXChainProcessor& staged) { warmUpPlugins (staged); });
    updateLatencyCompensation();
    watchPluginChanges();
}

void AudioEngine::capturePluginStates()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A hosted plug-in gives its state while it plays (hosts save during playback); only the
    // message thread changes the chains, so no lock is needed to walk them.
    for (auto& [uuid, chain] : chains)
        if (chain.effectChain != nullptr)
            FXChainSync::capturePluginStates (*chain.effectChain);

    if (spaceFXChain != nullptr)
        FXChainSync::capturePluginStates (*spaceFXChain);
}

int AudioEngine::capturePluginChanges (bool waitForQuiet)
{
    int plugins = 0;
    for (auto& [uuid, chain] : chains)
        if (chain.effectChain != nullptr)
            plugins += FXChainSync::captureOwnChanges (*chain.effectChain, waitForQuiet);

    if (spaceFXChain != nullptr)
        plugins += FXChainSync::captureOwnChanges (*spaceFXChain, waitForQuiet);
    return plugins;
}

juce::AudioProcessor* AudioEngine::getPluginProcessor (const juce::String& objectUuid, bool spaceLevel,
                                                       const juce::String& slotUuid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (spaceLevel)
        return spaceFXChain != nullptr ? spaceFXChain->getEffectByUuid (slotUuid) : nullptr;

    const auto it = chains.find (objectUuid);
    if (it == chains.end() || it->second.effectChain == nullptr)
        return nullptr;

    return it->second.effectChain->getEffectByUuid (slotUuid);
}

//==============================================================================================
std::optional<AudioEngine::StuckPlugin> AudioEngine::giveUpStuckRender()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! pluginCalls.giveUpIfStuck())
        return {};

    StuckPlugin stuck;
    if (const auto* site = pluginCalls.findCallLongerThan (0))
        stuck = { juce::String::fromUTF8 (site->names.pluginName), juce::String::fromUTF8 (site->names.ownerName),
                  juce::String::fromUTF8 (site->names.slotUuid) };

    // The names as the document has them now: the owner may have been renamed since.
    const auto fromNode = [&stuck] (const FXChainProcessor& chain) {
        for (int i = 0; i < chain.getNumEffects(); ++i)
        {
            if (chain.getEffectUuid (i) != stuck.slotUuid)
                continue;
            const auto node = chain.getEffectNode (i);
            if (const auto name = node[IDs::pluginName].toString(); name.isNotEmpty())
                stuck.pluginName = name;
            if (const auto owner = FXChainSync::findChainOwner (node); owner.isValid())
                stuck.ownerName = owner[IDs::name].toString();
        }
    };

    for (auto* map : { &chains, &fadingChains })
        for (const auto& [uuid, chain] : *map)
            if (chain.effectChain != nullptr)
                fromNode (*chain.effectChain);
    if (spaceFXChain != nullptr)
        fromNode (*spaceFXChain);
    return stuck;
}
