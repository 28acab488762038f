/*
 * Runs a row of effects in series over one buffer, each slot holding a built-in effect or a hosted
 * plug-in, and crossfades a slot with its dry input while it is switched on or off. The slot list
 * is edited by building a second vector and swapping it in while the render is kept out. Values
 * for built-in effects are either applied directly or posted into a slot and taken up by
 * applyPendingEdits. A plug-in can be called by the render and by settlePlugin, so a flag at its
 * call site lets in one of them at a time.
 */
#include "audio/FXChainProcessor.h"

#include "audio/ChorusEffect.h"
#include "audio/DelayEffect.h"
#include "audio/DistortionEffect.h"
#include "audio/Modulation.h"
#include "audio/PluginInstanceWatch.h"
#include "audio/RenderExclusion.h"
#include "audio/ReverbEffect.h"
#include "model/IDs.h"

#include <chrono>
#include <cmath>
#include <utility>
#include <thread>

namespace
{
// At 48 kHz this makes a ramp of 960 samples, so one fade can span several blocks and
// processLinked picks it up where the block before left it.
constexpr double fadeSeconds = 0.02;

using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** A target equal to the current one (within float tolerance) leaves a running ramp alone. */
void setSmootherTarget (LinearSmoother& smoother, float target)
{
    if (! juce::approximatelyEqual (target, smoother.getTargetValue()))
        smoother.setTargetValue (target);
}

// A NaN passes through, since both of jlimit's comparisons are false for it; applyEffectParam
// turns non-finite values away before they get here.
float clamp01 (float value) { return juce::jlimit (0.0f, 1.0f, value); }

// Null for FXType::Plugin, which addEffect takes as a refusal. Whatever is made here must derive
// from LinkedStereoProcessor, because runSlot casts to that without a check.
std::unique_ptr<juce::AudioProcessor> createBuiltInEffect (FXType type)
{
    switch (type)
    {
        case FXType::Delay: return std::make_unique<DelayEffect>();
        case FXType::Reverb: return std::make_unique<ReverbEffect>();
        case FXType::Chorus: return std::make_unique<ChorusEffect>();
        case FXType::Distortion: return std::make_unique<DistortionEffect>();
        case FXType::Plugin: break;
    }
    return {};
}

// Must run while slot.processor is still alive: the watch is told of the instance by reference,
// and the wrapper, which was built on a reference to it, is freed before it. For a built-in effect
// there is no wrapper and this does nothing.
void retireProcessor (FXChainProcessor::EffectSlot& slot)
{
    // A plug-in's open editor goes before the plug-in does, and its record (which watches it)
    // with its right instance.
    if (slot.type == FXType::Plugin && slot.processor != nullptr)
        PluginInstanceWatch::aboutToDestroy (*slot.processor);
    slot.hosted.reset();
}

} // namespace

FXChainProcessor::FXChainProcessor() : LinkedStereoProcessor (stereoInOut()) {}

FXChainProcessor::~FXChainProcessor()
{
    for (auto& slot : slots)
        retireProcessor (slot);
}

void FXChainProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentBlockSize = samplesPerBlock;
    currentSampleRate = sampleRate;

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != samplesPerBlock)
        dryBuffer.setSize (2, samplesPerBlock);

    for (auto& slot : slots)
    {
        prepareSlot (slot, sampleRate, samplesPerBlock);
        slot.slotGain.reset (sampleRate, fadeSeconds);
        // The gain starts at its end value, so a prepare cuts short a fade under way: a slot
        // switched off is passed by from the first block, and one switched on is heard in full at
        // once.
        slot.slotGain.setCurrentAndTargetValue (slot.enabled ? 1.0f : 0.0f);
    }
}

// A plug-in is reached through its wrapper, which was also handed the right instance of a dual
// mono pair. Clearing `warmed` lets warmUpPlugin give the newly prepared plug-in its block of
// silence again.
void FXChainProcessor::prepareSlot (EffectSlot& slot, double sampleRate, int blockSize)
{
    slot.warmed = false;
    if (slot.hosted != nullptr)
        slot.hosted->prepareToPlay (sampleRate, blockSize);
    else
        slot.processor->prepareToPlay (sampleRate, blockSize);
}

