#pragma once

#include "audio/EngineProcessorBase.h"

#include <algorithm>

/** A stage of an object's chain that can be told when the two channels it gets are alike (a mono
    sample with no pan after it), and says whether the two it gives are. While they are, and its
    own state for the two channels is alike too, a stage may work the left channel alone and copy
    it: the right channel would have come out the same, sample for sample.

    A stage whose two channel states may have drifted apart works both channels, as it always
    did, until it knows them alike again (at a reset, or by comparing them). */
class LinkedStereoProcessor : public EngineProcessorBase
{
public:
    explicit LinkedStereoProcessor (const BusesProperties& buses) : EngineProcessorBase (buses) {}

    /** Processes the buffer in place. channelsIdentical: its first two channels hold the same
        samples (a fact the caller knows, never a guess). Returns true only when the first two
        channels it leaves do. */
    virtual bool processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool channelsIdentical) = 0;

    /** Channels not known alike. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        processLinked (buffer, midi, false);
    }
    using EngineProcessorBase::processBlock;

protected:
    /** The right channel takes the left one's samples from start on, n of them. */
    static void copyLeftToRight (juce::AudioBuffer<float>& buffer, int start, int n) noexcept
    {
        const auto* left = buffer.getReadPointer (0, start);
        std::copy (left, left + n, buffer.getWritePointer (1, start));
    }
};
