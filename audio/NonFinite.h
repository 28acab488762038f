#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

/** Finds and clears samples that are not finite (NaN or infinite), by their exponent bits so
    that no optimisation of float comparisons can remove the test. Real-time safe. */
class NonFinite
{
public:
    /** Sets every non-finite sample of the first numSamples of each channel to 0; true when
        there was one. */
    static bool clear (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        bool found = false;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            if (any (buffer.getReadPointer (c), numSamples))
            {
                found = true;
                auto* x = buffer.getWritePointer (c);
                for (int i = 0; i < numSamples; ++i)
                    if (isNonFinite (x[i]))
                        x[i] = 0.0f;
            }
        return found;
    }

    static bool clear (juce::AudioBuffer<float>& buffer) noexcept { return clear (buffer, buffer.getNumSamples()); }

    static bool isNonFinite (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & exponentBits) == exponentBits;
    }

    static bool any (const float* x, int n) noexcept
    {
        std::uint32_t found = 0;
        for (int i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, x + i, sizeof (bits));
            found |= (std::uint32_t) ((bits & exponentBits) == exponentBits);
        }
        return found != 0;
    }

    NonFinite() = delete;

private:
    static constexpr std::uint32_t exponentBits = 0x7f800000u;
};
