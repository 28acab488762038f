#pragma once

#include "audio/SeqLockSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>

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

    // The 512 real samples go through a 256-point complex transform (even samples as real parts,
    // odd ones as imaginary parts), unpacked into the 257 bins of the real transform: the same
    // spectrum for half the work of a complex transform of the real signal.
    static constexpr int half = fftSize / 2;

    // What every analyser computes alike, made once: a session of thousands of objects would
    // otherwise plan thousands of identical transforms as it opens. The transform's perform is
    // const and runs on arrays of the caller's, so analysers can share it across threads.
    struct Tables
    {
        Tables();

        juce::dsp::FFT fft { fftOrder - 1 };
        juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
        std::array<float, fftSize> windowTable {};
        std::array<float, half> twiddleRe {}, twiddleIm {}; // apart, to be read four at a time
        std::array<juce::Range<int>, numBands> bandBins {};
    };
    static const Tables& tables();

    const Tables& shared = tables();
    std::array<float, fftSize> fifo {};
    std::array<std::complex<float>, half> packed {};
    std::array<std::complex<float>, half> transformed {};
    std::array<float, half> power {}; // squared magnitude of each bin
    int fifoIndex = 0;
    SeqLockSnapshot<Bands> published;
    Bands smoothed {};

    JUCE_DECLARE_NON_COPYABLE (SpectrumAnalyser)
};
