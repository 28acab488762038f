// The per-block render (audio thread), the device start and stop handlers, the reaction to the
// transport and the end of a space cross-fade.
//
// Nothing on the audio thread allocates, frees, waits or builds a string: the working buffers
// are sized when the device starts and each block uses views of their first samples; every
// target, uuid set and route was resolved on the message thread.

#include "audio/AudioEngine.h"

#include "audio/NonFinite.h"
#include "audio/RecordingManager.h"

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
}

juce::AudioBuffer<float> AudioEngine::clearedView (juce::AudioBuffer<float>& buffer, int numChannels, int n) noexcept
{
    for (int c = 0; c < numChannels; ++c)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (c), n);

    // Refers to the buffer's own memory; up to 32 channels this needs no allocation.
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), numChannels, n);
}

bool AudioEngine::recorderMode (int mode) const noexcept
{
    auto* recorder = recordingManager.load();
    return recorder != nullptr && recorder->isRecordingActive() && (int) recorder->getMode() == mode;
}

//==============================================================================================
void AudioEngine::audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs,
                                                    int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    deviceCallbacks.fetch_add (1, std::memory_order_relaxed); // before anything can skip the block

    if (numSamples <= 0)
        return;

    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::clear (outputs[c], numSamples);

    // A render given up in a plug-in that came back after all never reaches this again (see
    // PluginCallMarker); another thread the device may call from renders nothing either.
    if (! prepared.load() || pluginCalls.isGivenUp())
        return;

    const juce::ScopedTryLock sl (engineLock);
    if (! sl.isLocked())
        return; // silent, and nothing advances

    takeEdits();

    // The working buffers hold currentBlockSize samples: a longer device block is rendered in
    // pieces of at most that size.
    const int maxBlock = juce::jmax (1, currentBlockSize.load());
    for (int offset = 0; offset < numSamples; offset += maxBlock)
        renderBlock (outputs, numOutputs, offset, juce::jmin (maxBlock, numSamples - offset));

    renderedBlocks.fetch_add (1, std::memory_order_release);
}

void AudioEngine::takeEdits() noexcept
{
    // Posted values before the mirrors: a value taken here always comes with a mirror that
    // holds it, so restoring after a modulated block cannot put an older value back.
    for (auto* order : { &activeOrder, &fadingOrder })
    {
        for (auto& entry : *order)
        {
            auto& c = *entry.second;
            c.pendingSource->take ([&c] (size_t p, double value) { setSourceParam (c, (int) p, value); });
            if (c.effectChain != nullptr)
                c.effectChain->applyPendingEdits();
        }
    }

    if (spaceFXChain != nullptr)
        spaceFXChain->applyPendingEdits();

    for (auto* order : { &activeOrder, &fadingOrder })
    {
        for (auto& entry : *order)
        {
            auto& c = *entry.second;
            c.state->switchToNewer ([&c] (MirrorState& from, MirrorState& to) { carryOver (c, from, to); });
        }
    }
}