void FXChainProcessor::releaseSlot (EffectSlot& slot)
{
    if (slot.hosted != nullptr)
        slot.hosted->releaseResources();
    else
        slot.processor->releaseResources();
}

void FXChainProcessor::releaseResources()
{
    for (auto& slot : slots)
        releaseSlot (slot);
}

// Clears the built-in effects at once but only marks plug-ins. A true result tells the caller that
// resetMarkedPlugins still has to be run, away from the audio thread.
bool FXChainProcessor::resetOnAudioThread() noexcept
{
    // A built-in effect's releaseResources only clears its state; a plug-in's would deactivate it.
    bool marked = false;
    for (auto& slot : slots)
    {
        if (slot.type == FXType::Plugin)
            marked = true;
        else
            slot.processor->releaseResources();
    }
    if (marked)
        pluginsMarked.store (true);
    return marked;
}

void FXChainProcessor::resetMarkedPlugins()
{
    // The exchange reads and clears the mark in one step before the resets, so a mark set while
    // they run is kept for the next call.
    if (! pluginsMarked.exchange (false))
        return;
    for (auto& slot : slots)
        if (slot.hosted != nullptr)
            slot.hosted->reset();
}

// Runs one slot in place and returns whether the two channels are still known to be equal
// afterwards, which lets the next built-in effect compute one channel and copy it.
bool FXChainProcessor::runSlot (EffectSlot& slot, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                                bool channelsIdentical)
{
    // Nothing is known of what a plug-in does to its channels.
    if (slot.hosted != nullptr)
    {
        // Given a block elsewhere at this moment (settlePlugin): passed by for this one.
        auto& site = *slot.callSite;
        // True from the exchange means another thread is inside the plug-in. The buffer is then
        // untouched, so what was known of its channels still holds. The acquire pairs with the
        // release below, so this thread sees all that the other one did to the plug-in.
        if (site.inUse.exchange (true, std::memory_order_acquire))
            return channelsIdentical;

        // The marker has to be entered before the call and left after it: isPluginStuck finds a
        // call that does not return by the site noted here.
        if (callMarker != nullptr)
            callMarker->enter (site);
        const RenderMarker::Scope inside (&site.names);
        slot.hosted->process (buffer, midi);
        if (callMarker != nullptr)
            callMarker->leave();

        site.inUse.store (false, std::memory_order_release);
        return false;
    }

    return static_cast<LinkedStereoProcessor&> (*slot.processor).processLinked (buffer, midi, channelsIdentical);
}

bool FXChainProcessor::processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool channelsIdentical)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    for (auto& slot : slots)
    {
        // The gain at the start of the block and the switch together choose the path. A slot just
        // switched on has g = 0 but is enabled, and one just switched off has g = 1 but is not, so
        // both fall through to the blend.
        const auto g = slot.slotGain.getCurrentValue();

        // A plug-in never gets fewer channels than it works on; the render always hands over
        // two, so this only guards against a caller that does not.
        const bool fits = slot.hosted == nullptr || numChannels >= slot.hosted->getChannelsNeeded();

        if ((g < 0.001f && ! slot.enabled) || ! fits)
        {
            // The ramp is advanced by the block although nothing reads it, so it stays in step
            // with the time that has passed.
            slot.slotGain.skip (numSamples);
            continue;
        }

        if (g > 0.999f && slot.enabled)
        {
            slot.slotGain.skip (numSamples);
            channelsIdentical = runSlot (slot, buffer, midi, channelsIdentical);
            continue;
        }

        // Fading: keep the dry signal, process, then blend sample by sample. setSize keeps the
        // memory prepared for two channels of a prepared block.
        dryBuffer.setSize (numChannels, numSamples, false, false, true);
        // Copied before runSlot, which writes its result over the buffer. In the line after this,
        // runSlot stands left of the && on purpose: on the right it would not run at all when the
        // channels differ.
        for (int c = 0; c < numChannels; ++c)
            dryBuffer.copyFrom (c, 0, buffer, c, 0, numSamples);

        // Equal dry and equal wet channels blend to equal channels.
        channelsIdentical = runSlot (slot, buffer, midi, channelsIdentical) && channelsIdentical;

        auto* const* out = buffer.getArrayOfWritePointers();
        const auto* const* dry = dryBuffer.getArrayOfReadPointers();

        for (int i = 0; i < numSamples; ++i)
        {
            // One gain step per frame, taken outside the channel loop, so both channels get the
            // same weight. With w = 0.25, a dry 0.8 and a wet 0.4 give 0.6 + 0.1 = 0.7.
            const auto w = slot.slotGain.getNextValue();
            for (int c = 0; c < numChannels; ++c)
                out[c][i] = dry[c][i] * (1.0f - w) + out[c][i] * w;
        }
    }

    return channelsIdentical;
}

