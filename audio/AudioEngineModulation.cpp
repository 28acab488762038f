// Modulation applied by the render (audio thread, under the lock), path traversal control, and
// the display queries of modulation (message thread, without the lock: they copy what the
// render published).

#include "audio/AudioEngine.h"

using namespace modulation;
using objectparams::firstSourceParam;
using objectparams::lastSourceParam;

//==============================================================================================
double AudioEngine::sourceBaseValue (const ObjectChain& chain, int param)
{
    // Falls back to the parameter's default when the mirror holds no stored value. The restores
    // and the offset calculations below start from this number, not from what the source currently
    // plays with, so modulation can't pile up from block to block.
    const auto& stored = chain.state->live().mirror.sourceBaseValues[ObjectMirror::sourceIndex (param)];
    return stored.present ? stored.value : defaultSourceBase (param);
}

// Every object parameter has its case below, so a slot added without one fails the build
// instead of being stored, shown and mapped but never heard.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"

void AudioEngine::setSourceParam (ObjectChain& c, int param, double value)
{
    // The loops from firstSourceParam to lastSourceParam hand their results to setSourceParam,
    // which does nothing for these four. If one of them slipped into that run, it would be counted
    // as modulated with no audible effect.
    static_assert (! objectparams::isSourceParam (Gain) && ! objectparams::isSourceParam (AmbiAzimuth)
                       && ! objectparams::isSourceParam (AmbiElevation) && ! objectparams::isSourceParam (AmbiDistance),
                   "gain and the ambisonic parameters lie outside the run of source parameters");

    // clang-format off
    switch (static_cast<ObjectParam> (param))
    {
        // A chain may lack the source that a parameter belongs to; the null tests then drop the
        // value silently.
        case PlaybackRate: if (c.looper != nullptr) c.looper->setPlaybackRate (value); break;
        case LoopStart: if (c.looper != nullptr) c.looper->setLoopStart (value); break;
        case LoopEnd: if (c.looper != nullptr) c.looper->setLoopEnd (value); break;
        case SeqTempo: if (c.sequencer != nullptr) c.sequencer->setTempo (value); break;
        case SampleStart: if (c.sequencer != nullptr) c.sequencer->setSampleStart (value); break;
        case SampleEnd: if (c.sequencer != nullptr) c.sequencer->setSampleEnd (value); break;
        case SeqAttack: if (c.sequencer != nullptr) c.sequencer->setAttack (value); break;
        case SeqDecay: if (c.sequencer != nullptr) c.sequencer->setDecay (value); break;
        case GrainPosition: if (c.grainCloud != nullptr) c.grainCloud->setGrainPosition ((float) value); break;
        case GrainSpread: if (c.grainCloud != nullptr) c.grainCloud->setGrainSpread ((float) value); break;
        // The cast cuts off the fraction, so a modulated density of 12.9 is set as 12.
        case GrainDensity: if (c.grainCloud != nullptr) c.grainCloud->setGrainDensity ((int) value); break;
        case GrainSpeed: if (c.grainCloud != nullptr) c.grainCloud->setGrainSpeed ((float) value); break;
        case GrainSize: if (c.grainCloud != nullptr) c.grainCloud->setGrainSize ((float) value); break;
        case GrainPitch: if (c.grainCloud != nullptr) c.grainCloud->setGrainPitch ((float) value); break;

        // The engine applies these itself; no source has them.
        case Gain:
        case AmbiAzimuth:
        case AmbiElevation:
        case AmbiDistance:
        case NumObjectParams: break;
    }
    // clang-format on
}

#pragma GCC diagnostic pop

// Sets the axis-bound source parameters from position, which must hold three floats, then puts
// back those whose binding has gone since the previous call. The chain's axisBoundSourceParams
// mask is the memory between calls.
void AudioEngine::applySourceAxisBindings (ObjectChain& c, const float* position)
{
    // Bit p stands for parameter p, so source parameter indices must stay below 32.
    uint32_t bound = 0;

    for (int p = firstSourceParam; p <= lastSourceParam; ++p)
    {
        if (! isSourceParamOf (c.type, p))
            continue;

        // Loaded once into a local, so that the range test and the array index see the same axis
        // even if the binding is edited in between. Anything outside 0 to 2 counts as unbound.
        const int axis = c.object->boundAxes[(size_t) p].load();
        if (juce::isPositiveAndBelow (axis, 3))
        {
            setSourceParam (c, p, axisMappedValue (p, position[axis]));
            bound |= 1u << p;
        }
    }

    // A binding removed since the last block leaves the axis value in the source: the stored
    // value goes back.
    const auto unbound = c.axisBoundSourceParams & ~bound;
    // With 0110 bound last time and 0100 now, unbound is 0010 and a single parameter is restored.
    // Later blocks don't repeat it, because the mask stored below no longer has that bit.
    for (int p = firstSourceParam; p <= lastSourceParam; ++p)
        if ((unbound >> p) & 1u)
            setSourceParam (c, p, sourceBaseValue (c, p));

    // Stored only after the comparison above, which needs the previous mask.
    c.axisBoundSourceParams = bound;
}

