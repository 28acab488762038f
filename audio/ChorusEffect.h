#pragma once

#include "audio/LinkedStereoProcessor.h"

#include <juce_dsp/juce_dsp.h>

/** JUCE's chorus with a fixed centre delay and feedback. The owning effect chain sets its rate,
    depth and mix, held to the ranges JUCE accepts. */
class ChorusEffect : public LinkedStereoProcessor
{
public:
    ChorusEffect();
    ~ChorusEffect() override;

    const juce::String getName() const override { return "Chorus"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;

    juce::dsp::Chorus<float> chorus;

private:
    /** The chorus works on blocks no longer than it was prepared for. */
    int preparedBlockSize = 0;
    /** Every block since the last reset had two equal channels: the two channel states are equal. */
    bool statesAlike = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusEffect)
};