void AudioEngine::renderBlock (float* const* outputs, int numOutputs, int offset, int n)
{
    const double rate = currentSampleRate.load();

    advanceModulation (n);
    applyGravity();

    // Cross-fade gains.
    bool fading = false;
    if (crossfadeActive.load())
    {
        const double seconds = crossfadeTime.load();
        if (seconds > 0.001)
        {
            crossfadeProgress += n / (seconds * rate);
            if (crossfadeProgress >= 1.0)
            {
                crossfadeProgress = 1.0;
                crossfadeActive.store (false);
            }
            else
            {
                fading = true;
            }
        }
        else
        {
            crossfadeProgress = 1.0;
            crossfadeActive.store (false);
        }
    }

    const float fadeIn = std::sin ((float) crossfadeProgress * halfPi);
    const float fadeOut = std::cos ((float) crossfadeProgress * halfPi);

    publishDisplays();

    if (transport.getState() == TransportController::Stopped)
    {
        if (! crossfadeActive.load() && ! fadingOrder.empty())
            cleanUpRequested.store (true);
        return;
    }

    const bool binaural = outputMode.load() == 1;
    auto mix = clearedView (mixBuffer, 2, n);
    if (binaural)
        clearedView (ambisonicBuffer, 4, n);

    bool anySolo = false;
    for (const auto& [uuid, chain] : activeOrder)
        anySolo = anySolo || chain->rendered().mirror.soloed;

    const bool multitrack = recorderMode (RecordingManager::Multitrack);
    auto* recorder = recordingManager.load();
    activeLatency = longestLatency (activeOrder);
    fadingLatency = longestLatency (fadingOrder);

    for (const auto& [uuid, chain] : activeOrder)
        if (chain->source != nullptr && chain->object != nullptr)
            renderObject (*uuid, *chain, n, anySolo, fading, fadeIn, binaural, multitrack);

    if (fading)
        for (const auto& [uuid, chain] : fadingOrder)
            if (chain->source != nullptr && chain->object != nullptr)
                renderFadingObject (*uuid, *chain, n, anySolo, fadeOut, multitrack);

    if (multitrack)
        recorder->advanceInactiveWriters (n);

    if (! crossfadeActive.load() && ! fadingOrder.empty())
        cleanUpRequested.store (true);

    if (binaural)
        hrtfDecoder.decode (ambisonicBuffer, mixBuffer, n);

    if (spaceFXChain != nullptr && spaceFXChain->getNumEffects() > 0)
    {
        midiBuffer.clear();
        spaceFXChain->processBlock (mix, midiBuffer);
        if (NonFinite::clear (mix) && spaceFXChain->resetOnAudioThread())
            pluginResetRequested.store (true);
    }

    midiBuffer.clear();
    masterProcessor->processBlock (mix, midiBuffer);

    if (recorderMode (RecordingManager::Mix))
        recorder->writeMix (mix, n);

    for (int c = 0; c < juce::jmin (2, numOutputs); ++c)
        if (outputs[c] != nullptr)
            juce::FloatVectorOperations::copy (outputs[c] + offset, mix.getReadPointer (c), n);

    transport.advanceSamples (n, rate);
}

//==============================================================================================
void AudioEngine::advanceModulation (int n)
{
    const double rate = currentSampleRate.load();

    for (const auto& [uuid, chain] : activeOrder)
    {
        auto& c = *chain;
        if (c.object == nullptr || (c.source == nullptr && c.spatial == nullptr))
            continue; // path objects stay where the document puts them

        float p[3] = { c.object->position.x.load(), c.object->position.y.load(), c.object->position.z.load() };
        auto& state = c.rendered();
        const auto& m = state.mirror;

        if (c.traversalActive && m.linkedPathUUID.isNotEmpty())
        {
            modulation::Traversal tr { c.traversalPosition, c.traversalDirection, c.traversalActive };
            modulation::advanceTraversal (tr, n * (double) m.pathSpeed / rate * 0.1, m.pathDirection, m.pathLooping);
            c.traversalPosition = tr.position;
            c.traversalDirection = tr.direction;
            c.traversalActive = tr.active;

            float x, y, z;
            if (evaluatePathForRender (m.linkedPathUUID, (float) c.traversalPosition, x, y, z))
            {
                p[0] = x;
                p[1] = y;
                p[2] = z;
            }
        }

        for (auto* lfo : state.routes.allLfos)
            lfo->processBlock (n);

        for (int axis = 0; axis < 3; ++axis)
            if (auto* lfo = state.routes.positionLfos[(size_t) axis])
                p[axis] = juce::jlimit (0.0f, 1.0f, p[axis] + lfo->getCurrentValue());

        c.modulatedPosition->x.store (p[0]);
        c.modulatedPosition->y.store (p[1]);
        c.modulatedPosition->z.store (p[2]);
    }

    modulationSamples += (juce::uint64) n;
}