// Returns a mask of the parameters it changed, in the layout that restoreSourceParams takes. An
// offset works from the stored value, so on a parameter that is also bound to an axis it replaces
// the axis value instead of adding to it, if applied afterwards.
uint32_t AudioEngine::applySourceOffsets (ObjectChain& c, const std::array<float, NumObjectParams>& offsets)
{
    uint32_t modulated = 0;

    for (int p = firstSourceParam; p <= lastSourceParam; ++p)
    {
        // The test is for exactly zero: even a tiny offset is applied and reported in the mask.
        if (offsets[(size_t) p] == 0.0f || ! isSourceParamOf (c.type, p))
            continue;

        setSourceParam (c, p, modulatedValue (p, sourceBaseValue (c, p), offsets[(size_t) p]));
        modulated |= 1u << p;
    }

    return modulated;
}

// Puts stored values back for the bits set in params; bits outside the run of source parameters
// are ignored.
void AudioEngine::restoreSourceParams (ObjectChain& c, uint32_t params)
{
    for (int p = firstSourceParam; p <= lastSourceParam; ++p)
        if ((params >> p) & 1u)
            setSourceParam (c, p, sourceBaseValue (c, p));
}

// Needs an effect chain: the pointer is dereferenced unchecked. The three steps run in a fixed
// order and each set replaces the one before, so on a shared parameter an axis overrides an LFO,
// and gravity overrides both.
void AudioEngine::applyEffectModulation (ObjectChain& c, const float* position)
{
    auto& fx = *c.effectChain;
    // Not const, because the render notes its plug-in moves in the routes. Routes and slots come
    // from the same state, which is what makes the slot indices valid.
    auto& routes = c.rendered().routes;
    const auto& slots = c.rendered().mirror.effectSlots;

    const auto setPlugin = [&] (const EffectRoute& r, float normalised) {
        fx.setPluginParam (r.slotUuid, r.pluginParam, normalised);
        if (r.pluginState >= 0)
            routes.pluginParams[(size_t) r.pluginState].movedThisBlock = true;
    };

    // 1. LFOs on effect parameters.
    for (const auto& [lfo, r] : routes.effectLfos)
    {
        // A negative slot means that the target names an effect the mirror doesn't have.
        if (r.slot < 0)
            continue;

        const auto& slot = slots[(size_t) r.slot];
        const float l = lfo->getCurrentValue();

        if (r.pluginParam >= 0)
        {
            // Without an exposed entry there is no stored value for the LFO to swing around, so
            // the parameter is left alone.
            if (r.exposed >= 0)
                setPlugin (r, modulatedPluginValue (slot.exposedParams[(size_t) r.exposed], l));
        }
        else
        {
            fx.setEffectParam (r.slotUuid, r.key, modulatedEffectValue (slot.baseValue (r.builtIn), builtInFXParamRange (r.builtIn), l));
        }
    }

    // 2. Axis bindings.
    for (const auto& [axis, r] : routes.effectAxes)
    {
        if (r.slot < 0)
            continue;

        const float v = position[axis];

        if (r.pluginParam >= 0)
        {
            // An axis gives the value outright and needs no stored one, so a parameter that isn't
            // exposed is set too. It then has nothing to return to and keeps its last value once
            // the binding goes.
            setPlugin (r, juce::jlimit (0.0f, 1.0f, v));
        }
        else
        {
            const auto axisRange = builtInFXAxisRange (r.builtIn);
            // For an axis range starting at 20 with length 80, v = 0.25 gives 40. v isn't limited
            // beforehand: 1.5 gives 140, which the parameter's own range then clips.
            fx.setEffectParam (r.slotUuid, r.key,
                               builtInFXParamRange (r.builtIn).clipValue (axisRange.getStart() + v * axisRange.getLength()));
        }
    }

    // 3. Gravity, on the first eight slots.
    for (size_t s = 0; s < routes.builtInLfosBySlot.size(); ++s)
    {
        // resolveRoutes sizes builtInLfosBySlot to no more than the number of slots, so s is valid
        // in both.
        const auto& slot = slots[s];
        for (int k = 0; k < numBuiltInEffectParams; ++k)
        {
            const float g = c.fxGravityOffsets[s][(size_t) k];
            // restoreEffectParams uses the same threshold; if the two differed, a parameter could
            // be moved here and not put back.
            if (std::abs (g) < 0.001f)
                continue;

            auto* lfo = routes.builtInLfosBySlot[s][(size_t) k];
            const float l = lfo != nullptr ? lfo->getCurrentValue() : 0.0f;
            // This replaces the value from step 1, so the LFO is added in again: l = 0.2 and g =
            // 0.1 modulate by 0.3. With g alone the LFO would drop out.
            fx.setEffectParam (slot.fxSlotUuid, fxParamForIndex (k), modulatedEffectValue (slot.baseValue (k), builtInFXParamRange (k), l + g));
        }
    }

    for (const auto& route : routes.gravityPluginParams)
    {
        // Plug-in offsets follow the built-in ones in the row. resolveRoutes admits only indices
        // from 0 to maxGravityPluginParam.
        const float g = c.fxGravityOffsets[(size_t) route.slot][(size_t) (numBuiltInEffectParams + route.paramIndex)];
        if (std::abs (g) < 0.001f)
            continue;

        const auto& slot = slots[(size_t) route.slot];
        const float l = route.lfo != nullptr ? route.lfo->getCurrentValue() : 0.0f;
        fx.setPluginParam (slot.fxSlotUuid, route.paramIndex, modulatedPluginValue (slot.exposedParams[(size_t) route.exposed], l + g));
        routes.pluginParams[(size_t) route.pluginState].movedThisBlock = true;
    }

    // Plug-in parameters are not restored after every block (each set reaches the plug-in's
    // host side), but one that nothing moves any more gets its stored value back once.
    for (auto& p : routes.pluginParams)
    {
        // Moved in block 1 but not in block 2: the stored value is set in block 2, and block 3
        // sends nothing. This must come after all three steps, which set movedThisBlock. carryOver
        // brings movedLastBlock into a new state, so an edit in between doesn't lose the restore.
        if (p.movedLastBlock && ! p.movedThisBlock && p.hasStoredValue)
            fx.setPluginParam (p.slotUuid, p.paramIndex, p.storedValue);

        p.movedLastBlock = p.movedThisBlock;
        p.movedThisBlock = false;
    }
}

