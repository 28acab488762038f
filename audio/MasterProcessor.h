#pragma once

#include "audio/EngineProcessorBase.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The master bus, last on the stereo mix: a master gain (fixed at 1.0), JUCE's limiter at
    -1 dB with a 100 ms release, and the RMS and peak level of each channel of every block.

    processBlock runs on the audio thread; prepareToPlay and releaseResources on the thread that
    starts or stops the device; all under the engine lock. */
class MasterProcessor : public EngineProcessorBase
{
public:
    MasterProcessor();

    const juce::String getName() const override { return "MasterProcessor"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // Levels of the last processed block; written by the audio thread, readable anywhere.
    float getRmsLeft() const noexcept { return rmsLeft.load (std::memory_order_relaxed); }
    float getRmsRight() const noexcept { return rmsRight.load (std::memory_order_relaxed); }
    float getPeakLeft() const noexcept { return peakLeft.load (std::memory_order_relaxed); }
    float getPeakRight() const noexcept { return peakRight.load (std::memory_order_relaxed); }

private:
    juce::dsp::Limiter<float> limiter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> masterGain { 1.0f };
    std::atomic<float> rmsLeft { 0.0f };
    std::atomic<float> rmsRight { 0.0f };
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };
    int limitedChannels = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterProcessor)
};