// Swaps in a new slot list that `edit` fills by moving slots out of the old one. `capacity` must
// cover all that `edit` pushes, or the vector would grow while the render is kept out. On false
// `edit` has not run. Pointers to slots taken before the call are no longer good after it.
template <typename Edit>
bool FXChainProcessor::changeSlots (size_t capacity, Edit&& edit)
{
    std::vector<EffectSlot> next;
    next.reserve (capacity);
    {
        const RenderExclusion exclusion (renderLock, callMarker);
        if (! exclusion.isHeld())
            return false; // the render was given up: its list stays as it is

        edit (next); // only moves: no allocation while the render is kept out
        slots.swap (next);
    }
    // next now holds the old list, freed here
    return true;
}

void FXChainProcessor::appendSlot (std::unique_ptr<juce::AudioProcessor> processor, FXType type,
                                   const juce::String& uuid, const juce::ValueTree& node,
                                   std::unique_ptr<HostedPlugin> hosted)
{
    EffectSlot slot;
    slot.hosted = std::move (hosted);
    slot.processor = std::move (processor);
    // Prepared before the slot joins the list: this can take long, and the render is then kept out
    // for the moves alone.
    prepareSlot (slot, currentSampleRate, currentBlockSize);
    if (slot.hosted != nullptr)
        slot.hosted->setPlayHead (getPlayHead());

    slot.enabled = true;
    slot.slotGain.reset (currentSampleRate, fadeSeconds);
    slot.slotGain.setCurrentAndTargetValue (1.0f);
    slot.type = type;
    slot.uuid = uuid;
    slot.node = node;
    // One place for each built-in parameter index and a last one, enabledIndex, for the switch.
    // Held by pointer, like the call site below, so its address stays the same when the slot moves
    // to another vector.
    slot.pending = std::make_unique<PendingValues<EffectSlot::enabledIndex + 1, float>>();
    if (slot.hosted != nullptr)
    {
        // The marker works with the address of this object, and isPluginStuck compares it, so it
        // must not move with the slot.
        slot.callSite = std::make_unique<PluginCallSite>();
        RenderMarker::describe (slot.callSite->names, node, slot.processor->getName());
    }

    changeSlots (slots.size() + 1, [this, &slot] (std::vector<EffectSlot>& next) {
        for (auto& s : slots)
            next.push_back (std::move (s));
        next.push_back (std::move (slot));
    });
}

void FXChainProcessor::takeSlotsFrom (FXChainProcessor& staged)
{
    // Set before the slots join the list, so a plug-in has this chain's play head by the first
    // block it gets here.
    for (auto& s : staged.slots)
        if (s.hosted != nullptr)
            s.hosted->setPlayHead (getPlayHead());

    // This chain's slots come first, then the staged ones in their order: A, B and a staged C give
    // A, B, C. Nothing is prepared here, so the staged chain must already have been prepared for
    // this chain's rate and block size.
    changeSlots (slots.size() + staged.slots.size(), [this, &staged] (std::vector<EffectSlot>& next) {
        for (auto* list : { &slots, &staged.slots })
            for (auto& s : *list)
                next.push_back (std::move (s));
    });
    staged.slots.clear();
}

bool FXChainProcessor::addEffect (FXType type, const juce::String& uuid, const juce::ValueTree& node)
{
    // The uuid is the key for the lookups, which stop at the first match, so a second slot with
    // the same one could never be reached by it.
    if (findSlot (uuid) != nullptr)
        return false;

    auto effect = createBuiltInEffect (type);
    if (effect == nullptr)
        return false;

    appendSlot (std::move (effect), type, uuid, node);
    return true;
}