// Covers built-in parameters moved by LFOs or gravity. Those under an axis alone keep their value
// until carryOver finds the binding gone. The gravity offsets must still be the ones
// applyEffectModulation used, since they decide what is put back.
void AudioEngine::restoreEffectParams (ObjectChain& c)
{
    auto& fx = *c.effectChain;
    const auto& routes = c.rendered().routes;
    const auto& slots = c.rendered().mirror.effectSlots;

    for (const auto& [lfo, r] : routes.effectLfos)
        if (r.slot >= 0 && r.builtIn >= 0)
            fx.setEffectParam (r.slotUuid, r.key, slots[(size_t) r.slot].baseValue (r.builtIn));

    // Parameters with an LFO are skipped, as the loop above has already restored them.
    for (size_t s = 0; s < routes.builtInLfosBySlot.size(); ++s)
        for (int k = 0; k < numBuiltInEffectParams; ++k)
            if (std::abs (c.fxGravityOffsets[s][(size_t) k]) >= 0.001f && routes.builtInLfosBySlot[s][(size_t) k] == nullptr)
                fx.setEffectParam (slots[s].fxSlotUuid, fxParamForIndex (k), slots[s].baseValue (k));
}

//==============================================================================================
bool AudioEngine::evaluatePathForRender (const juce::String& pathUuid, float t, float& x, float& y, float& z) const noexcept
{
    // The order is sorted by uuid, as the map it was made from.
    const auto it = std::lower_bound (activeOrder.begin(), activeOrder.end(), pathUuid,
                                      [] (const auto& entry, const juce::String& uuid) { return *entry.first < uuid; });
    // lower_bound gives the first entry not below the uuid, which may be a different object, hence
    // the comparison.
    if (it == activeOrder.end() || *it->first != pathUuid || it->second->object == nullptr)
        return false;

    return evaluatePath (it->second->state->live().mirror.pathPoints, t, x, y, z);
}

bool AudioEngine::evaluatePathAtT (const juce::String& pathUuid, float t, float& x, float& y, float& z) const
{
    // The message thread's view: the points as last handed to the render.
    const auto it = chains.find (pathUuid);
    // On failure x, y and z keep the caller's values.
    if (it == chains.end() || it->second.object == nullptr)
        return false;

    return evaluatePath (it->second.mirror().pathPoints, t, x, y, z);
}

