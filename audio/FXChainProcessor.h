#pragma once

#include <atomic>

#include "audio/HostedPlugin.h"
#include "audio/LinkedStereoProcessor.h"
#include "audio/PendingValues.h"
#include "audio/PluginCallMarker.h"
#include "model/FXType.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** An effect chain: built-in effects and hosted plug-ins run in series, in place, on a stereo
    buffer, each slot fading between dry and processed signal over 20 ms when it is switched on
    or off. Two equal channels stay known equal through the built-in effects that keep them so;
    a hosted plug-in, or an effect that spreads them, ends that.

    The chain has no lock of its own. While it is private to its builder everything applies at
    once. Once the render can reach it (setRenderLock), the message thread changes values without
    any lock: built-in parameters and enabled flags are posted and the render applies them at the
    start of its next block (it also moves them itself, for modulation, and so stays their one
    writer), hosted plug-in parameters are set directly (JUCE hands those to the plug-in
    lock-free). A change of the slot list is prepared outside the render's lock and swapped in
    under it: nothing is allocated or freed while it is held. */
class FXChainProcessor : public LinkedStereoProcessor
{
public:
    struct EffectSlot
    {
        EffectSlot() = default;
        EffectSlot (EffectSlot&&) noexcept = default;
        EffectSlot& operator= (EffectSlot&&) noexcept = default;

        std::unique_ptr<juce::AudioProcessor> processor;
        bool enabled = true;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> slotGain { 1.0f };
        FXType type = FXType::Delay;
        juce::String uuid;

        /** The "effect" node the slot was built from, when it was built from one. Another node
            that carries the same `fxSlotUuid` gets no slot, and its edits and its removal must
            not reach this one; the node also receives the plug-in state when it is captured. */
        juce::ValueTree node;

        /** Values posted for the render: the eight built-in parameters by their gravity index,
            then the enabled flag (1 or 0). */
        static constexpr size_t enabledIndex = 8;
        std::unique_ptr<PendingValues<enabledIndex + 1, float>> pending;

        /** Whether warmUpPlugin ran the plug-in since its last prepare. */
        bool warmed = false;

        /** A hosted plug-in's slot: how it is fed, its right-channel instance, what it did by
            itself (see HostedPlugin). It watches `processor`, so it goes first: slots are only
            ever moved into empty ones, never assigned over one that holds a plug-in. */
        std::unique_ptr<HostedPlugin> hosted;

        /** A hosted plug-in's slot: who it is and who runs it now (see PluginCallSite). */
        std::unique_ptr<PluginCallSite> callSite;
    };

    FXChainProcessor();
    ~FXChainProcessor() override;

