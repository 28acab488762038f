#include "audio/MasterProcessor.h"

#include "audio/NonFinite.h"

MasterProcessor::MasterProcessor() : EngineProcessorBase (stereoInOut()) {}

void MasterProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    limiter.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock), 2 });
    limiter.setThreshold (-1.0f);
    limiter.setRelease (100.0f);
    // A new threshold makes the limiter's output gain glide to its new make-up over 1 ms, here
    // from the 4.9x of its default -10 dB threshold: the first block after every prepare would
    // start with a burst at full scale. It starts at its own settings instead.
    limiter.reset();
    masterGain.reset (sampleRate, 0.02);
    limitedChannels = 2;
}

void MasterProcessor::releaseResources()
{
    limiter.reset();
}

void MasterProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    // The limiter would keep a sample that is not finite in its envelope for good, and its clip
    // turns one into full-scale DC: what enters is finite, and so is what leaves.
    NonFinite::clear (buffer, numSamples);
    masterGain.applyGain (buffer, numSamples);

    // The limiter keeps envelope state for the channels it was prepared with, and none before.
    if (const int channels = juce::jmin (numChannels, limitedChannels); channels > 0)
    {
        auto block = juce::dsp::AudioBlock<float> (buffer).getSubsetChannelBlock (0, (size_t) channels);
        limiter.process (juce::dsp::ProcessContextReplacing<float> (block));

        if (NonFinite::clear (buffer, numSamples))
            limiter.reset();
    }

    if (numChannels >= 1)
    {
        rmsLeft.store (buffer.getRMSLevel (0, 0, numSamples), std::memory_order_relaxed);
        peakLeft.store (buffer.getMagnitude (0, 0, numSamples), std::memory_order_relaxed);
    }

    if (numChannels >= 2)
    {
        rmsRight.store (buffer.getRMSLevel (1, 0, numSamples), std::memory_order_relaxed);
        peakRight.store (buffer.getMagnitude (1, 0, numSamples), std::memory_order_relaxed);
    }
}