void AudioEngine::applyGravity()
{
    using namespace modulation;

    for (const auto& [uuidA, chainA] : activeOrder)
    {
        auto& a = *chainA;
        if (a.object == nullptr)
            continue;

        a.gravityOffsets.fill (0.0f);
        for (auto& slot : a.fxGravityOffsets)
            slot.fill (0.0f);

        const auto receive = a.object->gravityReceiveMask.load();
        const auto invert = a.object->gravityInvertMask.load();
        const auto& effectSlots = a.rendered().mirror.effectSlots;
        if (receive == 0 && effectSlots.empty())
            continue;

        // A path object keeps its own place: nothing would set it back before the next block,
        // so position offsets would pile up from block to block.
        const bool receivesPosition = (receive & 7u) != 0 && a.spatial != nullptr;
        const float pa[3] = { a.modulatedPosition->x.load(), a.modulatedPosition->y.load(), a.modulatedPosition->z.load() };
        float positionOffset[3] = {};
        float totalWeight = 0.0f;

        for (const auto& [uuidB, chainB] : activeOrder)
        {
            auto& b = *chainB;
            if (&b == &a || b.object == nullptr)
                continue;

            const float strength = b.object->gravityStrength.load();
            if (! (strength >= 0.001f))
                continue;

            const float pb[3] = { b.modulatedPosition->x.load(), b.modulatedPosition->y.load(), b.modulatedPosition->z.load() };
            const float d = std::sqrt ((pb[0] - pa[0]) * (pb[0] - pa[0]) + (pb[1] - pa[1]) * (pb[1] - pa[1])
                                       + (pb[2] - pa[2]) * (pb[2] - pa[2]));
            const float w = gravityWeight (strength, d);
            totalWeight += w;

            if (receivesPosition)
                for (int i = 0; i < 3; ++i)
                    if ((receive >> i) & 1u)
                        positionOffset[i] += (pb[i] - pa[i]) * (((invert >> i) & 1u) ? -w : w);
        }

        if (totalWeight == 0.0f)
            continue;

        // Every other received value moves by the summed weight, with the parameter's sign.
        for (int i = 3; i < SpaceObject::numGravityParams; ++i)
            if ((receive >> i) & 1u)
                a.gravityOffsets[(size_t) (i - 3)] = ((invert >> i) & 1u) ? -totalWeight : totalWeight;

        const int slots = juce::jmin ((int) effectSlots.size(), numEffectGravitySlots);
        for (int s = 0; s < slots; ++s)
        {
            const auto& slot = effectSlots[(size_t) s];
            auto& offsets = a.fxGravityOffsets[(size_t) s];

            for (int k = 0; k < numBuiltInEffectParams; ++k)
                if (const int mode = slot.gravityModes[(size_t) k]; mode != 0)
                    offsets[(size_t) k] = mode > 0 ? totalWeight : -totalWeight;

            for (const auto& param : slot.exposedParams)
                if (param.gravRecvMode != 0 && juce::isPositiveAndNotGreaterThan (param.paramIndex, maxGravityPluginParam))
                    offsets[(size_t) (numBuiltInEffectParams + param.paramIndex)] += param.gravRecvMode > 0 ? totalWeight : -totalWeight;
        }

        if (positionOffset[0] != 0.0f || positionOffset[1] != 0.0f || positionOffset[2] != 0.0f)
        {
            a.modulatedPosition->x.store (juce::jlimit (0.0f, 1.0f, pa[0] + positionOffset[0]));
            a.modulatedPosition->y.store (juce::jlimit (0.0f, 1.0f, pa[1] + positionOffset[1]));
            a.modulatedPosition->z.store (juce::jlimit (0.0f, 1.0f, pa[2] + positionOffset[2]));
        }
    }
}

void AudioEngine::publishDisplays()
{
    for (const auto& [uuid, chain] : activeOrder)
    {
        auto& c = *chain;
        ChainDisplay shown;
        shown.position = { c.modulatedPosition->x.load(), c.modulatedPosition->y.load(), c.modulatedPosition->z.load() };
        shown.traversalPosition = (float) c.traversalPosition;
        shown.traversalActive = c.traversalActive;
        c.display->publish (shown);

        if (c.gravityOffsets != c.shownGravity.gravityOffsets || c.fxGravityOffsets != c.shownGravity.fxGravityOffsets)
        {
            c.shownGravity.gravityOffsets = c.gravityOffsets;
            c.shownGravity.fxGravityOffsets = c.fxGravityOffsets;
            c.gravityDisplay->publish (c.shownGravity);
        }
    }
}

