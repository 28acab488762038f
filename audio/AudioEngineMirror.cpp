// The engine's document listener: keeps the graph, the sources, the LFOs, the effect slots and
// the mirrors in step with every edit of the observed space. Message thread only.

#include "audio/AudioEngine.h"

#include "model/IDs.h"
#include "model/ParameterRanges.h"

#include <optional>

namespace
{
bool isEffectInChain (const juce::ValueTree& node)
{
    return node.hasType (IDs::effect) && node.getParent().hasType (IDs::fxChain);
}
} // namespace

//==============================================================================================
bool AudioEngine::isObjectNode (const juce::ValueTree& node) const
{
    return observedObjects.isValid() && node.hasType (IDs::spaceObject) && node.getParent() == observedObjects;
}

AudioEngine::ObjectChain* AudioEngine::chainOfNode (const juce::ValueTree& objectNode)
{
    // Of two objects sharing a uuid only the later has a chain: edits of the other must not
    // reach it.
    const auto it = chains.find (objectNode[IDs::uuid].toString());
    if (it == chains.end() || it->second.object == nullptr || it->second.object->getState() != objectNode)
        return nullptr;

    return &it->second;
}

FXChainProcessor* AudioEngine::ownerEffectChain (const juce::ValueTree& node)
{
    const auto owner = FXChainSync::findChainOwner (node);

    if (owner.hasType (IDs::space))
        return owner == observedSpace ? spaceFXChain.get() : nullptr;

    if (isObjectNode (owner))
        if (auto* chain = chainOfNode (owner))
            return chain->effectChain.get();

    return nullptr;
}

void AudioEngine::setModulatedPositionFromObject (ObjectChain& chain)
{
    const std::array<float, 3> p { chain.object->position.x.load(), chain.object->position.y.load(),
                                   chain.object->position.z.load() };
    chain.modulatedPosition->x.store (p[0]);
    chain.modulatedPosition->y.store (p[1]);
    chain.modulatedPosition->z.store (p[2]);

    // The display's one writer is the render; this runs only while no render can.
    auto shown = chain.display->read();
    shown.position = p;
    chain.display->publish (shown);
}

//==============================================================================================
AudioEngine::ModulationRoutes AudioEngine::resolveRoutes (const ObjectChain& chain, const ObjectMirror& mirror) const
{
    using modulation::Target;
    ModulationRoutes routes;

    const auto pluginParamEntry = [&routes] (const EffectSlotMirror& slot, int paramIndex, int exposed) {
        for (size_t i = 0; i < routes.pluginParams.size(); ++i)
            if (routes.pluginParams[i].slotUuid == slot.fxSlotUuid && routes.pluginParams[i].paramIndex == paramIndex)
                return (int) i;

        ModulatedPluginParam p;
        p.slotUuid = slot.fxSlotUuid;
        p.paramIndex = paramIndex;
        p.hasStoredValue = exposed >= 0;
        if (p.hasStoredValue)
            p.storedValue = modulation::storedPluginValue (slot.exposedParams[(size_t) exposed]);

        routes.pluginParams.push_back (p);
        return (int) routes.pluginParams.size() - 1;
    };

    const auto resolve = [&] (const Target& t) {
        EffectRoute r;
        r.slotUuid = t.slotUuid;
        r.slot = mirror.findSlot (t.slotUuid);
        r.builtIn = t.builtIn;
        r.key = modulation::fxParamForIndex (t.builtIn);
        r.pluginParam = t.pluginParam;

        if (r.slot >= 0 && r.pluginParam >= 0)
        {
            const auto& slot = mirror.effectSlots[(size_t) r.slot];
            r.exposed = slot.findExposed (r.pluginParam);
            r.pluginState = pluginParamEntry (slot, r.pluginParam, r.exposed);
        }

        return r;
    };

    for (const auto& [text, lfo] : chain.lfos)
    {
        routes.allLfos.push_back (lfo.get());
        const auto t = Target::parse (text);

        if (t.kind == Target::Kind::position)
            routes.positionLfos[(size_t) t.index] = lfo.get();
        else if (t.kind == Target::Kind::objectParam)
            routes.paramLfos[(size_t) t.index] = lfo.get();
        else if (t.kind == Target::Kind::effectParam)
            routes.effectLfos.emplace_back (lfo.get(), resolve (t));
    }

    for (const auto& binding : mirror.fxAxisBindings)
    {
        const auto t = Target::parse (binding.bindParam);
        if (t.kind == Target::Kind::effectParam && juce::isPositiveAndBelow (binding.bindAxis, 3))
            routes.effectAxes.emplace_back (binding.bindAxis, resolve (t));
    }

    const int gravitySlots = juce::jmin ((int) mirror.effectSlots.size(), modulation::numEffectGravitySlots);
    routes.builtInLfosBySlot.resize ((size_t) gravitySlots);

    for (const auto& [lfo, route] : routes.effectLfos)
        if (juce::isPositiveAndBelow (route.slot, gravitySlots) && route.builtIn >= 0)
            routes.builtInLfosBySlot[(size_t) route.slot][(size_t) route.builtIn] = lfo;

    for (int s = 0; s < gravitySlots; ++s)
    {
        const auto& slot = mirror.effectSlots[(size_t) s];
        if (fxTypeFromInt (slot.effectType) != FXType::Plugin)
            continue;

        for (size_t e = 0; e < slot.exposedParams.size(); ++e)
        {
            // Only a parameter that receives gravity gets an offset.
            const int j = slot.exposedParams[e].paramIndex;
            if (slot.exposedParams[e].gravRecvMode == 0 || ! juce::isPositiveAndNotGreaterThan (j, modulation::maxGravityPluginParam))
                continue;

            GravityPluginRoute g;
            g.slot = s;
            g.exposed = (int) e;
            g.paramIndex = j;
            g.pluginState = pluginParamEntry (slot, j, (int) e);

            for (const auto& [lfo, route] : routes.effectLfos)
                if (route.slot == s && route.pluginParam == j)
                    g.lfo = lfo;

            routes.gravityPluginParams.push_back (g);
        }
    }

    return routes;
}

