#include "model/ParameterRanges.h"

#include "model/IDs.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
/** Key -> (min, max), as the inspector's controls allow. */
const std::vector<std::pair<const juce::Identifier*, ParameterRanges::Range>>& table()
{
    static const std::vector<std::pair<const juce::Identifier*, ParameterRanges::Range>> ranges {
        { &IDs::posX, { 0.0, 1.0 } },
        { &IDs::posY, { 0.0, 1.0 } },
        { &IDs::posZ, { 0.0, 1.0 } },
        { &IDs::gain, { 0.0, 2.0 } },
        { &IDs::playbackRate, { -2.0, 2.0 } },
        { &IDs::loopStart, { 0.0, 1.0 } },
        { &IDs::loopEnd, { 0.0, 1.0 } },
        { &IDs::seqTempo, { 20.0, 999.0 } },
        { &IDs::numSteps, { 1.0, 16.0 } },
        { &IDs::seqOctaveTranspose, { 0.0, 7.0 } },
        { &IDs::sampleStart, { 0.0, 1.0 } },
        { &IDs::sampleEnd, { 0.0, 1.0 } },
        { &IDs::seqAttack, { 0.001, 2.0 } },
        { &IDs::seqDecay, { 0.001, 2.0 } },
        { &IDs::grainPosition, { 0.0, 1.0 } },
        { &IDs::grainSpread, { 0.0, 1.0 } },
        { &IDs::grainDensity, { 1.0, 64.0 } },
        { &IDs::grainSpeed, { 0.1, 100.0 } },
        { &IDs::grainSize, { 1.0, 500.0 } },
        { &IDs::grainPitch, { 0.25, 4.0 } },
        { &IDs::pathSpeed, { 0.1, 40.0 } },
        { &IDs::spatialPan, { 0.0, 1.0 } },
        { &IDs::spatialFilter, { 0.0, 1.0 } },
        { &IDs::spatialVolume, { 0.0, 1.0 } },
        { &IDs::gravity, { 0.0, 1.0 } },
        { &IDs::ambiAzimuth, { 0.0, 1.0 } },
        { &IDs::ambiElevation, { 0.0, 1.0 } },
        { &IDs::ambiDistance, { 0.0, 1.0 } },
        { &IDs::backgroundOpacity, { 0.0, 1.0 } },
    };
    return ranges;
}
} // namespace

const ParameterRanges::Range* ParameterRanges::find (const juce::Identifier& key)
{
    for (const auto& [k, range] : table())
        if (*k == key)
            return &range;
    return nullptr;
}

double ParameterRanges::clamp (const juce::Identifier& key, double value)
{
    const auto* range = find (key);
    if (range == nullptr)
        return value;
    return std::isnan (value) ? range->min : juce::jlimit (range->min, range->max, value);
}

juce::var ParameterRanges::clamp (const juce::Identifier& key, const juce::var& value)
{
    if (value.isVoid() || find (key) == nullptr)
        return value;

    const auto bounded = clamp (key, static_cast<double> (value));
    if (value.isInt() || value.isInt64() || value.isBool())
        return (int) bounded;
    return bounded;
}
