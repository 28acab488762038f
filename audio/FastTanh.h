#pragma once

#include <cstdint>
#include <cstring>

/** tanh for the audio path, in a form a loop over a block vectorises: e^2x from a power of two
    and a degree-6 series on the remaining fraction, then (e - 1) / (e + 1). Its error stays below
    2e-7 everywhere. */
namespace fastTanh
{
/** Beyond this tanh is 1 to float precision. */
constexpr float limit = 9.0f;

/** For x within -limit..limit. */
inline float withinLimit (float x) noexcept
{
    // e^2x = 2^z = 2^k * 2^f, with k the nearest integer to z and |f| <= 1/2.
    const float z = x * 2.8853900817779268f;     // 2 / ln 2
    constexpr float roundingShift = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    const float k = (z + roundingShift) - roundingShift;
    const float y = (z - k) * 0.69314718055994531f; // 2^f = e^(f ln 2)

    // e^y for |y| <= ln(2) / 2, Taylor to y^6: relative error below 1.2e-7.
    const float p = 1.0f + y * (1.0f + y * (0.5f + y * (1.0f / 6.0f + y * (1.0f / 24.0f + y * (1.0f / 120.0f + y * (1.0f / 720.0f))))));

    const std::int32_t bits = ((std::int32_t) k + 127) << 23;
    float twoToTheK;
    std::memcpy (&twoToTheK, &bits, sizeof (twoToTheK));

    const float e = p * twoToTheK;
    return (e - 1.0f) / (e + 1.0f);
}

/** Any x; a NaN stays one. */
inline float of (float x) noexcept
{
    // A NaN fails every comparison: it is worked as 0 (no float-to-int conversion of a NaN) and
    // put back at the end, so the guards after the chain still see it.
    const bool isNumber = x == x;
    const float t = withinLimit (x < -limit ? -limit : (x > limit ? limit : (isNumber ? x : 0.0f)));
    return isNumber ? t : x;
}
} // namespace fastTanh
