#pragma once

#include "audio/SeqLockSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>

/** The spectrum of one sounding object for the canvas: the last 512 samples of its processed
    signal, Hann-windowed, in 64 logarithmic bands that rise at once and fall slowly.

    The render feeds it once per block on the audio thread; any thread copies the published
    bands out. Everything is sized at construction: nothing allocates afterwards. */
class SpectrumAnalyser
{
public:
    static constexpr int fftOrder = 9;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numBands = 64;

    SpectrumAnalyser();

    /** Audio thread: pushes the first numSamples of a stereo block (its mono average) into the
        ring, then analyses the ring and publishes the bands. */
    void process (const juce::AudioBuffer<float>& block, int numSamples) noexcept;

    /** Any thread: copies the published bands into `bands` (numBands values, 0..1). */
    void getBands (float* bands) const noexcept;

    /** The FFT bins lo .. hi - 1 that band b takes its peak from. */
    static juce::Range<int> binsOfBand (int band) noexcept;

private:
    using Bands = std::array<float, numBands>;

    void analyse() noexcept;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, fftSize> fifo {};
    std::array<float, 2 * fftSize> fftData {};
    int fifoIndex = 0;
    SeqLockSnapshot<Bands> published;
    Bands smoothed {};
    std::array<juce::Range<int>, numBands> bandBins {};

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