//==============================================================================================
bool AudioEngine::runChainProcessors (ObjectChain& chain, juce::AudioBuffer<float>& buffer)
{
    // A mono source with no pan after it gives two equal channels: the stages that keep them
    // equal work one and copy it, for the same samples.
    midiBuffer.clear();
    chain.source->processBlock (buffer, midiBuffer);
    bool identical = chain.source->outputChannelsIdentical();
    midiBuffer.clear();
    identical = chain.spatial->processLinked (buffer, midiBuffer, identical);
    midiBuffer.clear();
    identical = chain.effectChain->processLinked (buffer, midiBuffer, identical);

    // A sample that is not finite would stay in every filter and feedback path after it: it
    // leaves as silence, and the stages it may have reached start afresh. (Equal channels hold
    // it in the same places, so they stay equal.)
    if (NonFinite::clear (buffer))
    {
        chain.spatial->releaseResources();
        if (chain.effectChain->resetOnAudioThread())
            pluginResetRequested.store (true);
    }

    return identical;
}

int AudioEngine::longestLatency (const Order& order) noexcept
{
    int longest = 0;
    for (const auto& [uuid, chain] : order)
        if (chain->effectChain != nullptr)
            longest = juce::jmax (longest, chain->effectChain->getRenderLatency());
    return longest;
}

bool AudioEngine::compensateLatency (ObjectChain& chain, juce::AudioBuffer<float>& buffer, int spaceLatency) noexcept
{
    // Before the gain and the stem: every object's stem lines up with the others, as in the mix.
    // The two spaces of a cross-fade line up each on its own; the space's chain after the sum
    // delays all alike.
    if (chain.latencyDelay == nullptr)
        return false;

    chain.latencyDelay->process (buffer, spaceLatency - chain.effectChain->getRenderLatency());
    return true;
}

void AudioEngine::renderObject (const juce::String& uuid, ObjectChain& c, int n, bool anySolo, bool fading,
                                float fadeIn, bool binaural, bool multitrack)
{
    using namespace modulation;
    auto* recorder = recordingManager.load();
    auto& state = c.rendered();
    const auto& m = state.mirror;

    const bool audible = ! m.muted && (! anySolo || m.soloed);
    c.muteSmoother.setTargetValue (audible ? 1.0f : 0.0f);

    if (! audible && c.muteSmoother.getCurrentValue() < 0.001f)
    {
        // Faded out: the source does not advance, so it resumes where it stopped.
        c.muteSmoother.skip (n);
        if (multitrack)
            recorder->writeObjectSilence (uuid, n);
        return;
    }

    const float position[3] = { c.modulatedPosition->x.load(), c.modulatedPosition->y.load(), c.modulatedPosition->z.load() };

    applySourceAxisBindings (c, position);

    std::array<float, NumObjectParams> offsets;
    for (int p = 0; p < NumObjectParams; ++p)
    {
        auto* lfo = state.routes.paramLfos[(size_t) p];
        offsets[(size_t) p] = (lfo != nullptr ? lfo->getCurrentValue() : 0.0f) + c.gravityOffsets[(size_t) p];
    }

    applyEffectModulation (c, position);
    const auto modulated = applySourceOffsets (c, offsets);

    auto buffer = clearedView (objectBuffer, 2, n);
    const bool processedIdentical = runChainProcessors (c, buffer);
    // Equal channels held back by a line that holds earlier unequal ones are not known equal.
    const bool identical = ! compensateLatency (c, buffer, activeLatency) && processedIdentical;
    c.spectrum->process (buffer, n);

    restoreSourceParams (c, modulated);
    restoreEffectParams (c);

    const auto& gain = ParameterRegistry::objectParam (Gain);
    const int gainAxis = c.object->boundAxes[Gain].load();
    const float base = juce::isPositiveAndBelow (gainAxis, 3) ? (float) gain.axisMappedValue (position[gainAxis]) : m.gain;
    c.gainSmoother.setTargetValue (juce::jlimit ((float) gain.control.min, (float) gain.control.max, base + offsets[Gain]));

    const float fade = fading ? fadeIn : 1.0f;
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    if (! c.gainSmoother.isSmoothing() && ! c.muteSmoother.isSmoothing())
    {
        const float g = c.gainSmoother.getTargetValue() * c.muteSmoother.getTargetValue() * fade;
        juce::FloatVectorOperations::multiply (left, g, n);
        if (identical)
            juce::FloatVectorOperations::copy (right, left, n);
        else
            juce::FloatVectorOperations::multiply (right, g, n);
    }
    else if (identical)
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = c.gainSmoother.getNextValue() * c.muteSmoother.getNextValue() * fade;
            left[i] *= g;
            right[i] = left[i];
        }
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            const float g = c.gainSmoother.getNextValue() * c.muteSmoother.getNextValue() * fade;
            left[i] *= g;
            right[i] *= g;
        }
    }

    if (multitrack)
        recorder->writeObject (uuid, buffer, n);

    if (binaural)
    {
        encodeAmbisonic (c, offsets, n, identical);
    }
    else
    {
        mixBuffer.addFrom (0, 0, buffer, 0, 0, n);
        mixBuffer.addFrom (1, 0, buffer, 1, 0, n);
    }
}

