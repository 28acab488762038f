#include "audio/DelayEffect.h"

#include "audio/BlockRamp.h"

#include <cmath>

DelayEffect::DelayEffect() : LinkedStereoProcessor (stereoInOut()) {}

DelayEffect::~DelayEffect() = default;

float DelayEffect::delayInSamples (float delayMs, double sampleRate) noexcept
{
    const auto samples = 0.001f * delayMs * static_cast<float> (sampleRate);
    return juce::jlimit (1.0f, static_cast<float> (maximumDelaySamples), samples);
}

void DelayEffect::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    delayLine.setSize (2, lineLength, false, false, true);
    releaseResources();
    appliedDelay = delayInSamples (delayTimeMs, sampleRate);
    feedbackSmoother.reset (sampleRate, 0.02);
    mixSmoother.reset (sampleRate, 0.02);
}

void DelayEffect::releaseResources()
{
    delayLine.clear();
    writeIndex = 0;
    linesAlike = true;
}

namespace
{
/** Copies n samples of a ring of length size, from index start on, wrapping at its end. */
void copyFromRing (float* dest, const float* ring, int size, int start, int n) noexcept
{
    const int first = juce::jmin (n, size - start);
    std::copy (ring + start, ring + start + first, dest);
    std::copy (ring, ring + (n - first), dest + first);
}

void copyToRing (float* ring, int size, int start, const float* source, int n) noexcept
{
    const int first = juce::jmin (n, size - start);
    std::copy (source, source + first, ring + start);
    std::copy (source + first, source + n, ring);
}
} // namespace

void DelayEffect::processRun (float* samples, int channel, int n, int delayInt, float delayFrac,
                              const float* feedback, const float* mix, bool writeBothLines) noexcept
{
    // older[k] is the sample written delayInt + 1 - k samples before the run's first one.
    float older[runLength + 1];
    float written[runLength];
    const int readStart = (writeIndex - delayInt - 1 + 2 * lineLength) % lineLength;
    auto* ring = delayLine.getWritePointer (channel);
    copyFromRing (older, ring, lineLength, readStart, n + 1);

    for (int i = 0; i < n; ++i)
    {
        const auto newer = older[i + 1];
        const auto d = newer + delayFrac * (older[i] - newer);
        const auto x = samples[i];
        written[i] = x + feedback[i] * d;
        samples[i] = (1.0f - mix[i]) * x + mix[i] * d;
    }

    copyToRing (ring, lineLength, writeIndex, written, n);

    if (writeBothLines)
        copyToRing (delayLine.getWritePointer (1), lineLength, writeIndex, written, n);
}

bool DelayEffect::processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool channelsIdentical)
{
    if (delayLine.getNumSamples() != lineLength)
        return channelsIdentical; // not prepared: passed through

    // The time applies once per block, as a jump; feedback and mix glide per sample.
    appliedDelay = delayInSamples (delayTimeMs, currentSampleRate);
    const auto delayInt = (int) std::floor (appliedDelay);
    const auto delayFrac = appliedDelay - (float) delayInt;

    // The line holds two channels.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto numSamples = buffer.getNumSamples();
    auto* const* channels = buffer.getArrayOfWritePointers();
    float feedback[runLength], mix[runLength];

    // Equal channels into equal lines: the left channel is worked, both lines take what it
    // wrote, and the right channel takes its output. Any other block may part the lines, and
    // they count as apart until the next clear.
    const bool linked = channelsIdentical && numChannels == 2 && linesAlike;
    linesAlike = linked;

    for (int start = 0; start < numSamples;)
    {
        const int n = juce::jmin (runLength, delayInt, numSamples - start);
        fillRamp (feedbackSmoother, feedback, n);
        fillRamp (mixSmoother, mix, n);

        for (int c = 0; c < (linked ? 1 : numChannels); ++c)
            processRun (channels[c] + start, c, n, delayInt, delayFrac, feedback, mix, linked);

        writeIndex = (writeIndex + n) % lineLength;
        start += n;
    }

    if (linked)
        copyLeftToRight (buffer, 0, numSamples);

    return linked;
}
