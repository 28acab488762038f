#include "audio/ReverbEffect.h"

ReverbEffect::ReverbEffect() : EngineProcessorBase (stereoInOut()) { reverb.setParameters (reverbParams); }

ReverbEffect::~ReverbEffect() = default;

void ReverbEffect::prepareToPlay (double sampleRate, int)
{
    reverb.setSampleRate (sampleRate);
    reverb.reset();
}

void ReverbEffect::releaseResources() { reverb.reset(); }

void ReverbEffect::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    if (buffer.getNumChannels() >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (buffer.getNumChannels() == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);
}

void ReverbEffect::updateWetDry()
{
    reverbParams.wetLevel = mixLevel;
    reverbParams.dryLevel = 1.0f - mixLevel;
    reverb.setParameters (reverbParams);
}
