#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

/** Fills values[0..n) with the next n values of a smoother, stepping it n times: sample by sample
    only while it moves, else one fill with the value it rests at. */
template <typename Smoother>
inline void fillRamp (Smoother& smoother, float* values, int n) noexcept
{
    if (smoother.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            values[i] = smoother.getNextValue();
    }
    else
    {
        std::fill (values, values + n, smoother.getTargetValue());
    }
}
