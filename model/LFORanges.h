#pragma once

#include "model/ParameterInfo.h"

#include <algorithm>
#include <cmath>

/** The ranges of an LFO's settings: what the LFO editor offers, and what the engine holds the
    settings of an "lfo" node to wherever it reads them. A document from outside can hold any
    number; the stored value stays as the file has it. The shape is a choice rather than a
    range: a stored shape the LFO does not know moves nothing (see LFOShape). */
namespace lforanges
{
inline constexpr ParameterRange kRate { 1.0 / 60.0, 20.0 }; // Hz
inline constexpr ParameterRange kDepth { 0.0, 1.0 };
inline constexpr ParameterRange kPhase { 0.0, 1.0 }; // cycles
inline constexpr ParameterRange kOffset { -1.0, 1.0 };
inline constexpr ParameterRange kSlew { 0.0, 1.0 }; // seconds, sample-and-hold only

/** The value within a range; NaN gives the minimum, as for the object parameters. */
inline double clamp (const ParameterRange& range, double value) noexcept
{
    return std::isnan (value) ? range.min : std::clamp (value, range.min, range.max);
}
} // namespace lforanges
