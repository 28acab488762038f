#include "audio/SpectrumAnalyser.h"

#include <cmath>
#include <cstring>

juce::Range<int> SpectrumAnalyser::binsOfBand (int band) noexcept
{
    const auto edge = [] (int b) { return (int) std::pow (256.0, (double) b / numBands); };
    const int lo = juce::jlimit (1, 255, edge (band));
    const int hi = juce::jlimit (lo + 1, 256, edge (band + 1));
    return { lo, hi };
}

SpectrumAnalyser::Tables::Tables()
{
    for (int b = 0; b < numBands; ++b)
        bandBins[(size_t) b] = binsOfBand (b);

    // The window's own values: the products it forms in place, formed here on the way.
    windowTable.fill (1.0f);
    window.multiplyWithWindowingTable (windowTable.data(), windowTable.size());

    for (int k = 0; k < half; ++k)
    {
        const auto twiddle = std::polar (1.0f, -juce::MathConstants<float>::twoPi * (float) k / (float) fftSize);
        twiddleRe[(size_t) k] = twiddle.real();
        twiddleIm[(size_t) k] = twiddle.imag();
    }
}

const SpectrumAnalyser::Tables& SpectrumAnalyser::tables()
{
    static const Tables made;
    return made;
}

SpectrumAnalyser::SpectrumAnalyser() = default;

void SpectrumAnalyser::process (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    const int channels = block.getNumChannels();
    if (channels == 0)
        return;

    const auto* left = block.getReadPointer (0);
    const auto* right = block.getReadPointer (juce::jmin (1, channels - 1));

    // Only the last fftSize samples of a long block can stay in the ring: written in at most
    // two stretches, up to the ring's end and on from its start.
    for (int i = juce::jmax (0, numSamples - fftSize); i < numSamples;)
    {
        const int n = juce::jmin (numSamples - i, fftSize - fifoIndex);
        auto* into = fifo.data() + fifoIndex;
        for (int j = 0; j < n; ++j)
            into[j] = 0.5f * (left[i + j] + right[i + j]);
        fifoIndex = (fifoIndex + n) & (fftSize - 1);
        i += n;
    }

    analyse();
}

void SpectrumAnalyser::analyse() noexcept
{
    // Oldest sample first, windowed on the way: the ring from the write index on, then its
    // start, straight into the transform's input (complex values are pairs of floats), with the
    // products the window would form in place.
    auto* input = reinterpret_cast<float*> (packed.data());
    const auto* window = shared.windowTable.data();
    const int split = fifoIndex, tail = fftSize - split;
    for (int n = 0; n < tail; ++n)
        input[n] = fifo[(size_t) (split + n)] * window[n];
    for (int n = 0; n < split; ++n)
        input[tail + n] = fifo[(size_t) n] * window[tail + n];

    shared.fft.perform (packed.data(), transformed.data(), false);

    // Bin k of the real transform, from bins k and half - k of the packed one, for every bin a
    // band reads (1 .. half - 1). Written out in real arithmetic: the same operations as the
    // complex form, without its checks for infinities on every product. Four bins at a time in
    // one register, each lane doing exactly the arithmetic of one bin alone.
    const auto powerOfBin = [] (auto zr, auto zi, auto mr, auto mi, auto tr, auto ti) {
        const auto evenR = 0.5f * (zr + mr), evenI = 0.5f * (zi + mi);
        const auto oddR = 0.5f * (zi - mi), oddI = -0.5f * (zr - mr);
        const auto binR = evenR + (tr * oddR - ti * oddI);
        const auto binI = evenI + (tr * oddI + ti * oddR);
        return binR * binR + binI * binI;
    };
    using Lanes = float __attribute__ ((vector_size (16)));
    const auto load = [] (const float* from) {
        Lanes v;
        std::memcpy (&v, from, sizeof (v));
        return v;
    };
    const auto* bins = reinterpret_cast<const float*> (transformed.data());
    int k = 1;
    for (; k + 3 < half; k += 4)
    {
        // Bins k .. k + 3, and their mirrors half - k .. half - k - 3 read backwards.
        const auto a = load (bins + 2 * k), b = load (bins + 2 * k + 4);
        const int m = half - k - 3;
        const auto c = load (bins + 2 * m), d = load (bins + 2 * m + 4);
        const Lanes zr = __builtin_shufflevector (a, b, 0, 2, 4, 6);
        const Lanes zi = __builtin_shufflevector (a, b, 1, 3, 5, 7);
        const Lanes mr = __builtin_shufflevector (d, c, 2, 0, 6, 4);
        const Lanes mi = -__builtin_shufflevector (d, c, 3, 1, 7, 5);
        const Lanes p = powerOfBin (zr, zi, mr, mi, load (shared.twiddleRe.data() + k), load (shared.twiddleIm.data() + k));
        std::memcpy (power.data() + k, &p, sizeof (p));
    }
    for (; k < half; ++k)
    {
        const auto z = transformed[(size_t) k];
        const auto mirrored = transformed[(size_t) (half - k)];
        power[(size_t) k] = powerOfBin (z.real(), z.imag(), mirrored.real(), -mirrored.imag(), shared.twiddleRe[(size_t) k],
                                        shared.twiddleIm[(size_t) k]);
    }

    Bands bands;
    for (int b = 0; b < numBands; ++b)
    {
        // The root of the largest power is the largest magnitude (the root is rounded exactly
        // and never falls as its argument rises): one root per band instead of one per bin.
        float peakPower = 0.0f;
        for (int bin = shared.bandBins[(size_t) b].getStart(); bin < shared.bandBins[(size_t) b].getEnd(); ++bin)
            peakPower = juce::jmax (peakPower, power[(size_t) bin]);
        const float peak = std::sqrt (peakPower);

        const float v = juce::jmin (0.15f * peak, 1.0f);
        auto& s = smoothed[(size_t) b];
        s = v > s ? v : 0.85f * s + 0.15f * v;
        bands[(size_t) b] = s;
    }

    published.publish (bands);
}

void SpectrumAnalyser::getBands (float* bands) const noexcept
{
    const auto copy = published.read();
    std::copy (copy.begin(), copy.end(), bands);
}
