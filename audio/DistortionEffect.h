#pragma once

#include "audio/LinkedStereoProcessor.h"

/** tanh waveshaper with a pre-gain of 1 + 20 x drive and a wet share, both smoothed per
    sample. The owning effect chain is the only writer of the smoothers' targets. */
class DistortionEffect : public LinkedStereoProcessor
{
public:
    DistortionEffect();
    ~DistortionEffect() override;

    const juce::String getName() const override { return "Distortion"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> driveSmoother { 0.5f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother { 0.5f };
    double currentSampleRate = 44100.0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DistortionEffect)
};
