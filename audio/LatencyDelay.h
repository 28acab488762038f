#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Delays two channels by a whole number of samples, at most the capacity it was made with: what
    holds back an object whose effect chain is quicker than the slowest of its space, so that
    all reach the mix together.

    Made on the message thread; process runs on the audio thread and neither allocates nor
    waits. The line takes every block it is given, whatever the delay asked, so that a longer
    delay asked later finds the signal that came before. */
class LatencyDelay
{
public:
    explicit LatencyDelay (int capacitySamples)
        : capacity (juce::jmax (0, capacitySamples)), line (2, capacity + 1)
    {
        line.clear();
    }

    int getCapacity() const noexcept { return capacity; }

    /** Delays the first two channels of the buffer in place by `delaySamples`, held to
        0..capacity. */
    void process (juce::AudioBuffer<float>& buffer, int delaySamples) noexcept
    {
        const int size = capacity + 1;
        const int delay = juce::jlimit (0, capacity, delaySamples);
        const int n = buffer.getNumSamples();
        const int channels = juce::jmin (2, buffer.getNumChannels());
        int end = writeIndex;

        for (int c = 0; c < channels; ++c)
        {
            auto* samples = buffer.getWritePointer (c);
            auto* ring = line.getWritePointer (c);
            int w = writeIndex;
            int r = w - delay;
            if (r < 0)
                r += size;

            for (int i = 0; i < n; ++i)
            {
                ring[w] = samples[i];
                samples[i] = ring[r];
                if (++w == size)
                    w = 0;
                if (++r == size)
                    r = 0;
            }
            end = w;
        }

        writeIndex = end;
    }

private:
    const int capacity;
    juce::AudioBuffer<float> line;
    int writeIndex = 0;

    JUCE_DECLARE_NON_COPYABLE (LatencyDelay)
};
