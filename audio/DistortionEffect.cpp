#include "audio/DistortionEffect.h"

#include <cmath>

DistortionEffect::DistortionEffect() : EngineProcessorBase (stereoInOut()) {}

DistortionEffect::~DistortionEffect() = default;

void DistortionEffect::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    driveSmoother.reset (sampleRate, 0.02);
    mixSmoother.reset (sampleRate, 0.02);
}

void DistortionEffect::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto drive = driveSmoother.getNextValue();
        const auto m = mixSmoother.getNextValue();
        const auto preGain = 1.0f + 20.0f * drive;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channels[c][i];
            channels[c][i] = std::tanh (preGain * x) * m + x * (1.0f - m);
        }
    }
}