void AudioEngine::encodeAmbisonic (ObjectChain& c, const std::array<float, modulation::NumObjectParams>& offsets, int n,
                                   bool channelsIdentical)
{
    using namespace modulation;
    const float position[3] = { c.modulatedPosition->x.load(), c.modulatedPosition->y.load(), c.modulatedPosition->z.load() };
    const auto& routing = c.object->routing;

    const auto resolve = [&] (int axis, float fixedValue, int param) {
        const float v = juce::isPositiveAndBelow (axis, 3) ? position[axis] : fixedValue;
        return juce::jlimit (0.0f, 1.0f, v + offsets[(size_t) param]);
    };

    const auto gains = ambisonicGains (resolve (routing.azimuthAxis.load(), routing.azimuthValue.load(), AmbiAzimuth),
                                       resolve (routing.elevationAxis.load(), routing.elevationValue.load(), AmbiElevation),
                                       resolve (routing.distanceAxis.load(), routing.distanceValue.load(), AmbiDistance));

    // The average of two equal channels is either one of them.
    const auto* left = objectBuffer.getReadPointer (0);
    const float* mono = left;
    if (! channelsIdentical)
    {
        auto* average = monoBuffer.getWritePointer (0);
        const auto* right = objectBuffer.getReadPointer (1);
        for (int i = 0; i < n; ++i)
            average[i] = 0.5f * (left[i] + right[i]);
        mono = average;
    }

    if (! c.lastAmbisonicGainsValid)
    {
        c.lastAmbisonicGains = gains;
        c.lastAmbisonicGainsValid = true;
    }

    // Each gain glides from the last block's value to this one's across the block.
    for (int ch = 0; ch < 4; ++ch)
    {
        const float from = c.lastAmbisonicGains[(size_t) ch];
        const float step = (gains[(size_t) ch] - from) / (float) n;
        auto* out = ambisonicBuffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            out[i] += (from + step * (float) i) * mono[i];
    }

    c.lastAmbisonicGains = gains;
}

void AudioEngine::renderFadingObject (const juce::String& uuid, ObjectChain& c, int n, bool anySolo, float fadeOut,
                                      bool multitrack)
{
    auto* recorder = recordingManager.load();
    const auto& m = c.rendered().mirror;

    if (m.muted || (anySolo && ! m.soloed))
    {
        if (multitrack)
            recorder->writeObjectSilence (uuid, n);
        return;
    }

    auto buffer = clearedView (objectBuffer, 2, n);
    runChainProcessors (c, buffer);
    compensateLatency (c, buffer, fadingLatency);

    c.gainSmoother.setTargetValue (m.gain);
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int i = 0; i < n; ++i)
    {
        const float g = c.gainSmoother.getNextValue() * fadeOut;
        left[i] *= g;
        right[i] *= g;
    }

    if (multitrack)
        recorder->writeObject (uuid, buffer, n);

    // Added unencoded in both output modes.
    mixBuffer.addFrom (0, 0, buffer, 0, 0, n);
    mixBuffer.addFrom (1, 0, buffer, 1, 0, n);
}