std::unique_ptr<AudioEngine::MirrorState> AudioEngine::readState (const ObjectChain& chain) const
{
    auto state = std::make_unique<MirrorState>();
    state->mirror = ObjectMirror::read (chain.object->getState());
    state->routes = resolveRoutes (chain, state->mirror);
    return state;
}

void AudioEngine::carryOver (ObjectChain& chain, MirrorState& from, MirrorState& to)
{
    const auto& mirror = to.mirror;
    auto& routes = to.routes;

    // Plug-in parameters that nothing modulates any more get their stored value back once;
    // the others carry on with what the render noted last block.
    for (const auto& old : from.routes.pluginParams)
    {
        const auto same = std::find_if (routes.pluginParams.begin(), routes.pluginParams.end(), [&old] (const auto& p) { return p.slotUuid == old.slotUuid && p.paramIndex == old.paramIndex; });

        if (same != routes.pluginParams.end())
            same->movedLastBlock = old.movedLastBlock;
        else if (old.movedLastBlock && chain.effectChain != nullptr)
            if (const auto slot = mirror.findSlot (old.slotUuid); slot >= 0)
                if (const auto e = mirror.effectSlots[(size_t) slot].findExposed (old.paramIndex); e >= 0)
                    chain.effectChain->setPluginParam (old.slotUuid, old.paramIndex,
                                                       modulation::storedPluginValue (mirror.effectSlots[(size_t) slot].exposedParams[(size_t) e]));
    }

    // A built-in effect parameter whose axis binding went away goes back to its stored value.
    for (const auto& entry : from.routes.effectAxes)
    {
        // A named reference, not a structured binding: clang before 16 cannot capture those.
        const auto& old = entry.second;
        if (old.builtIn < 0 || chain.effectChain == nullptr)
            continue;

        const bool stillBound = std::any_of (routes.effectAxes.begin(), routes.effectAxes.end(), [&old] (const auto& b) { return b.second.slotUuid == old.slotUuid && b.second.builtIn == old.builtIn; });

        if (const auto slot = mirror.findSlot (old.slotUuid); ! stillBound && slot >= 0)
            chain.effectChain->setEffectParam (old.slotUuid, old.key, mirror.effectSlots[(size_t) slot].baseValue (old.builtIn));
    }
}

