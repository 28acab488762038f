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
    : LinkedStereoProcessor (stereoInOut()), position (positionToUse), routing (routingToUse)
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

void SpatialProcessor::snapToPosition() noexcept
{
    const float x = position.x.load (std::memory_order_relaxed);
    const float y = position.y.load (std::memory_order_relaxed);
    const float z = position.z.load (std::memory_order_relaxed);
    xSmoother.setCurrentAndTargetValue (x);
    ySmoother.setCurrentAndTargetValue (y);
    zSmoother.setCurrentAndTargetValue (z);

    const float v = resolveParam (routing.volumeAxis.load (std::memory_order_relaxed),
                                  routing.volumeValue.load (std::memory_order_relaxed), x, y, z);
    levelSmoother.setCurrentAndTargetValue (1.0f - 0.9f * v);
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
    currentSampleRate = sampleRate;
    releaseResources();
    setCutoff (juce::jmin (kMaxCutoff, (float) (kHighestCutoffOfRate * sampleRate)));

    prepared = true;
}

void SpatialProcessor::releaseResources()
{
    for (int ch = 0; ch < 2; ++ch)
        s1[ch] = s2[ch] = 0.0f;
    panner.reset();
}

void SpatialProcessor::setCutoff (float hz) noexcept
{
    // The trapezoidal state-variable filter: with g = tan (pi fc / fs), h = 1 / (1 + r2 g + g²),
    //   hp = h (x - (g + r2) a1 - a2), bp = g hp + a1, lp = g bp + a2,
    //   a1' = g hp + bp, a2' = g bp + lp, output lp; expanded in x, a1 and a2 (in double).
    const double g = std::tan (juce::MathConstants<double>::pi * hz / currentSampleRate);
    const double h = 1.0 / (1.0 + (double) r2 * g + g * g);
    const double gh = g * h, ghd = gh * (g + (double) r2), g2h = g * gh;
    k.d = (float) g2h;
    k.c1 = (float) (g * (1.0 - ghd));
    k.c2 = (float) (1.0 - g2h);
    k.b1 = (float) (2.0 * gh);
    k.a11 = (float) (1.0 - 2.0 * ghd);
    k.a12 = (float) (-2.0 * gh);
    k.b2 = (float) (2.0 * g2h);
    k.a21 = (float) (2.0 * g * (1.0 - ghd));
    k.a22 = (float) (1.0 - 2.0 * g2h);
}

void SpatialProcessor::lowPass (float* left, float* right, int numSamples) noexcept
{
    // The two channels side by side in one register: each lane does exactly the scalar
    // arithmetic, for half the instructions.
    using Lanes = float __attribute__ ((vector_size (16)));
    Lanes a1 { s1[0], s1[1], 0.0f, 0.0f }, a2 { s2[0], s2[1], 0.0f, 0.0f };
    const auto all = [] (float v) { return Lanes { v, v, v, v }; };
    const Lanes d = all (k.d), c1 = all (k.c1), c2 = all (k.c2), b1 = all (k.b1), a11 = all (k.a11),
                a12 = all (k.a12), b2 = all (k.b2), a21 = all (k.a21), a22 = all (k.a22);

    for (int i = 0; i < numSamples; ++i)
    {
        const Lanes x { left[i], right[i], 0.0f, 0.0f };
        const Lanes y = (c1 * a1 + c2 * a2) + d * x;
        const Lanes next1 = (a11 * a1 + a12 * a2) + b1 * x;
        a2 = (a21 * a1 + a22 * a2) + b2 * x;
        a1 = next1;
        left[i] = y[0];
        right[i] = y[1];
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        s1[ch] = a1[ch];
        s2[ch] = a2[ch];
        juce::dsp::util::snapToZero (s1[ch]);
        juce::dsp::util::snapToZero (s2[ch]);
    }
}

void SpatialProcessor::lowPassLeft (float* left, int numSamples) noexcept
{
    // Exactly the arithmetic of one lane of lowPass, in the same order. The coefficients are
    // local: a store through the sample pointer could otherwise change the members.
    float a1 = s1[0], a2 = s2[0];
    const auto c = k;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = left[i];
        const float y = (c.c1 * a1 + c.c2 * a2) + c.d * x;
        const float next1 = (c.a11 * a1 + c.a12 * a2) + c.b1 * x;
        a2 = (c.a21 * a1 + c.a22 * a2) + c.b2 * x;
        a1 = next1;
        left[i] = y;
    }

    juce::dsp::util::snapToZero (a1);
    juce::dsp::util::snapToZero (a2);
    s1[0] = s1[1] = a1;
    s2[0] = s2[1] = a2;
}

bool SpatialProcessor::processLinked (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, bool channelsIdentical)
{
    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();

    if (numChannels < 2 || numSamples == 0 || ! prepared)
        return channelsIdentical;

    xSmoother.setTargetValue (position.x.load (std::memory_order_relaxed));
    ySmoother.setTargetValue (position.y.load (std::memory_order_relaxed));
    zSmoother.setTargetValue (position.z.load (std::memory_order_relaxed));
    const float sx = xSmoother.skip (numSamples);
    const float sy = ySmoother.skip (numSamples);
    const float sz = zSmoother.skip (numSamples);

    const auto resolve = [&] (const std::atomic<int>& axis, const std::atomic<float>& value) {
        return resolveParam (axis.load (std::memory_order_relaxed), value.load (std::memory_order_relaxed), sx, sy, sz);
    };

    const float p = resolve (routing.panAxis, routing.panValue);
    const float f = resolve (routing.filterAxis, routing.filterValue);
    const float v = resolve (routing.volumeAxis, routing.volumeValue);

    // The panner clamps too, but asserts first: clamp here.
    panner.setPan (juce::jlimit (-1.0f, 1.0f, 2.0f * p - 1.0f));
    setCutoff (juce::jmin (cutoffForControl (f), (float) (kHighestCutoffOfRate * currentSampleRate)));
    levelSmoother.setTargetValue (1.0f - 0.9f * v);

    const bool binaural = outputModePtr != nullptr && outputModePtr->load (std::memory_order_relaxed) == 1;

    if (! binaural && numChannels == 2)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        panner.process (juce::dsp::ProcessContextReplacing<float> (block));
        channelsIdentical = false;
    }

    // The filter keeps state for the two channels of its buses. Alike channels through alike
    // states come out alike: the right channel is then the left one's copy.
    const bool linked = channelsIdentical && s1[0] == s1[1] && s2[0] == s2[1];

    if (linked)
        lowPassLeft (buffer.getWritePointer (0), numSamples);
    else
        lowPass (buffer.getWritePointer (0), buffer.getWritePointer (1), numSamples);

    auto* const* channels = buffer.getArrayOfWritePointers();
    const auto levelled = [&] (int ch) { return ! (linked && ch == 1); };

    if (! levelSmoother.isSmoothing())
    {
        for (int ch = 0; ch < numChannels; ++ch)
            if (levelled (ch))
                juce::FloatVectorOperations::multiply (channels[ch], levelSmoother.getTargetValue(), numSamples);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float level = levelSmoother.getNextValue();

            for (int ch = 0; ch < numChannels; ++ch)
                if (levelled (ch))
                    channels[ch][i] *= level;
        }
    }

    if (linked)
        copyLeftToRight (buffer, 0, numSamples);

    return linked;
}
