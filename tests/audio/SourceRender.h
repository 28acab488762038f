#pragma once

// Small offline harness for the sound sources: generated samples in, rendered blocks out.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace sourcetest
{
inline juce::AudioBuffer<float> makeSample (int channels, int frames, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value (c, i));

    return b;
}

/** Frame i holds the value i, so the output shows the read position itself. */
inline juce::AudioBuffer<float> ramp (int frames)
{
    return makeSample (1, frames, [] (int, int i) { return (float) i; });
}

inline juce::AudioBuffer<float> constant (int frames, float value = 1.0f)
{
    return makeSample (1, frames, [value] (int, int) { return value; });
}

/** Renders numSamples in blocks of blockSize (the last one shorter) and joins the blocks. */
inline juce::AudioBuffer<float> render (juce::AudioProcessor& p, int numSamples, int blockSize = 512, int channels = 2)
{
    juce::AudioBuffer<float> out (channels, numSamples);
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples;)
    {
        const auto n = std::min (blockSize, numSamples - done);
        block.setSize (channels, n, false, false, true);
        block.clear();
        p.processBlock (block, midi);

        for (int c = 0; c < channels; ++c)
            out.copyFrom (c, done, block, c, 0, n);

        done += n;
    }

    return out;
}
} // namespace sourcetest