bool FXChainProcessor::addEffect (FXType type) { return addEffect (type, juce::Uuid().toString()); }

// Takes both instances over: on a refusal they are destroyed with the call. Refused are a null
// plug-in, a uuid already in the chain, an unusable channel layout, and a dual mono plug-in
// without a right instance of the same use.
bool FXChainProcessor::addPluginEffect (std::unique_ptr<juce::AudioProcessor> plugin, const juce::String& uuid,
                                        const juce::ValueTree& node, std::unique_ptr<juce::AudioProcessor> rightInstance)
{
    if (plugin == nullptr || findSlot (uuid) != nullptr)
        return false;

    const auto layout = PluginChannelLayout::choose (*plugin);
    if (! layout.isUsable())
        return false;

    const auto use = layout.getUse();
    if (use == PluginChannelLayout::Use::dualMono)
    {
        // Both instances must run alike, or the two channels would sound different.
        if (rightInstance == nullptr)
            return false;
        if (const auto other = PluginChannelLayout::choose (*rightInstance); ! other.isUsable() || other.getUse() != use)
            return false;
    }

    // The wrapper is built from a reference to the plug-in before its pointer is moved into the
    // slot. Moving the pointer leaves the object where it is, so the reference stays good.
    auto hosted = std::make_unique<HostedPlugin> (*plugin, use, std::move (rightInstance));
    appendSlot (std::move (plugin), FXType::Plugin, uuid, node, std::move (hosted));
    return true;
}

void FXChainProcessor::removeEffect (int index)
{
    if (! isValidIndex (index))
        return;

    // Receives the slot from inside the exclusion, so that releasing and destroying the effect,
    // which may be slow, happens after the render is let in again. A valid index means at least
    // one slot, so size() - 1 below cannot wrap.
    EffectSlot removed;
    if (! changeSlots (slots.size() - 1, [this, index, &removed] (std::vector<EffectSlot>& next) {
            for (size_t i = 0; i < slots.size(); ++i)
                if ((int) i == index)
                    removed = std::move (slots[i]);
                else
                    next.push_back (std::move (slots[i]));
        }))
        return;

    // Out of the render's reach now.
    releaseSlot (removed);
    retireProcessor (removed);
}

void FXChainProcessor::removeEffect (const juce::String& uuid) { removeEffect (findSlotIndex (uuid)); }

// Flag and gain target change together because processLinked decides by both. A switch in the
// middle of a fade turns the ramp round from where the gain stands, without a jump.
void FXChainProcessor::applyEnabled (EffectSlot& slot, bool enabled)
{
    slot.enabled = enabled;
    slot.slotGain.setTargetValue (enabled ? 1.0f : 0.0f);
}

void FXChainProcessor::setEffectEnabled (int index, bool enabled)
{
    if (isValidIndex (index))
        applyEnabled (slots[(size_t) index], enabled);
}

void FXChainProcessor::setEffectEnabled (const juce::String& uuid, bool enabled)
{
    setEffectEnabled (findSlotIndex (uuid), enabled);
}

void FXChainProcessor::moveEffect (int fromIndex, int toIndex)
{
    if (! isValidIndex (fromIndex) || ! isValidIndex (toIndex) || fromIndex == toIndex)
        return;

    // `toIndex` is the place in the finished list. With A B C D, 0 to 2 skips A, pushes B and C,
    // then finds two entries and puts A before D: B C A D. Moving 3 to 1 gives A D B C.
    changeSlots (slots.size(), [this, fromIndex, toIndex] (std::vector<EffectSlot>& next) {
        for (int i = 0; i < (int) slots.size(); ++i)
        {
            if (i == fromIndex)
                continue;
            if (next.size() == (size_t) toIndex)
                next.push_back (std::move (slots[(size_t) fromIndex]));
            next.push_back (std::move (slots[(size_t) i]));
        }
        // Reached with the slot still unplaced when it goes to the end: A B C D with 0 to 3 has
        // only B C D after the loop.
        if (next.size() < slots.size())
            next.push_back (std::move (slots[(size_t) fromIndex]));
    });
}

