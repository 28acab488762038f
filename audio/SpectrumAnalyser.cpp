#include "audio/SpectrumAnalyser.h"

#include <cmath>

juce::Range<int> SpectrumAnalyser::binsOfBand (int band) noexcept
{
    const auto edge = [] (int b) { return (int) std::pow (256.0, (double) b / numBands); };
    const int lo = juce::jlimit (1, 255, edge (band));
    const int hi = juce::jlimit (lo + 1, 256, edge (band + 1));
    return { lo, hi };
}

SpectrumAnalyser::SpectrumAnalyser()
{
    for (int b = 0; b < numBands; ++b)
        bandBins[(size_t) b] = binsOfBand (b);
}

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
        fifoIndex = (fifoIndex + 1) % fftSize;
    }

    analyse();
}

void SpectrumAnalyser::analyse() noexcept
{
    // Oldest sample first: the ring from the write index on, then its start.
    const auto split = (size_t) fifoIndex;
    std::copy (fifo.begin() + (long) split, fifo.end(), fftData.begin());
    std::copy (fifo.begin(), fifo.begin() + (long) split, fftData.begin() + (long) (fftSize - split));
    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);

    fft.performRealOnlyForwardTransform (fftData.data());

    Bands bands;
    for (int b = 0; b < numBands; ++b)
    {
        float peak = 0.0f;
        for (int k = bandBins[(size_t) b].getStart(); k < bandBins[(size_t) b].getEnd(); ++k)
            peak = juce::jmax (peak, std::hypot (fftData[(size_t) (2 * k)], fftData[(size_t) (2 * k + 1)]));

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
