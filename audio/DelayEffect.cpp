#include "audio/DelayEffect.h"

DelayEffect::DelayEffect() : EngineProcessorBase (stereoInOut()) {}

DelayEffect::~DelayEffect() = default;

float DelayEffect::delayInSamples (float delayMs, double sampleRate) noexcept
{
    const auto samples = 0.001f * delayMs * static_cast<float> (sampleRate);
    return juce::jlimit (1.0f, static_cast<float> (maximumDelaySamples), samples);
}

void DelayEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;
    delayLine.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, samplesPerBlock)), 2 });
    delayLine.setDelay (delayInSamples (delayTimeMs, sampleRate));
    feedbackSmoother.reset (sampleRate, 0.02);
    mixSmoother.reset (sampleRate, 0.02);
}

void DelayEffect::releaseResources() { delayLine.reset(); }

void DelayEffect::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // The time applies once per block, as a jump; feedback and mix glide per sample.
    delayLine.setDelay (delayInSamples (delayTimeMs, currentSampleRate));

    // The line was prepared for two channels.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto fb = feedbackSmoother.getNextValue();
        const auto m = mixSmoother.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            const auto x = channels[c][i];
            const auto d = delayLine.popSample (c);
            delayLine.pushSample (c, x + fb * d);
            channels[c][i] = (1.0f - m) * x + m * d;
        }
    }
}
