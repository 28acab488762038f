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
