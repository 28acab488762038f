#include "audio/LFOProcessor.h"

#include <cmath>

void LFOProcessor::setRate (float hz) { rate = juce::jlimit (1.0f / 60.0f, 20.0f, hz); }
void LFOProcessor::setDepth (float newDepth) { depth = juce::jlimit (0.0f, 1.0f, newDepth); }
void LFOProcessor::setShape (LFOShape newShape) { shape = static_cast<int> (newShape); }
void LFOProcessor::setPhaseOffset (float cycles) { phaseOffset = juce::jlimit (0.0f, 1.0f, cycles); }
void LFOProcessor::setOffset (float newOffset) { offset = juce::jlimit (-1.0f, 1.0f, newOffset); }
void LFOProcessor::setSlew (float seconds) { slew = juce::jmax (0.0f, seconds); }

void LFOProcessor::prepare (double newSampleRate)
{
    // A rate of 0 would make every block's phase step infinite.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    phase = 0.0;
}

void LFOProcessor::reset()
{
    phase = 0.0;
    heldValue = 0.0f;
    slewState = 0.0f;
    rawValue.store (0.0f, std::memory_order_relaxed);
    currentValue.store (0.0f, std::memory_order_relaxed);
}

float LFOProcessor::computeShape (float q) noexcept
{
    switch (static_cast<LFOShape> (shape))
    {
        case LFOShape::Sine:
            return std::sin (juce::MathConstants<float>::twoPi * q);

        case LFOShape::Triangle:
            if (q < 0.25f)
                return 4.0f * q;
            if (q < 0.75f)
                return 1.0f - 4.0f * (q - 0.25f);
            return 4.0f * (q - 0.75f) - 1.0f;

        case LFOShape::Saw:
            return 2.0f * q - 1.0f;

        case LFOShape::Square:
            return q < 0.5f ? 1.0f : -1.0f;

        case LFOShape::SampleAndHold:
            if (newCycle)
                heldValue = 2.0f * random.nextFloat() - 1.0f;
            return heldValue;
    }

    return 0.0f;
}

float LFOProcessor::processBlock (int numSamples) noexcept
{
    if (numSamples <= 0 || ! enabled)
        return 0.0f;

    const double previousPhase = phase;
    phase += (double) numSamples * (double) rate / sampleRate;

    if (phase >= 1.0)
    {
        newCycle = true;
        // Whole cycles at once: a long block cannot make this loop for long.
        phase -= std::floor (phase);
    }
    else
    {
        newCycle = (previousPhase == 0.0);
    }

    const auto q = (float) std::fmod ((double) phaseOffset + phase, 1.0);
    float h = computeShape (q);

    if (shape == static_cast<int> (LFOShape::SampleAndHold))
    {
        if (slew > 0.0001f)
        {
            const auto k = (float) std::exp (-((double) numSamples / sampleRate) / (double) slew);
            h = slewState + (h - slewState) * (1.0f - k);
        }

        slewState = h;
    }

    rawValue.store (h, std::memory_order_relaxed);
    const float out = ((1.0f - std::abs (offset) * 0.5f) * h + offset * 0.5f) * depth;
    currentValue.store (out, std::memory_order_relaxed);
    return out;
}
