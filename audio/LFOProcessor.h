#pragma once

#include "audio/LFOShape.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** A slow oscillator that moves one parameter of a sound object or of one of its effects. It
    produces one value per audio block.

    The settings are atomics: the message thread sets them while the audio thread runs, and each
    block reads each setting once. prepare and reset run on the message thread with the render
    kept out (they restart the cycle the render advances). The last values are published as
    atomics for the display queries. */
class LFOProcessor
{
public:
    LFOProcessor() = default;

    // Held to the LFO editor's ranges (lforanges); NaN gives the range's minimum.
    void setRate (float hz);            // 1/60 .. 20 Hz
    void setDepth (float newDepth);     // 0 .. 1
    void setShape (LFOShape newShape);  // any value; unknown shapes give 0
    void setPhaseOffset (float cycles); // 0 .. 1
    void setOffset (float newOffset);   // -1 .. 1
    void setSlew (float seconds);       // 0 .. 1 s

    /** One setting as an "lfo" node stores it, by its key. Numbers are held to their ranges
        before they narrow to single precision, so any number a document holds is safe; a
        shape that is not a whole number within an int's range is an unknown shape. False for
        a key that is no setting of the LFO (the target, say), which changes nothing. */
    bool setFromStored (const juce::Identifier& key, const juce::var& value);
    void setEnabled (bool shouldBeEnabled) { enabled.store (shouldBeEnabled, std::memory_order_relaxed); }

    /** Stores the sample rate and restarts the cycle. A rate that is not above 0 is ignored:
        the LFO keeps the one it had. */
    void prepare (double newSampleRate);

    void reset();

    /** Audio thread: advances one block of numSamples and returns the output. */
    float processBlock (int numSamples) noexcept;

    /** The waveform value at a phase in [0, 1). Draws a new random value for sample-and-hold
        when a cycle has just started. */
    float computeShape (float phase) noexcept;

    /** The waveform value of the last block (before offset and depth) and the output. */
    float getRawValue() const noexcept { return rawValue.load (std::memory_order_relaxed); }
    float getCurrentValue() const noexcept { return currentValue.load (std::memory_order_relaxed); }

private:
    float shapeValue (int kind, float phase) noexcept;

    std::atomic<float> rate { 1.0f };
    std::atomic<float> depth { 0.5f };
    std::atomic<int> shape { 0 };
    std::atomic<float> phaseOffset { 0.0f };
    std::atomic<float> offset { 0.0f };
    std::atomic<float> slew { 0.0f };
    std::atomic<bool> enabled { true };
    std::atomic<float> rawValue { 0.0f };
    std::atomic<float> currentValue { 0.0f };
    double sampleRate = 44100.0;
    double phase = 0.0;
    float heldValue = 0.0f;
    bool newCycle = false;
    float slewState = 0.0f;

    // Each LFO draws from its own generator: the shared system one is not safe to call from the
    // audio thread, and neighbours would otherwise change each other's sequences.
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (LFOProcessor)
};