//==============================================================================================
void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    deviceCallbacks.fetch_add (1, std::memory_order_relaxed);
    const RenderExclusion exclusion (engineLock, &pluginCalls);
    if (! exclusion.isHeld())
        return; // the render was given up: nothing is rendered again

    const double deviceRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    const int deviceBlock = device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    const double rate = (std::isfinite (deviceRate) && deviceRate > 0.0) ? deviceRate : 44100.0;
    const int blockSize = deviceBlock > 0 ? deviceBlock : 512;

    currentSampleRate.store (rate);
    currentBlockSize.store (blockSize);

    mixBuffer.setSize (2, blockSize);
    objectBuffer.setSize (2, blockSize);
    ambisonicBuffer.setSize (4, blockSize);
    monoBuffer.setSize (1, blockSize);
    mixBuffer.clear();
    objectBuffer.clear();
    ambisonicBuffer.clear();
    monoBuffer.clear();
    midiBuffer.ensureSize (2048);

    masterProcessor->prepareToPlay (rate, blockSize);
    hrtfDecoder.prepare (rate, blockSize);
    prepared.store (true); // the plug-ins' first blocks below need it

    if (spaceFXChain != nullptr)
    {
        spaceFXChain->prepareToPlay (rate, blockSize);
        warmUpPlugins (*spaceFXChain);
    }

    for (auto& [uuid, chain] : chains)
    {
        if (chain.source == nullptr)
            continue;

        prepareProcessors (chain);

        for (auto& [target, lfo] : chain.lfos)
            lfo->prepare (rate);
    }

    // The plug-ins report their latencies at the new rate.
    updateLatencyCompensation();
}

void AudioEngine::audioDeviceStopped()
{
    Retired retired;
    const RenderExclusion exclusion (engineLock, &pluginCalls);
    if (! exclusion.isHeld())
        return; // the render was given up: what it may still be in stays as it is

    masterProcessor->releaseResources();
    hrtfDecoder.reset();
    if (spaceFXChain != nullptr)
        spaceFXChain->releaseResources();

    releaseChains (chains);
    dropFadingSpace (retired);

    crossfadeActive.store (false);
    prepared.store (false);

    // Nothing posted may wait for a render that does not come: this thread takes it now.
    takeEdits();
}

void AudioEngine::transportStateChanged (TransportController::State state)
{
    JUCE_ASSERT_MESSAGE_THREAD
    watchForPluginResets (state != TransportController::Stopped);

    const bool resetLFOs = composition.getResetOnPlay();
    const RenderExclusion exclusion (engineLock, &pluginCalls);
    if (! exclusion.isHeld())
        return; // the render was given up: there is nothing to start or stop
    leftFollowsHearTransport (state != TransportController::Stopped);

    for (auto& [uuid, chain] : chains)
    {
        if (chain.object == nullptr)
            continue;

        if (state != TransportController::Stopped)
        {
            if (resetLFOs)
                for (auto& [target, lfo] : chain.lfos)
                    lfo->reset();

            startChain (chain);
        }
        else
        {
            stopSource (chain);

            if (chain.object->isPathFollowing())
                chain.traversalActive = false;
        }
    }
}

void AudioEngine::cleanUpFadeOut()
{
    JUCE_ASSERT_MESSAGE_THREAD
    Retired retired;
    const RenderExclusion exclusion (engineLock, &pluginCalls);

    if (exclusion.isHeld() && ! crossfadeActive.load()) // else a new cross-fade began after the request
        dropFadingSpace (retired);
}

bool AudioEngine::resetMarkedPlugins()
{
    if (! pluginResetRequested.exchange (false))
        return false;

    const RenderExclusion exclusion (engineLock, &pluginCalls);
    if (! exclusion.isHeld())
        return false;
    for (auto* map : { &chains, &fadingChains })
        for (auto& entry : *map)
            if (entry.second.effectChain != nullptr)
                entry.second.effectChain->resetMarkedPlugins();
    if (spaceFXChain != nullptr)
        spaceFXChain->resetMarkedPlugins();
    return true;
}

bool AudioEngine::handleCleanUpRequest()
{
    if (! cleanUpRequested.exchange (false))
        return false;

    cleanUpFadeOut();
    return true;
}
