/*
 * Runs JUCE's reverb in place on a buffer's first one or two channels. Settings reach it as a
 * whole parameter set, at construction and again from `updateWetDry`.
 */
#include "audio/ReverbEffect.h"

// The default set already holds wet 0.3 and dry 0.7, matching `mixLevel`'s 0.3, so `updateWetDry`
// isn't needed here.
ReverbEffect::ReverbEffect() : LinkedStereoProcessor (stereoInOut()) { reverb.setParameters (reverbParams); }

ReverbEffect::~ReverbEffect() = default;

void ReverbEffect::prepareToPlay (double sampleRate, int)
{
    reverb.setSampleRate (sampleRate);
    reverb.reset();
}

void ReverbEffect::releaseResources() { reverb.reset(); }

bool ReverbEffect::processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool channelsIdentical)
{
    const auto numSamples = buffer.getNumSamples();

    // Channels past the second stay as they came; a buffer with none is left alone.
    if (buffer.getNumChannels() >= 2)
        reverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);
    else if (buffer.getNumChannels() == 1)
        reverb.processMono (buffer.getWritePointer (0), numSamples);

    // The two channels ring through combs of different lengths and cross in the wet mix.
    juce::ignoreUnused (channelsIdentical);
    return false;
}

void ReverbEffect::updateWetDry()
{
    reverbParams.wetLevel = mixLevel;
    // The two levels sum to 1: a `mixLevel` of 0.25 gives dry 0.75.
    reverbParams.dryLevel = 1.0f - mixLevel;
    reverb.setParameters (reverbParams);
}
