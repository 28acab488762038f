#pragma once

#include "audio/LinkedStereoProcessor.h"
#include "model/AtomicPosition.h"
#include "model/AtomicSpatialRouting.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The second stage of every sound object's chain: its position, through its spatial routing,
    becomes a stereo pan, the cutoff of a low-pass filter and a level. In the binaural output
    mode the pan is left out, since the ambisonic encoder places the object instead; two alike
    channels then stay alike, and while the filter's two states are equal too, the left channel
    is filtered alone and copied.

    processBlock runs on the audio thread; prepareToPlay and releaseResources on the thread that
    starts or stops the device; both under the engine lock. */
class SpatialProcessor : public LinkedStereoProcessor
{
public:
    SpatialProcessor (AtomicPosition& position, AtomicSpatialRouting& routing);

    const juce::String getName() const override { return "SpatialProcessor"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    bool processLinked (juce::AudioBuffer<float>&, juce::MidiBuffer&, bool channelsIdentical) override;

    /** The value a mapped control follows: the coordinate of the bound axis (0 X, 1 Y, 2 Z), or
        the fixed value for any other axis. */
    static float resolveParam (int axis, float fixedValue, float x, float y, float z) noexcept;

    /** The low-pass cutoff for a filter control f: 200 * 100^f Hz, within 200 Hz..20 kHz. */
    static float cutoffForControl (float f) noexcept;

    /** Puts the smoothed position and the level where the position and the routing give them
        now, with no ramp: a chain built while the device runs starts at its object's place and
        level instead of gliding in from the defaults. */
    void snapToPosition() noexcept;

private:
    AtomicPosition& position;
    AtomicSpatialRouting& routing;

public:
    /** The engine's output mode (0 stereo, 1 binaural); while null, stereo. */
    const std::atomic<int>* outputModePtr = nullptr;

    // The engine snaps these to the object's position when it builds a chain on a running
    // device, so a new object does not glide in from the defaults.
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoother xSmoother { 0.0f };
    Smoother ySmoother { 0.5f };
    Smoother zSmoother { 0.5f };

private:
    /** The state-variable TPT low-pass (resonance 1/sqrt 2) run in place over both channels. */
    void lowPass (float* left, float* right, int numSamples) noexcept;
    /** The same low-pass on one channel, with the left state, which the right state then takes:
        for two equal channels whose states are equal, the same samples at less work. */
    void lowPassLeft (float* left, int numSamples) noexcept;
    void setCutoff (float hz) noexcept;

    juce::dsp::Panner<float> panner;
    Smoother levelSmoother { 1.0f };

    /** One sample of the low-pass with states a1, a2 and input x, the filter's equations
        solved for the new states and the output once per cutoff:
            y = c1 a1 + c2 a2 + d x,  a1' = a11 a1 + a12 a2 + b1 x,  a2' = a21 a1 + a22 a2 + b2 x.
        Each new state is then two products from the old ones, where the equations in their
        usual order chain some nine operations from sample to sample. */
    struct Coefficients
    {
        float d = 0.0f, c1 = 0.0f, c2 = 1.0f, b1 = 0.0f, a11 = 1.0f, a12 = 0.0f, b2 = 0.0f, a21 = 0.0f, a22 = 1.0f;
    };
    Coefficients k;
    const float r2 = (float) (1.0 / (double) (float) (1.0 / std::sqrt (2.0)));
    float s1[2] {}, s2[2] {};

    double currentSampleRate = 0.0;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialProcessor)
};
