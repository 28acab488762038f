#include "audio/FrequencyBands.h"

#include <cmath>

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

    for (int k = 0; k < half; ++k)
        twiddles[(size_t) k] = std::polar (1.0f, -juce::MathConstants<float>::twoPi * (float) k / (float) fftSize);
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

    // Only the last fftSize samples of a long block can stay in the ring.
    for (int i = juce::jmax (0, numSamples - fftSize); i < numSamples; ++i)
    {
        fifo[(size_t) fifoIndex] = 0.5f * (left[i] + right[i]);
        fifoIndex = (fifoIndex + 1) & (fftSize - 1);
    }

    analyse();
}

void SpectrumAnalyser::analyse() noexcept
{
    // Oldest sample first: the ring from the write index on, then its start.
    const auto split = (long) fifoIndex;
    std::copy (fifo.begin() + split, fifo.end(), windowed.begin());
    std::copy (fifo.begin(), fifo.begin() + split, windowed.begin() + (fftSize - split));
    shared.window.multiplyWithWindowingTable (windowed.data(), (size_t) fftSize);

    for (size_t n = 0; n < (size_t) half; ++n)
        packed[n] = { windowed[2 * n], windowed[2 * n + 1] };

    shared.fft.perform (packed.data(), transformed.data(), false);

    // Bin k of the real transform, from bins k and half - k of the packed one, for every bin a
    // band reads (1 .. half - 1). Written out in real arithmetic: the same operations as the
    // complex form, without its checks for infinities on every product.
    for (int k = 1; k < half; ++k)
    {
        const auto z = transformed[(size_t) k];
        const auto mirrored = transformed[(size_t) (half - k)];
        const float zr = z.real(), zi = z.imag(), mr = mirrored.real(), mi = -mirrored.imag();
        const float evenR = 0.5f * (zr + mr), evenI = 0.5f * (zi + mi);
        const float oddR = 0.5f * (zi - mi), oddI = -0.5f * (zr - mr);
        const float tr = shared.twiddles[(size_t) k].real(), ti = shared.twiddles[(size_t) k].imag();
        const float binR = evenR + (tr * oddR - ti * oddI);
        const float binI = evenI + (tr * oddI + ti * oddR);
        magnitudes[(size_t) k] = std::sqrt (binR * binR + binI * binI);
    }

    Bands bands;
    for (int b = 0; b < numBands; ++b)
    {
        float peak = 0.0f;
        for (int k = shared.bandBins[(size_t) b].getStart(); k < shared.bandBins[(size_t) b].getEnd(); ++k)
            peak = juce::jmax (peak, magnitudes[(size_t) k]);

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