void FXChainProcessor::setEffectParam (const juce::String& uuid, const juce::Identifier& param, float value)
{
    if (auto* slot = findSlot (uuid))
        applyEffectParam (*slot, param, value);
}

void FXChainProcessor::postEffectParam (const juce::String& uuid, const juce::Identifier& param, float value)
{
    // Without a render lock the value is applied on the calling thread at once; with one it waits
    // in the slot for applyPendingEdits.
    if (renderLock == nullptr)
    {
        setEffectParam (uuid, param, value);
        return;
    }

    // A name that is no built-in effect's parameter has a negative index and is dropped, as is a
    // uuid not in the chain.
    if (auto* slot = findSlot (uuid))
        if (const auto k = modulation::builtInEffectParamIndex (param.toString()); k >= 0)
            slot->pending->post ((size_t) k, value);
}

void FXChainProcessor::postEffectEnabled (const juce::String& uuid, bool enabled)
{
    if (renderLock == nullptr)
        setEffectEnabled (uuid, enabled);
    else if (auto* slot = findSlot (uuid))
        slot->pending->post (EffectSlot::enabledIndex, enabled ? 1.0f : 0.0f);
}

void FXChainProcessor::applyPendingEdits() noexcept
{
    for (auto& slot : slots)
    {
        if (! slot.pending->any())
            continue;

        // Undoes the coding of the post methods: enabledIndex carries the switch as 1 or 0, and
        // any other index is turned back into its parameter's name.
        slot.pending->take ([&slot] (size_t i, float value) {
            if (i == EffectSlot::enabledIndex)
                applyEnabled (slot, value != 0.0f);
            else
                applyEffectParam (slot, modulation::fxParamForIndex ((int) i), value);
        });
    }
}

void FXChainProcessor::applyEffectParam (EffectSlot& s, const juce::Identifier& param, float value)
{
    // A non-finite value would reach JUCE's range checks (and the delay line) as garbage.
    if (! std::isfinite (value))
        return;

    auto* slot = &s;
    // The casts below are unchecked and rely on appendSlot having stored the type together with
    // its matching processor. A parameter that the slot's type does not have is ignored.
    switch (slot->type)
    {
        case FXType::Delay:
        {
            // Feedback is held below 1 so that each repeat comes back quieter than the last: a
            // value of 1.2 becomes 0.95.
            auto& delay = static_cast<DelayEffect&> (*slot->processor);
            if (param == IDs::delayTime)
                delay.delayTimeMs = value; // the delay holds it to its line when it applies it
            else if (param == IDs::feedback)
                setSmootherTarget (delay.feedbackSmoother, juce::jlimit (0.0f, 0.95f, value));
            else if (param == IDs::mix)
                setSmootherTarget (delay.mixSmoother, clamp01 (value));
            break;
        }
        case FXType::Reverb:
        {
            auto& reverb = static_cast<ReverbEffect&> (*slot->processor);
            if (param == IDs::roomSize || param == IDs::damping)
            {
                (param == IDs::roomSize ? reverb.reverbParams.roomSize : reverb.reverbParams.damping) = clamp01 (value);
                // JUCE's reverb takes its parameters as one set, so the changed field is stored in
                // reverbParams first and the others go along unchanged.
                reverb.reverb.setParameters (reverb.reverbParams);
            }
            else if (param == IDs::mix)
            {
                reverb.mixLevel = clamp01 (value);
                reverb.updateWetDry();
            }
            break;
        }
        case FXType::Chorus:
        {
            // JUCE accepts a rate in [0, 100) Hz and a depth in [0, 1].
            auto& chorus = static_cast<ChorusEffect&> (*slot->processor).chorus;
            // The upper end is open, so the limit stays just under it: 150 becomes 99.99.
            if (param == IDs::chorusRate)
                chorus.setRate (juce::jlimit (0.0f, 99.99f, value));
            else if (param == IDs::chorusDepth)
                chorus.setDepth (clamp01 (value));
            else if (param == IDs::mix)
                chorus.setMix (clamp01 (value));
            break;
        }
        case FXType::Distortion:
        {
            auto& distortion = static_cast<DistortionEffect&> (*slot->processor);
            if (param == IDs::drive)
                setSmootherTarget (distortion.driveSmoother, clamp01 (value));
            else if (param == IDs::mix)
                setSmootherTarget (distortion.mixSmoother, clamp01 (value));
            break;
        }
        // Plug-in parameters go by index through setPluginParam.
        case FXType::Plugin: break;
    }
}