void AudioEngine::publishState (ObjectChain& chain, std::unique_ptr<MirrorState> next)
{
    if (prepared.load())
    {
        // The routes' keys are never changed once published: the render only notes moves there.
        const auto& before = chain.state->latest().routes.pluginParams;
        const auto& after = next->routes.pluginParams;
        const bool endsModulation = std::any_of (before.begin(), before.end(), [&after] (const auto& old) {
            return std::none_of (after.begin(), after.end(), [&old] (const auto& p) { return p.slotUuid == old.slotUuid && p.paramIndex == old.paramIndex; });
        });
        chain.pluginRestorePending = endsModulation || (chain.pluginRestorePending && ! chain.state->isTaken());
        chain.state->publish (std::move (next));
        return;
    }

    // No render runs until the device starts, which this thread does itself.
    RenderHandoff<MirrorState>::Prepared prepared (std::move (next));
    carryOver (chain, chain.rendered(), prepared.value());
    const auto replaced = chain.state->replace (std::move (prepared));
}

void AudioEngine::installStateNow (ObjectChain& chain, bool lfoAdded)
{
    RenderHandoff<MirrorState>::Prepared next (readState (chain));
    RenderHandoff<MirrorState>::Replaced replaced;

    const RenderExclusion exclusion (engineLock, &pluginCalls);
    if (! exclusion.isHeld())
        return; // the render was given up: nothing more is rendered
    carryOver (chain, chain.rendered(), next.value());
    replaced = chain.state->replace (std::move (next));
    if (lfoAdded)
        setModulatedPositionFromObject (chain);
}

void AudioEngine::refreshMirror (ObjectChain& chain)
{
    publishState (chain, readState (chain));
}

void AudioEngine::refreshMirrorAbove (const juce::ValueTree& node)
{
    for (auto n = node; n.isValid(); n = n.getParent())
    {
        if (isObjectNode (n))
        {
            if (auto* chain = chainOfNode (n))
                refreshMirror (*chain);
            return;
        }
    }
}

//==============================================================================================
void AudioEngine::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (node.hasType (IDs::exposedParam) || isEffectInChain (node))
    {
        // The mirror first, then the value: see the class comment.
        refreshMirrorAbove (node);
        if (auto* fx = ownerEffectChain (node))
        {
            FXChainSync::applyPropertyChange (*fx, node, property);
            if (! prepared.load())
                fx->applyPendingEdits(); // no render to take it
        }
        return;
    }

    if (node.hasType (IDs::lfo) && isObjectNode (node.getParent()))
    {
        // Only the first LFO of a target runs: the edits of a later one reach nothing.
        const auto target = node[IDs::lfoTarget].toString();
        auto* chain = chainOfNode (node.getParent());
        if (chain == nullptr || SpaceObject::getLFO (node.getParent(), target) != node)
            return;

        const auto it = chain->lfos.find (target);
        if (it == chain->lfos.end())
            return;

        // Held to the editor's ranges; the target and other keys change nothing. LFO values
        // are no part of the mirror.
        it->second->setFromStored (property, node[property]);
        return;
    }

    if (! isObjectNode (node))
    {
        refreshMirrorAbove (node);
        return;
    }

    // Of two objects sharing a uuid only the later has a chain; the setters below go by uuid,
    // so edits of the other stop here.
    auto* chain = chainOfNode (node);
    if (chain == nullptr)
        return;

    const auto* parameter = ParameterRegistry::find (property);
    if (parameter == nullptr)
        return;

    if (parameter->engine == EngineUse::position)
    {
        // While the device runs the render moves the modulated position every block.
        if (! prepared.load())
            setModulatedPositionFromObject (*chain);
        return;
    }

    // The mirror first, then the value: see the class comment.
    if (parameter->engine == EngineUse::mirror || parameter->engine == EngineUse::source)
        refreshMirror (*chain);

    setObjectParameter (node[IDs::uuid].toString(), *parameter, ParameterRanges::clamp (property, node[property])); // as the controls allow
}

