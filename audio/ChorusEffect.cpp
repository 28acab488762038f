#include "audio/ChorusEffect.h"

ChorusEffect::ChorusEffect() : LinkedStereoProcessor (stereoInOut())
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
    statesAlike = true;
}

void ChorusEffect::releaseResources()
{
    chorus.reset();
    statesAlike = true;
}

bool ChorusEffect::processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool channelsIdentical)
{
    // Prepared for a stereo pair: a buffer without one passes unchanged, further channels too.
    // Longer blocks than prepared go through in pieces, since the chorus's work buffers hold
    // one prepared block.
    if (preparedBlockSize == 0 || buffer.getNumChannels() < 2)
        return channelsIdentical;

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), 2, static_cast<size_t> (buffer.getNumSamples()));

    for (size_t start = 0; start < block.getNumSamples(); start += static_cast<size_t> (preparedBlockSize))
    {
        auto part = block.getSubBlock (start, juce::jmin (static_cast<size_t> (preparedBlockSize), block.getNumSamples() - start));
        chorus.process (juce::dsp::ProcessContextReplacing<float> (part));
    }

    // JUCE's chorus treats its channels alike (one modulation for both, the same feedback and
    // mix): equal channels through equal states stay equal. It is worked whole, as its state
    // cannot be kept per channel from outside.
    const bool alike = channelsIdentical && statesAlike;
    statesAlike = alike;
    return alike;
}
