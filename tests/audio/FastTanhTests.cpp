/*
 * Compares a fast tanh with std::tanh, first over a dense sweep from -30 to 30 and then at single
 * points: zero, infinities, huge and tiny inputs, the limit and NaN.
 */
#include <gtest/gtest.h>

#include "audio/FastTanh.h"

#include <cmath>
#include <limits>

TEST (FastTanh, ErrorStaysBelowMinus100DecibelsOfFullScale)
{
    // A dense sweep well past where tanh saturates, both signs.
    double worst = 0.0;
    for (double x = -30.0; x <= 30.0; x += 1.0e-4)
    {
        // The reference uses the value after rounding to float, so the rounding of x itself does
        // not count as error.
        const auto input = (float) x;
        worst = std::max (worst, std::abs ((double) fastTanh::of (input) - std::tanh ((double) input)));
    }

    EXPECT_LT (worst, 1.0e-5); // -100 dB re 1
    EXPECT_LT (worst, 1.0e-6) << "the series gives about 1.4e-7; more means it broke";
}

TEST (FastTanh, EdgesOfTheRange)
{
    const auto inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float x, expected;
    };
    const Case cases[] { { 0.0f, 0.0f }, { inf, 1.0f }, { -inf, -1.0f }, { 1.0e30f, 1.0f }, { -1.0e30f, -1.0f }, { 1.0e-30f, 0.0f }, { fastTanh::limit, std::tanh (fastTanh::limit) } };

    for (const auto& c : cases)
        EXPECT_NEAR (fastTanh::of (c.x), c.expected, 1.0e-7) << c.x;

    EXPECT_TRUE (std::isnan (fastTanh::of (std::numeric_limits<float>::quiet_NaN())));
}