    const juce::String getName() const override { return "FXChain"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    /** Audio thread: drops the state of every built-in effect (after a sample that was not
        finite), leaving each prepared. A hosted plug-in resets by deactivating, which may allocate
        or wait: its reset is only marked here, for resetMarkedPlugins. Returns whether one was. */
    bool resetOnAudioThread() noexcept;
    void reset() override { resetOnAudioThread(); }

    /** Message thread, with the render kept out: resets the plug-ins marked by reset(). */
    void resetMarkedPlugins();

    /** Message thread: the lock the render holds while it runs this chain, set when the chain
        becomes reachable by it; from then on values are posted and slot lists swapped under it.
        Null (the start): the chain is private and everything applies at once. `marker`: where
        the render marks its calls of hosted plug-ins, which also tells one that never returns
        (a slot list is then left as it is: see RenderExclusion). */
    void setRenderLock (const juce::CriticalSection* lock, PluginCallMarker* marker = nullptr) noexcept
    {
        renderLock = lock;
        callMarker = marker;
    }
    bool isReachableByRender() const noexcept { return renderLock != nullptr; }

    /** Message thread: setEffectParam and setEffectEnabled for a chain the render may be running.
        The value waits for the render's next applyPendingEdits; a newer one replaces it. On a
        private chain they apply at once. */
    void postEffectParam (const juce::String& uuid, const juce::Identifier& param, float value);
    void postEffectEnabled (const juce::String& uuid, bool enabled);

    /** Audio thread, at the start of a block (or with the render kept out): applies what was
        posted. */
    void applyPendingEdits() noexcept;

    /** Message thread: moves every slot of `staged` (a private chain, at this chain's rate and
        block size) to the end of this one. */
    void takeSlotsFrom (FXChainProcessor& staged);
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;
    double getTailLengthSeconds() const override { return 3.0; }

    /** Appends a built-in effect slot, prepared with the chain's current rate and block size.
        Nothing for a uuid the chain already has, nor for `FXType::Plugin` or an unknown type.
        Returns true when a slot was added. */
    bool addEffect (FXType type, const juce::String& uuid, const juce::ValueTree& node = {});
    bool addEffect (FXType type);

    /** Appends a hosted plug-in slot, its buses set for the first use it accepts (see
        PluginChannelLayout). A plug-in that takes one channel needs `rightInstance`, a second
        instance of it in the same state, for the right channel. A plug-in with no use, a
        missing right instance, a null plug-in or a uuid the chain already has gets no slot (the
        instances given are destroyed). Returns true when a slot was added. */
    bool addPluginEffect (std::unique_ptr<juce::AudioProcessor> plugin, const juce::String& uuid,
                          const juce::ValueTree& node = {}, std::unique_ptr<juce::AudioProcessor> rightInstance = {});

    void removeEffect (const juce::String& uuid);
    void removeEffect (int index);
    void setEffectEnabled (const juce::String& uuid, bool enabled);
    void setEffectEnabled (int index, bool enabled);
    void moveEffect (int fromIndex, int toIndex);

    /** One built-in effect parameter by its document key, clamped where the effect needs it;
        keys the slot's effect does not have, plug-in slots and unknown uuids change nothing. */
    void setEffectParam (const juce::String& uuid, const juce::Identifier& param, float value);

    /** Sets a hosted plug-in's parameter (normalised 0..1, passed on as given). */
    void setPluginParam (const juce::String& uuid, int index, float normalisedValue);
    float getPluginParamValue (const juce::String& uuid, int index) const;

    /** Always 0: parameter values live in the document. */
    float getEffectParam (const juce::String& uuid, const juce::Identifier& param) const;

    juce::AudioProcessor* getEffectByUuid (const juce::String& uuid) const;
    int findSlotIndex (const juce::String& uuid) const;
    int getNumEffects() const noexcept { return static_cast<int> (slots.size()); }
    juce::AudioProcessor* getEffect (int index) const;
    int getEffectType (int index) const;
    juce::String getEffectUuid (int index) const;
    bool isEffectEnabled (int index) const;
    juce::ValueTree getEffectNode (int index) const;

    /** Index of the slot built from exactly this node, -1 when none. */
    int findSlotIndexForNode (const juce::ValueTree& node) const;

    /** The record of the hosted plug-in at an index; null for a built-in effect or out of range. */
    HostedPlugin* getHostedPlugin (int index) const;

    /** Message thread: brings the processing side of the plug-in at an index up to date with
        what it was given (see HostedPlugin); nothing when it has nothing new. A plug-in the
        render calls takes its edits in the render's own next call, which this waits for (for
        `renderCallWaitMs` at most); one that no render calls (transport stopped, slot off,
        object muted) is given a block of silence here, without the render's lock: a render
        that reaches it meanwhile passes it by for that block. Returns false when neither could
        be done (the render is inside the plug-in and does not come out). */
    bool settlePlugin (int index);

    /** How long the render may leave a plug-in uncalled and still count as calling it, and how
        long settlePlugin waits for its call. */
    static constexpr juce::uint32 renderCallGapMs = 250, renderCallWaitMs = 500;

    /** Whether the render is inside the plug-in at an index and was given up there, or has been
        inside it for PluginCallMarker::stuckAfterMs: nothing is to ask that plug-in anything. */
    bool isPluginStuck (int index) const noexcept;

    /** Message thread: the play head given to every hosted plug-in of the chain, those added
        later too. */
    void setPlayHead (juce::AudioPlayHead* playHead) override;

    /** Message thread: the most the chain can delay its signal, in samples: the latencies its
        hosted plug-ins reported last, switched on or not. */
    int getLatencyBound() const noexcept;
    /** Audio thread (or with the render kept out): by how many samples the chain delays its
        signal now, the latencies the render makes up for of the plug-ins switched on. */
    int getRenderLatency() const noexcept;
    /** Message thread: the render makes up for the latencies the plug-ins reported last (see
        HostedPlugin::takeReportedLatency). Returns whether one changed. */
    bool takeReportedLatencies() noexcept;
    /** Message thread: runs the plug-in at an index once on silence, the render kept out, so
        that it sizes its buffers before the audio thread reaches it; once per prepare. Not while
        its node has it switched off: it may be off because it brought the application down, and
        it is warmed when switched on. */
    void warmUpPlugin (int index);

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getCurrentBlockSize() const noexcept { return currentBlockSize; }

private:
    /** Replaces the slot list by the one `edit` fills from it by moving slots. The new list's
        memory is taken before the render's lock and the old list is freed after it. */
    template <typename Edit>
    bool changeSlots (size_t capacity, Edit&& edit);

    static void applyEffectParam (EffectSlot&, const juce::Identifier& param, float value);
    static void applyEnabled (EffectSlot&, bool enabled);

    EffectSlot* findSlot (const juce::String& uuid);
    const EffectSlot* findSlot (const juce::String& uuid) const;
    bool isValidIndex (int index) const noexcept { return juce::isPositiveAndBelow (index, getNumEffects()); }
    /** Runs a slot's processor; returns whether the two channels are then known equal. */
    bool runSlot (EffectSlot&, juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical);
    void appendSlot (std::unique_ptr<juce::AudioProcessor>, FXType, const juce::String& uuid, const juce::ValueTree& node,
                     std::unique_ptr<HostedPlugin> hosted = {});
    static void prepareSlot (EffectSlot&, double sampleRate, int blockSize);
    static void releaseSlot (EffectSlot&);

    std::vector<EffectSlot> slots;
    juce::AudioBuffer<float> dryBuffer;
    double currentSampleRate = 44100.0;
    int currentBlockSize = 512;

    std::atomic<bool> pluginsMarked { false };
    const juce::CriticalSection* renderLock = nullptr;
    PluginCallMarker* callMarker = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXChainProcessor)
};
