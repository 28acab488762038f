#pragma once

#include <atomic>

#include "audio/LinkedStereoProcessor.h"
#include "model/FXType.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

/** An effect chain: built-in effects and hosted plug-ins run in series, in place, on a stereo
    buffer, each slot fading between dry and processed signal over 20 ms when it is switched on
    or off. Two equal channels stay known equal through the built-in effects that keep them so;
    a hosted plug-in, or an effect that spreads them, ends that.

    The chain has no lock of its own. Once the render can reach it, every structural change and
    every setter called from the message thread runs under the engine lock, which the render
    holds (by try-lock) for the whole block; setters are also called from the render itself. */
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
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;
    double getTailLengthSeconds() const override { return 3.0; }

    /** Appends a built-in effect slot, prepared with the chain's current rate and block size.
        Nothing for a uuid the chain already has, nor for `FXType::Plugin` or an unknown type.
        Returns true when a slot was added. */
    bool addEffect (FXType type, const juce::String& uuid, const juce::ValueTree& node = {});
    bool addEffect (FXType type);

    /** Appends a hosted plug-in slot. The plug-in must take one stereo input bus and one stereo
        output bus with every other bus off; one that cannot is destroyed and gets no slot, as
        does a null plug-in or a uuid the chain already has. Returns true when a slot was added. */
    bool addPluginEffect (std::unique_ptr<juce::AudioProcessor> plugin, const juce::String& uuid,
                          const juce::ValueTree& node = {});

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

    double getCurrentSampleRate() const noexcept { return currentSampleRate; }
    int getCurrentBlockSize() const noexcept { return currentBlockSize; }

private:
    EffectSlot* findSlot (const juce::String& uuid);
    const EffectSlot* findSlot (const juce::String& uuid) const;
    bool isValidIndex (int index) const noexcept { return juce::isPositiveAndBelow (index, getNumEffects()); }
    /** Runs a slot's processor; returns whether the two channels are then known equal. */
    static bool runSlot (EffectSlot&, juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical);
    void appendSlot (std::unique_ptr<juce::AudioProcessor>, FXType, const juce::String& uuid, const juce::ValueTree& node);

    std::vector<EffectSlot> slots;
    juce::AudioBuffer<float> dryBuffer;
    double currentSampleRate = 44100.0;
    int currentBlockSize = 512;

    std::atomic<bool> pluginsMarked { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXChainProcessor)
};
