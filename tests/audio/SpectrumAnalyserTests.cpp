#include "audio/SpectrumAnalyser.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SpectrumAnalyser, BandsSpanLogarithmicBinRanges)
{
    EXPECT_EQ (SpectrumAnalyser::binsOfBand (0), juce::Range<int> (1, 2));
    EXPECT_EQ (SpectrumAnalyser::binsOfBand (63), juce::Range<int> (234, 256));

    for (int b = 0; b < SpectrumAnalyser::numBands; ++b)
    {
        const auto bins = SpectrumAnalyser::binsOfBand (b);
        EXPECT_GE (bins.getStart(), 1);
        EXPECT_GT (bins.getEnd(), bins.getStart());
        EXPECT_LE (bins.getEnd(), 256);
    }
}

TEST (SpectrumAnalyser, ATonePeaksInItsBandAndFallsSlowly)
{
    SpectrumAnalyser analyser;
    constexpr int n = 512;
    juce::AudioBuffer<float> block (2, n);

    // Bin 32 at any rate: 32 cycles per 512 samples.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            block.setSample (c, i, 0.5f * std::sin (juce::MathConstants<float>::twoPi * 32.0f * (float) i / n));

    {
        ScopedAllocationCounter counter;
        analyser.process (block, n);
        EXPECT_EQ (counter.count(), 0);
    }

    float bands[SpectrumAnalyser::numBands];
    analyser.getBands (bands);

    int toneBand = -1;
    for (int b = 0; b < SpectrumAnalyser::numBands; ++b)
        if (SpectrumAnalyser::binsOfBand (b).contains (32))
            toneBand = b;

    ASSERT_GE (toneBand, 0);
    EXPECT_FLOAT_EQ (bands[toneBand], 1.0f); // the peak of a full block of the tone saturates
    EXPECT_LT (bands[0], 0.05f);
    EXPECT_LT (bands[63], 0.05f);

    block.clear();
    analyser.process (block, n);
    analyser.getBands (bands);
    EXPECT_NEAR (bands[toneBand], 0.85f, 1e-5f);
}

TEST (SpectrumAnalyser, BandsArePeaksOfTheWindowedRealTransform)
{
    juce::Random random (7);
    std::vector<float> signal (512);
    for (auto& s : signal)
        s = 0.02f * (2.0f * random.nextFloat() - 1.0f);

    // 100 silent samples first, so that the noise wraps round the ring: the analysis must still
    // see it oldest first. Silence leaves every band at 0, so the noise's bands rise to their
    // values at once.
    SpectrumAnalyser analyser;
    juce::AudioBuffer<float> silence (2, 100), noise (2, 512);
    silence.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            noise.setSample (c, i, signal[(size_t) i]);
    analyser.process (silence, 100);
    analyser.process (noise, 512);

    float bands[SpectrumAnalyser::numBands];
    analyser.getBands (bands);

    // The reference: JUCE's 512-point real transform of the Hann-windowed samples.
    std::vector<float> work (1024, 0.0f);
    std::copy (signal.begin(), signal.end(), work.begin());
    juce::dsp::WindowingFunction<float> (512, juce::dsp::WindowingFunction<float>::hann, true).multiplyWithWindowingTable (work.data(), 512);
    juce::dsp::FFT (9).performRealOnlyForwardTransform (work.data());

    for (int b = 0; b < SpectrumAnalyser::numBands; ++b)
    {
        float peak = 0.0f;
        const auto bins = SpectrumAnalyser::binsOfBand (b);
        for (int k = bins.getStart(); k < bins.getEnd(); ++k)
            peak = juce::jmax (peak, std::hypot (work[(size_t) (2 * k)], work[(size_t) (2 * k + 1)]));

        EXPECT_GT (peak, 0.0f);
        EXPECT_NEAR (bands[b], juce::jmin (0.15f * peak, 1.0f), 1e-6f) << "band " << b;
    }
}
