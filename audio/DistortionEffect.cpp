#include "audio/DistortionEffect.h"

#include "audio/BlockRamp.h"
#include "audio/FastTanh.h"

DistortionEffect::DistortionEffect() : LinkedStereoProcessor (stereoInOut()) {}

DistortionEffect::~DistortionEffect() = default;

void DistortionEffect::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    driveSmoother.reset (sampleRate, 0.02);
    mixSmoother.reset (sampleRate, 0.02);
}

bool DistortionEffect::processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool channelsIdentical)
{
    constexpr int runLength = 256;
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    float preGain[runLength], mix[runLength], driven[runLength];

    // The shaper holds no state of its own per channel: equal channels come out equal, and the
    // right one is then the left one's copy.
    const bool linked = channelsIdentical && numChannels >= 2;

    for (int start = 0; start < numSamples; start += runLength)
    {
        const int n = juce::jmin (runLength, numSamples - start);
        fillRamp (driveSmoother, preGain, n);
        fillRamp (mixSmoother, mix, n);

        for (int i = 0; i < n; ++i)
            preGain[i] = 1.0f + 20.0f * preGain[i];

        for (int c = 0; c < numChannels; ++c)
        {
            if (linked && c == 1)
                continue;

            auto* samples = channels[c] + start;
            juce::FloatVectorOperations::multiply (driven, preGain, samples, n);

            // fastTanh::of clamps itself and keeps a NaN one, for the guards after the chain;
            // JUCE's clip lets a NaN through only in a block's last few samples.
            for (int i = 0; i < n; ++i)
                samples[i] = fastTanh::of (driven[i]) * mix[i] + samples[i] * (1.0f - mix[i]);
        }
    }

    if (linked)
        copyLeftToRight (buffer, 0, numSamples);

    return linked;
}