void AudioEngine::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent == observedObjects && child.hasType (IDs::spaceObject))
    {
        const auto uuid = child[IDs::uuid].toString();
        if (spaceObjects.count (uuid) > 0)
            return;

        auto& wrapper = spaceObjects[uuid];
        wrapper = std::make_unique<SpaceObject> (child);

        if (spaceObjectTypeFromInt (child[IDs::type]) == SpaceObjectType::Path)
        {
            addObject (*wrapper);
            return;
        }

        // The stored settings go in before the chain is reachable; the file after it, since
        // with the transport running its hand-over starts the source, which must start with
        // its own loop, rate and steps.
        if (chains.count (uuid) == 0)
        {
            auto chain = buildChain (*wrapper);
            applyStoredSourceProperties (chain, child);
            insertChain (uuid, std::move (chain));
        }

        if (const auto path = child[IDs::audioFile].toString(); path.isNotEmpty())
            loadFileForObject (uuid, juce::File (path));

        return; // a new chain already holds a fresh mirror
    }

    if (child.hasType (IDs::lfo) && isObjectNode (parent))
    {
        auto* chain = chainOfNode (parent);
        if (chain == nullptr)
            return;

        // The map is the message thread's; the render keeps using the replaced LFO until the
        // new values are in, and it goes after that. A later LFO of a target that has one
        // waits behind it.
        const auto target = child[IDs::lfoTarget].toString();
        if (SpaceObject::getLFO (parent, target) != child)
            return;
        auto replaced = chain->lfos.extract (target);
        chain->lfos.emplace (target, makeLFO (child));
        installStateNow (*chain, true);
        return;
    }

    if (isEffectInChain (child))
    {
        if (auto* fx = ownerEffectChain (child))
            addFXSlotFromNode (*fx, child);
        refreshMirrorAbove (parent);
        return;
    }

    refreshMirrorAbove (parent);
}

void AudioEngine::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent == observedObjects && child.hasType (IDs::spaceObject))
    {
        const auto uuid = child[IDs::uuid].toString();
        auto wrapper = spaceObjects.find (uuid);
        if (wrapper == spaceObjects.end() || wrapper->second->getState() != child)
            return;

        const bool isPath = spaceObjectTypeFromInt (child[IDs::type]) == SpaceObjectType::Path;
        std::vector<ObjectChain*> followers;
        if (isPath)
            for (auto& [followerUuid, chain] : chains)
                if (chain.object != nullptr && chain.object->getLinkedPathUUID() == uuid)
                    followers.push_back (&chain);

        // Followers still linked stop. Their links are the document's: the edit that deletes a
        // path clears them in its own undo step, so that an undo gives them back; a write from
        // here would be outside the history.
        Retired retired;
        retireChain (uuid, retired, followers);
        retired.currentWrappers.insert (spaceObjects.extract (wrapper)); // after its chain
        return;
    }

    if (child.hasType (IDs::lfo) && isObjectNode (parent))
    {
        if (auto* chain = chainOfNode (parent))
        {
            // The one that ran goes: a later LFO of the same target, if any, runs in its place.
            const auto target = child[IDs::lfoTarget].toString();
            const auto next = SpaceObject::getLFO (parent, target);
            if (next.isValid() && parent.indexOf (next) < index)
                return; // a later one went; the first still runs

            auto removed = chain->lfos.extract (target);
            if (next.isValid())
                chain->lfos.emplace (target, makeLFO (next));
            installStateNow (*chain, next.isValid());
        }
        return;
    }

    if (child.hasType (IDs::effect) && parent.hasType (IDs::fxChain))
    {
        if (auto* fx = ownerEffectChain (parent))
            FXChainSync::removeSlotOfNode (*fx, child);
        refreshMirrorAbove (parent);
        return;
    }

    refreshMirrorAbove (parent);
}

void AudioEngine::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! parent.hasType (IDs::fxChain))
    {
        refreshMirrorAbove (parent);
        return;
    }

    const auto owner = parent.getParent();
    std::unique_ptr<FXChainProcessor>* slot = nullptr;

    if (owner.hasType (IDs::space) && owner == observedSpace && spaceFXChain != nullptr)
        slot = &spaceFXChain;
    else if (isObjectNode (owner))
        if (auto* chain = chainOfNode (owner); chain != nullptr && chain->effectChain != nullptr)
            slot = &chain->effectChain;

    if (slot != nullptr)
    {
        // Built (plug-ins restored from their captured states) before the lock; the old chain
        // goes after it.
        auto chain = fxSync.rebuildChain (**slot, parent, prepared.load(), currentSampleRate.load(), currentBlockSize.load());
        warmUpPlugins (*chain);
        chain->setPlayHead (&playHead);
        chain->setRenderLock (&engineLock, &pluginCalls);
        {
            const RenderExclusion exclusion (engineLock, &pluginCalls);
            if (! exclusion.isHeld())
                return; // the render was given up: it keeps the chain it may still be in
            std::swap (*slot, chain);
        }
        chain->releaseResources();
        updateLatencyCompensation();
        watchPluginChanges();
    }

    refreshMirrorAbove (parent);
}

void AudioEngine::outputModeChanged (Composition&, int newMode)
{
    JUCE_ASSERT_MESSAGE_THREAD
    outputMode.store (newMode);
}
