#pragma once

#include "audio/LinkedStereoProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Feedback delay on a linearly interpolating delay line. The owning effect chain is the only
    writer of the parameter members: on the audio thread inside the render (edits made on the
    message thread reach it posted), or while the chain is private to its builder. */
class DelayEffect : public LinkedStereoProcessor
{
public:
    static constexpr int maximumDelaySamples = 192000;

    DelayEffect();
    ~DelayEffect() override;

    const juce::String getName() const override { return "Delay"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;
    double getTailLengthSeconds() const override { return 2.0; }

    /** The delay in samples that a time in milliseconds asks for at a rate, held to what the
        line can give: at least one sample (the line is read before it is written, so zero would
        read the oldest sample of the line) and at most its length. */
    static float delayInSamples (float delayMs, double sampleRate) noexcept;

    /** The delay in samples the last block used. */
    float getAppliedDelay() const noexcept { return appliedDelay; }

    float delayTimeMs = 300.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoother { 0.4f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixSmoother { 0.3f };
    double currentSampleRate = 44100.0;

private:
    // Every sample read within a run was written before it (a run is never longer than the
    // delay), so a run reads its stretch of the line at once, then writes its own.
    static constexpr int runLength = 256;
    static constexpr int lineLength = maximumDelaySamples + 1;

    /** One run of one channel; writeBothLines: the right line takes what the left one does. */
    void processRun (float* samples, int channel, int n, int delayInt, float delayFrac, const float* feedback,
                     const float* mix, bool writeBothLines) noexcept;

    juce::AudioBuffer<float> delayLine; // sample t of channel c at delayLine[c][t % lineLength]
    int writeIndex = 0;
    /** The two lines hold the same samples: since the last clear, every block had two equal channels. */
    bool linesAlike = true;
    float appliedDelay = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayEffect)
};
