#include "model/ParameterRanges.h"

namespace
{
/** The entry of a key whose values read from outside are bounded; effect values are bounded
    by the effects themselves. */
const ParameterInfo* boundedEntry (const juce::Identifier& key)
{
    const auto* info = ParameterRegistry::find (key);
    return info != nullptr && info->isBounded() && info->engine != EngineUse::effect ? info : nullptr;
}
} // namespace

const ParameterRanges::Range* ParameterRanges::find (const juce::Identifier& key)
{
    const auto* info = boundedEntry (key);
    return info != nullptr ? &info->control : nullptr;
}

double ParameterRanges::clamp (const juce::Identifier& key, double value)
{
    const auto* info = boundedEntry (key);
    return info != nullptr ? info->clamp (value) : value;
}

juce::var ParameterRanges::clamp (const juce::Identifier& key, const juce::var& value)
{
    const auto* info = boundedEntry (key);
    if (value.isVoid() || info == nullptr)
        return value;

    const auto bounded = info->clamp (static_cast<double> (value));
    if (value.isInt() || value.isInt64() || value.isBool())
        return (int) bounded;
    return bounded;
}
