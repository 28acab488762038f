#include "audio/ChorusEffect.h"

ChorusEffect::ChorusEffect() : EngineProcessorBase (stereoInOut())
{
    chorus.setRate (1.0f);
    chorus.setDepth (0.25f);
    chorus.setMix (0.5f);
    chorus.setCentreDelay (7.0f);
    chorus.setFeedback (-0.2f);
}

ChorusEffect::~ChorusEffect() = default;

void ChorusEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    chorus.prepare ({ sampleRate, static_cast<juce::uint32> (preparedBlockSize), 2 });
}

void ChorusEffect::releaseResources() { chorus.reset(); }

void ChorusEffect::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Prepared for a stereo pair: a buffer without one passes unchanged, further channels too.
    // Longer blocks than prepared go through in pieces, since the chorus's work buffers hold
    // one prepared block.
    if (preparedBlockSize == 0 || buffer.getNumChannels() < 2)
        return;

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, static_cast<size_t> (buffer.getNumSamples()));

    for (size_t start = 0; start < block.getNumSamples(); start += static_cast<size_t> (preparedBlockSize))
    {
        auto part = block.getSubBlock (start, juce::jmin (static_cast<size_t> (preparedBlockSize), block.getNumSamples() - start));
        chorus.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}
