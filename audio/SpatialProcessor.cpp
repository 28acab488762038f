#include "audio/SpatialProcessor.h"

#include <cmath>

namespace
{
constexpr double kRampSeconds = 0.02;
constexpr float kMinCutoff = 200.0f;
constexpr float kMaxCutoff = 20000.0f;

// The filter turns unstable at and above half the sample rate: at low device rates the top of
// the cutoff range stays just below it.
constexpr double kHighestCutoffOfRate = 0.49;
} // namespace

SpatialProcessor::SpatialProcessor (AtomicPosition& positionToUse, AtomicSpatialRouting& routingToUse)
    : EngineProcessorBase (stereoInOut()), position (positionToUse), routing (routingToUse)
{
}

float SpatialProcessor::resolveParam (int axis, float fixedValue, float x, float y, float z) noexcept
{
    switch (axis)
    {
        case 0: return x;
        case 1: return y;
        case 2: return z;
        default: return fixedValue;
    }
}

float SpatialProcessor::cutoffForControl (float f) noexcept
{
    return juce::jlimit (kMinCutoff, kMaxCutoff, kMinCutoff * std::pow (100.0f, f));
}

void SpatialProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    const auto steps = (int) std::floor (kRampSeconds * sampleRate);

    // reset() also lets each smoother's current value jump to its target.
    for (auto* smoother : { &xSmoother, &ySmoother, &zSmoother, &levelSmoother })
        smoother->reset (steps);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    panner.prepare (spec);
    panner.setRule (juce::dsp::PannerRule::balanced);
    filter.prepare (spec);
    filter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setCutoffFrequency (juce::jmin (kMaxCutoff, (float) (kHighestCutoffOfRate * sampleRate)));

    currentSampleRate = sampleRate;
    prepared = true;
}

void SpatialProcessor::releaseResources()
{
    filter.reset();
    panner.reset();
}

void SpatialProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels < 2 || numSamples == 0 || ! prepared)
        return;

    xSmoother.setTargetValue (position.x.load (std::memory_order_relaxed));
    ySmoother.setTargetValue (position.y.load (std::memory_order_relaxed));
    zSmoother.setTargetValue (position.z.load (std::memory_order_relaxed));
    const float sx = xSmoother.skip (numSamples);
    const float sy = ySmoother.skip (numSamples);
    const float sz = zSmoother.skip (numSamples);

    const auto resolve = [&] (const std::atomic<int>& axis, const std::atomic<float>& value)
    {
        return resolveParam (axis.load (std::memory_order_relaxed), value.load (std::memory_order_relaxed), sx, sy, sz);
    };

    const float p = resolve (routing.panAxis, routing.panValue);
    const float f = resolve (routing.filterAxis, routing.filterValue);
    const float v = resolve (routing.volumeAxis, routing.volumeValue);

    // The panner clamps too, but asserts first: clamp here.
    panner.setPan (juce::jlimit (-1.0f, 1.0f, 2.0f * p - 1.0f));
    filter.setCutoffFrequency (juce::jmin (cutoffForControl (f), (float) (kHighestCutoffOfRate * currentSampleRate)));
    levelSmoother.setTargetValue (1.0f - 0.9f * v);

    const bool binaural = outputModePtr != nullptr && outputModePtr->load (std::memory_order_relaxed) == 1;

    if (! binaural && numChannels == 2)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        panner.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // The filter keeps state for the two channels of its buses.
    const int filteredChannels = juce::jmin (numChannels, 2);

    for (int ch = 0; ch < filteredChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
            data[i] = filter.processSample (ch, data[i]);
    }

    filter.snapToZero();

    auto* const* channels = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const float level = levelSmoother.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= level;
    }
}
