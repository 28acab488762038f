#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Common ground of the engine's own processors (sources, effects, effect chains, the spatial
    stage, the master bus): no editor, no MIDI, one program, and no saved state, since the
    document is the only persistent state. Subclasses give the name, the buses and the DSP. */
class EngineProcessorBase : public juce::AudioProcessor
{
public:
    using juce::AudioProcessor::AudioProcessor;

    /** Stereo "Output" only (sources) or stereo "Input" plus "Output" (everything else). */
    static BusesProperties stereoOutput()
    {
        return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    static BusesProperties stereoInOut()
    {
        return BusesProperties()
            .withInput ("Input", juce::AudioChannelSet::stereo(), true)
            .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