void FXChainProcessor::setPluginParam (const juce::String& uuid, int index, float normalisedValue)
{
    if (auto* slot = findSlot (uuid); slot != nullptr && slot->hosted != nullptr)
        slot->hosted->setParameter (index, juce::jlimit (0.0f, 1.0f, normalisedValue));
}

float FXChainProcessor::getPluginParamValue (const juce::String& uuid, int index) const
{
    auto* slot = findSlot (uuid);
    if (slot == nullptr || slot->type != FXType::Plugin)
        return 0.0f;

    // Read from the slot's own instance; the right one of a dual mono pair is not asked. An index
    // out of range gives 0.
    const auto& params = slot->processor->getParameters();
    return juce::isPositiveAndBelow (index, params.size()) ? params[index]->getValue() : 0.0f;
}

float FXChainProcessor::getEffectParam (const juce::String&, const juce::Identifier&) const { return 0.0f; }

FXChainProcessor::EffectSlot* FXChainProcessor::findSlot (const juce::String& uuid)
{
    const auto index = findSlotIndex (uuid);
    return index >= 0 ? &slots[(size_t) index] : nullptr;
}

const FXChainProcessor::EffectSlot* FXChainProcessor::findSlot (const juce::String& uuid) const
{
    // The other overload only searches, so casting const away here changes nothing.
    return const_cast<FXChainProcessor*> (this)->findSlot (uuid);
}

int FXChainProcessor::findSlotIndex (const juce::String& uuid) const
{
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].uuid == uuid)
            return static_cast<int> (i);
    return -1;
}

// The slot keeps ownership: the pointer is good until the effect is removed or the chain is
// destroyed.
juce::AudioProcessor* FXChainProcessor::getEffectByUuid (const juce::String& uuid) const
{
    auto* slot = findSlot (uuid);
    return slot != nullptr ? slot->processor.get() : nullptr;
}

juce::AudioProcessor* FXChainProcessor::getEffect (int index) const
{
    return isValidIndex (index) ? slots[(size_t) index].processor.get() : nullptr;
}

int FXChainProcessor::getEffectType (int index) const
{
    return isValidIndex (index) ? toInt (slots[(size_t) index].type) : 0;
}

juce::String FXChainProcessor::getEffectUuid (int index) const
{
    return isValidIndex (index) ? slots[(size_t) index].uuid : juce::String();
}

bool FXChainProcessor::isEffectEnabled (int index) const
{
    return isValidIndex (index) && slots[(size_t) index].enabled;
}

juce::ValueTree FXChainProcessor::getEffectNode (int index) const
{
    return isValidIndex (index) ? slots[(size_t) index].node : juce::ValueTree();
}

HostedPlugin* FXChainProcessor::getHostedPlugin (int index) const
{
    return isValidIndex (index) ? slots[(size_t) index].hosted.get() : nullptr;
}