void AudioEngine::triggerPathTraversal (const juce::String& uuid)
{
    JUCE_ASSERT_MESSAGE_THREAD
    withChain (uuid, [this] (ObjectChain& c) { if (c.object != nullptr) startTraversal (c); });
}

void AudioEngine::stopPathTraversal (const juce::String& uuid)
{
    // Only the flag is cleared; the traversal position is left as it is.
    JUCE_ASSERT_MESSAGE_THREAD
    withChain (uuid, [] (ObjectChain& c) { c.traversalActive = false; });
}

//==============================================================================================
bool AudioEngine::getModulatedPosition (const juce::String& uuid, float& x, float& y, float& z) const
{
    return readChain (uuid, [&] (const ObjectChain& c) { return getModulatedPosition (c, x, y, z); });
}

bool AudioEngine::getModulatedPosition (const ObjectChain& c, float& x, float& y, float& z)
{
    // Read once, so that the three coordinates belong to the same published position.
    const auto p = c.display->read().position;
    x = p[0];
    y = p[1];
    z = p[2];
    return true;
}

float AudioEngine::getLFOCurrentValue (const juce::String& uuid, const juce::Identifier& target) const
{
    float value = 0.0f;
    readChain (uuid, [&] (const ObjectChain& c) {
        const auto it = c.lfos.find (target.toString());
        // Zero is returned for an unknown object or target as well as for an LFO passing through
        // zero; callers can't tell these apart.
        if (it != c.lfos.end() && c.spatial != nullptr)
            value = it->second->getRawValue();
        return true;
    });
    return value;
}

float AudioEngine::getGravityInfluence (const juce::String& uuid, const juce::Identifier& param) const
{
    float value = 0.0f;
    readChain (uuid, [&] (const ObjectChain& c) {
        if (c.spatial == nullptr)
            return false; // a path object has no offsets of its own

        // For a position axis this is a fixed sign of reception, not a measured strength. Any of
        // the mask's low three bits gives 0.1, whichever axis was asked for: a mask of 5 does, a
        // mask of 8 gives 0.
        if (positionAxisIndex (param.toString()) >= 0)
            value = (c.object->gravityReceiveMask.load() & 7u) != 0 ? 0.1f : 0.0f;
        else if (const int p = objectParamIndex (param.toString()); p >= 0)
            value = c.gravityDisplay->read().gravityOffsets[(size_t) p];
        return true;
    });
    return value;
}

float AudioEngine::getFXGravityInfluence (const juce::String& uuid, int slot, const juce::Identifier& param) const
{
    // The slot indexes the offsets array directly, so it has to be checked first.
    if (! juce::isPositiveAndBelow (slot, numEffectGravitySlots))
        return 0.0f;

    // Follows the render's layout: built-in parameters first, then plug-in parameter j at
    // numBuiltInEffectParams + j. An unknown name or too high a j leaves the index negative and
    // reads as no influence.
    int index = builtInEffectParamIndex (param.toString());
    if (index < 0)
        if (const int j = pluginParamIndex (param.toString()); juce::isPositiveAndNotGreaterThan (j, maxGravityPluginParam))
            index = numBuiltInEffectParams + j;

    if (index < 0)
        return 0.0f;

    float value = 0.0f;
    readChain (uuid, [&] (const ObjectChain& c) {
        value = c.gravityDisplay->read().fxGravityOffsets[(size_t) slot][(size_t) index];
        return true;
    });
    return value;
}

bool AudioEngine::getPathTraversalPosition (const juce::String& uuid, float& t) const
{
    return readChain (uuid, [&t] (const ObjectChain& c) {
        // Flag and position come from one read and so agree with each other; t is untouched when
        // no traversal runs.
        const auto shown = c.display->read();
        if (! shown.traversalActive)
            return false;
        t = shown.traversalPosition;
        return true;
    });
}

bool AudioEngine::isUpToDate (const juce::String& uuid) const
{
    // False only while a published state that ends some plug-in modulation waits to be taken by
    // the render. The pending flag can stay set after that, so isTaken has to be asked too. An
    // unknown uuid has nothing to wait for.
    const auto it = chains.find (uuid);
    return it == chains.end() || ! it->second.pluginRestorePending || it->second.state->isTaken();
}

bool AudioEngine::getSpectrumData (const juce::String& uuid, float* bands) const
{
    return readChain (uuid, [bands] (const ObjectChain& c) { return getSpectrumData (c, bands); });
}

bool AudioEngine::getSpectrumData (const ObjectChain& c, float* bands)
{
    // Without an analyser bands is left unwritten, so the result must be checked before using it.
    if (c.spectrum == nullptr)
        return false;
    c.spectrum->getBands (bands);
    return true;
}
