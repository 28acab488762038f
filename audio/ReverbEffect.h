#pragma once

#include "audio/LinkedStereoProcessor.h"

/** JUCE's reverb with a wet share. The owning effect chain is the only writer of the members:
    after changing the room size or the damping it hands `reverbParams` to `reverb` itself, after
    changing `mixLevel` it calls `updateWetDry`. */
class ReverbEffect : public LinkedStereoProcessor
{
public:
    ReverbEffect();
    ~ReverbEffect() override;

    const juce::String getName() const override { return "Reverb"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;
    double getTailLengthSeconds() const override { return 3.0; }

    /** Wet level := `mixLevel`, dry level := 1 - `mixLevel`, and the set goes to the reverb. */
    void updateWetDry();

    juce::Reverb reverb;
    juce::Reverb::Parameters reverbParams { 0.6f, 0.5f, 0.3f, 0.7f, 1.0f, 0.0f };
    float mixLevel = 0.3f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReverbEffect)
};
