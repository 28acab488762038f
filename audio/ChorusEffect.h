#pragma once

#include "audio/EngineProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

/** JUCE's chorus with a fixed centre delay and feedback. The owning effect chain sets its rate,
    depth and mix, held to the ranges JUCE accepts. */
class ChorusEffect : public EngineProcessorBase
{
public:
    ChorusEffect();
    ~ChorusEffect() override;

    const juce::String getName() const override { return "Chorus"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using EngineProcessorBase::processBlock;

    juce::dsp::Chorus<float> chorus;

private:
    /** The chorus works on blocks no longer than it was prepared for. */
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChorusEffect)
};