// Waits until the plug-in has taken its unprocessed edits, blocking the calling thread. True when
// none are left to wait for or a block of silence was given here; false when a render call is
// stuck inside the plug-in.
bool FXChainProcessor::settlePlugin (int index)
{
    auto* hosted = getHostedPlugin (index);
    if (hosted == nullptr || ! hosted->hasUnprocessedEdits())
        return true;

    auto& site = *slots[(size_t) index].callSite;
    // The millisecond counter wraps, so the end is compared below by signed difference: with
    // waitEnds = 5 and now = 4294967290, the difference is 11 and the wait goes on.
    const auto waitEnds = juce::Time::getMillisecondCounter() + renderCallWaitMs;

    for (;;)
    {
        // A render that calls the plug-in takes the edits in its own next call: a block of
        // silence given here would cut a hole in what it plays.
        const auto now = juce::Time::getMillisecondCounter();
        const auto lastCall = site.lastRenderCallMs.load (std::memory_order_relaxed);
        // Without a render lock, before any call (0), or after a gap of renderCallGapMs, no render
        // is counted on to take the edits and they are processed here.
        const bool renderCalls = renderLock != nullptr && lastCall != 0 && now - lastCall < renderCallGapMs;

        if (! renderCalls || (int) (waitEnds - now) <= 0)
        {
            // No render reaches it (or none came): it gets its block here, unless a render is
            // inside it this moment.
            if (! site.inUse.exchange (true, std::memory_order_acquire))
            {
                const RenderMarker::Scope inside (&site.names);
                hosted->processSilence (currentBlockSize);
                site.inUse.store (false, std::memory_order_release);
                return true;
            }

            // A render is inside it: it takes the edits as it comes out, unless it never does.
            if (isPluginStuck (index))
                return false;
        }

        // Checked after the attempt above as well, since a render inside the plug-in may have
        // taken the edits meanwhile.
        if (! hosted->hasUnprocessedEdits())
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

bool FXChainProcessor::isPluginStuck (int index) const noexcept
{
    // The check for a missing call site matters: a null one would compare equal to a null answer
    // from the marker, and a built-in effect would pass for stuck.
    if (callMarker == nullptr || ! isValidIndex (index) || slots[(size_t) index].callSite == nullptr)
        return false;
    return callMarker->findCallLongerThan (PluginCallMarker::stuckAfterMs) == slots[(size_t) index].callSite.get();
}

void FXChainProcessor::warmUpPlugin (int index)
{
    auto* hosted = getHostedPlugin (index);
    if (hosted == nullptr)
        return;

    auto& slot = slots[(size_t) index];
    // Asks the document node, not slot.enabled. A missing property, or no node at all, counts as
    // enabled.
    if (! (bool) slot.node.getProperty (IDs::enabled, true))
        return;

    // A prepare resets the flag under the same lock.
    const RenderExclusion exclusion (renderLock, callMarker);
    // isHeld is tested first, so `warmed` is not set when the render could not be kept out and a
    // later call can try again. The exchange lets only the first call after a prepare through.
    if (! exclusion.isHeld() || std::exchange (slot.warmed, true))
        return;
    const RenderMarker::Scope inside (&slot.callSite->names);
    hosted->processSilence (currentBlockSize);
}

void FXChainProcessor::setPlayHead (juce::AudioPlayHead* playHead)
{
    // The base class keeps the play head, and appendSlot and takeSlotsFrom read it from there for
    // plug-ins that join later.
    LinkedStereoProcessor::setPlayHead (playHead);
    for (auto& slot : slots)
        if (slot.hosted != nullptr)
            slot.hosted->setPlayHead (playHead);
}

// Counts switched-off plug-ins too and takes the larger figure of each. One reporting 512 but
// rendering with 256, plus a switched-off one with 64 for both, gives 576 here and 256 from
// getRenderLatency.
int FXChainProcessor::getLatencyBound() const noexcept
{
    int samples = 0;
    for (const auto& slot : slots)
        if (slot.hosted != nullptr)
            samples += juce::jmax (slot.hosted->getReportedLatency(), slot.hosted->getRenderLatency());
    return samples;
}

int FXChainProcessor::getRenderLatency() const noexcept
{
    // A slot switched off passes its input on at once; one fading blends both.
    int samples = 0;
    for (const auto& slot : slots)
        if (slot.hosted != nullptr && slot.enabled)
            samples += slot.hosted->getRenderLatency();
    return samples;
}

bool FXChainProcessor::takeReportedLatencies() noexcept
{
    bool changed = false;
    // The call stands left of the ||, so each plug-in's latency is taken even after an earlier one
    // has changed.
    for (auto& slot : slots)
        if (slot.hosted != nullptr)
            changed = slot.hosted->takeReportedLatency() || changed;
    return changed;
}

int FXChainProcessor::findSlotIndexForNode (const juce::ValueTree& node) const
{
    // ValueTree's == asks whether both refer to the same node, not whether the contents match. Two
    // invalid trees are equal, so without this check an invalid node would find a slot that was
    // added without one.
    if (node.isValid())
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].node == node)
                return static_cast<int> (i);
    return -1;
}
