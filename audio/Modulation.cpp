/*
 * Resolves parameter keys to numeric slots, then computes modulated values from those slots, which
 * keeps text handling apart from the arithmetic. Target::parse does the lookups in advance; the
 * value functions take an index, a range or a mirror struct, and those for object parameters leave
 * the scaling to ParameterRegistry. Key lookups answer -1 for an unknown key, and the object
 * parameter functions accept that index with a plain fallback. For paths, advanceTraversal moves a
 * place between 0 and 1, catchUpTraversal repeats it in small steps, and evaluatePath turns such a
 * place into coordinates.
 */
#include "audio/Modulation.h"

#include "model/IDs.h"

#include <cmath>

namespace modulation
{
int objectParamIndex (const juce::String& key)
{
    const auto* info = ParameterRegistry::find (key);
    return info != nullptr ? info->objectParam() : -1;
}

// Position slots 0 to 2 overlap with effect slots 0 to 7, so the slot means an axis only together
// with the engine test.
int positionAxisIndex (const juce::String& key)
{
    const auto* info = ParameterRegistry::find (key);
    return info != nullptr && info->engine == EngineUse::position ? info->slot : -1;
}

const juce::Identifier& fxParamForIndex (int index)
{
    // Static because the function returns a reference, which must outlive the call.
    static const juce::Identifier none;
    const auto* info = ParameterRegistry::effectParam (index);
    return info != nullptr ? info->getKey() : none;
}

const juce::Identifier& fxGravRecvForIndex (int index)
{
    static const juce::Identifier none;
    const auto* info = ParameterRegistry::effectParam (index);
    return info != nullptr && info->receivesGravity() ? *info->gravityKey : none;
}

int builtInEffectParamIndex (const juce::String& key)
{
    const auto* info = ParameterRegistry::find (key);
    return info != nullptr && info->engine == EngineUse::effect ? info->slot : -1;
}

int pluginParamIndex (const juce::String& key)
{
    static const juce::String prefix ("pluginParam_");
    if (! key.startsWith (prefix))
        return -1;

    const auto digits = key.substring (prefix.length());
    // Nine digits at most keep the number within an int: 999999999 fits, ten digits might not.
    // "pluginParam_12" gives 12; "pluginParam_" and "pluginParam_-1" give -1.
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;

    return digits.getIntValue();
}

juce::Range<float> builtInFXParamRange (int builtInIndex)
{
    const auto* info = ParameterRegistry::effectParam (builtInIndex);
    if (info == nullptr)
        return { 0.0f, 1.0f };
    return { (float) info->control.min, (float) info->control.max };
}

juce::Range<float> builtInFXAxisRange (int builtInIndex)
{
    const auto* info = ParameterRegistry::effectParam (builtInIndex);
    if (info == nullptr)
        return { 0.0f, 1.0f };
    return { (float) info->axis.min, (float) info->axis.max };
}

juce::Range<float> getFXParamRange (const juce::Identifier& key, const juce::ValueTree& effectNode)
{
    if (const auto* info = ParameterRegistry::find (key); info != nullptr && info->engine == EngineUse::effect)
        return builtInFXParamRange (info->slot);

    // An exposed parameter is matched by its stored index, not by its place among the children.
    if (const auto i = pluginParamIndex (key.toString()); i >= 0 && effectNode.isValid())
        for (const auto& param : effectNode.getChildWithName (IDs::exposedParams))
            if (param.hasType (IDs::exposedParam) && (int) param[IDs::paramIndex] == i)
                return { (float) (double) param[IDs::paramMin], (float) (double) param[IDs::paramMax] };

    return { 0.0f, 1.0f };
}

Target Target::parse (const juce::String& text)
{
    Target t;

    if (const auto axis = positionAxisIndex (text); axis >= 0)
    {
        t.kind = Kind::position;
        t.index = axis;
        return t;
    }

    if (const auto param = objectParamIndex (text); param >= 0)
    {
        t.kind = Kind::objectParam;
        t.index = param;
        return t;
    }

    // "slot:key", used only when it splits into exactly two pieces.
    const auto colon = text.indexOfChar (':');
    // "abc:delayTime" passes with slot "abc" and key "delayTime"; "a:b:c" and text without a colon
    // move nothing.
    if (colon < 0 || text.indexOfChar (colon + 1, ':') >= 0)
        return t;

    const auto key = text.substring (colon + 1);
    t.slotUuid = text.substring (0, colon);
    t.builtIn = builtInEffectParamIndex (key);
    t.pluginParam = pluginParamIndex (key);

    // An unknown key leaves the kind at none although slotUuid is already filled, so users of a
    // Target must go by kind.
    if (t.builtIn >= 0 || t.pluginParam >= 0)
        t.kind = Kind::effectParam;

    return t;
}

// A bell curve: full strength at distance 0, about 0.22 of it at 0.5 and 0.0025 at 1. It never
// turns negative for a positive strength.
float gravityWeight (float strength, float distance) noexcept
{
    return strength * std::exp (-6.0f * distance * distance);
}

bool isSourceParamOf (SpaceObjectType type, int param) noexcept
{
    if (! juce::isPositiveAndBelow (param, (int) NumObjectParams))
        return false;

    const auto& info = ParameterRegistry::objectParam (param);
    return info.engine == EngineUse::source && info.sourceKind == type;
}

double axisMappedValue (int param, float v) noexcept
{
    if (! juce::isPositiveAndBelow (param, (int) NumObjectParams))
        return v;
    return ParameterRegistry::objectParam (param).axisMappedValue (v);
}

// An index outside the table gets the plain sum, unscaled and unclamped, and never reaches the
// registry.
double modulatedValue (int param, double base, float offset) noexcept
{
    if (! juce::isPositiveAndBelow (param, (int) NumObjectParams))
        return base + offset;
    return ParameterRegistry::objectParam (param).modulatedValue (base, offset);
}

double defaultSourceBase (int param) noexcept
{
    if (! juce::isPositiveAndBelow (param, (int) NumObjectParams))
        return 0.0;

    const auto& info = ParameterRegistry::objectParam (param);
    return info.engine == EngineUse::source ? info.absent : 0.0;
}

// For a range of 0 to 2 and a base of 0.5, l = 1 gives 1.5, while l = -1 gives -0.5, which is
// clamped to 0.
float modulatedEffectValue (float base, juce::Range<float> range, float l) noexcept
{
    return juce::jlimit (range.getStart(), range.getEnd(), base + 0.5f * range.getLength() * l);
}

float modulatedPluginValue (const ExposedParamMirror& p, float l) noexcept
{
    // Also keeps the division below from dividing by zero and the clamp from getting reversed
    // limits.
    if (p.paramMax <= p.paramMin)
        return 0.0f;

    // With a range of 10 to 20, a stored 12 and l = 0.5, this moves to 14.5, returned as 0.45.
    const auto moved = juce::jlimit (p.paramMin, p.paramMax, p.paramValue + 0.5f * (p.paramMax - p.paramMin) * l);
    return juce::jlimit (0.0f, 1.0f, (moved - p.paramMin) / (p.paramMax - p.paramMin));
}

float storedPluginValue (const ExposedParamMirror& p) noexcept
{
    if (p.paramMax <= p.paramMin)
        return 0.0f;

    return juce::jlimit (0.0f, 1.0f, (p.paramValue - p.paramMin) / (p.paramMax - p.paramMin));
}

bool evaluatePath (const std::vector<PathPointMirror>& points, float t, float& x, float& y, float& z) noexcept
{
    const auto count = (int) points.size();
    if (count < 2)
        return false;

    t = juce::jlimit (0.0f, 1.0f, t);
    const float u = (float) (count - 1) * t;
    // Three points and t = 0.75 give u = 1.5, halfway along the second segment. At t = 1, u is 2;
    // the limit holds k at 1 with f = 1, so the last point is reached without reading past the
    // end.
    const int k = juce::jmin ((int) u, count - 2);
    const float f = u - (float) k;
    const auto& a = points[(size_t) k];
    const auto& b = points[(size_t) k + 1];

    x = a.posX + (b.posX - a.posX) * f;
    y = a.posY + (b.posY - a.posY) * f;
    z = a.posZ + (b.posZ - a.posZ) * f;
    return true;
}

// Going forward from 0.9 by 0.3 overshoots to 1.2: a bounce turns back to 0.8, a loop wraps to
// 0.2, and a single pass stops at 1 and becomes inactive. Landing exactly on an end triggers none
// of these until the next move.
void advanceTraversal (Traversal& tr, double delta, int pathDirection, bool looping) noexcept
{
    tr.position += delta * tr.direction;

    if (tr.position > 1.0)
    {
        if (pathDirection == 2)
        {
            tr.direction = -1;
            tr.position = 2.0 - tr.position;
        }
        else if (looping)
        {
            tr.position = std::fmod (tr.position, 1.0);
        }
        else
        {
            tr.position = 1.0;
            tr.active = false;
        }
    }

    // Not an else branch: a bounce from 2.3 gives -0.3 above, and this second reflection brings it
    // to 0.3, going forward again.
    if (tr.position < 0.0)
    {
        if (pathDirection == 2)
        {
            tr.direction = 1;
            tr.position = -tr.position;
        }
        else if (looping)
        {
            // fmod keeps the sign, so -0.3 stays -0.3 and adding 1 gives 0.7.
            tr.position = std::fmod (tr.position, 1.0) + 1.0;
        }
        else
        {
            tr.position = 0.0;
            tr.active = false;
        }
    }

    // A block that covers more than a whole pass (a very high path speed) would otherwise leave
    // the place outside the path.
    if (! (tr.position >= 0.0 && tr.position <= 1.0))
        tr.position = std::isnan (tr.position) ? 0.0 : juce::jlimit (0.0, 1.0, tr.position);
}

Traversal startedTraversal (int pathDirection) noexcept
{
    const bool backwards = pathDirection == 1;
    return { backwards ? 1.0 : 0.0, backwards ? -1 : 1, true };
}

void catchUpTraversal (Traversal& tr, double distance, int pathDirection, bool looping) noexcept
{
    // fmod turns infinity into NaN, and a NaN distance would never count down to zero in the loop
    // below.
    if (! std::isfinite (distance))
        return;

    // The motion repeats every two passes when it bounces and every pass when it loops; a
    // single pass has ended once it has gone further than one.
    if (pathDirection == 2)
        distance = std::fmod (distance, 2.0);
    else if (looping)
        distance = std::fmod (distance, 1.0);
    else
        distance = juce::jlimit (-2.0, 2.0, distance);

    // Steps shorter than a pass meet each end as the blocks did.
    constexpr double step = 0.25;
    // A distance of 0.6 runs as 0.25, 0.25 and the rest. The last step equals what remains, so the
    // subtraction ends at exactly zero; the limits above allow eight steps at most.
    while (tr.active && distance != 0.0)
    {
        const auto d = juce::jlimit (-step, step, distance);
        advanceTraversal (tr, d, pathDirection, looping);
        distance -= d;
    }
}

std::array<float, 4> ambisonicGains (float azimuth, float elevation, float distance) noexcept
{
    // The gain falls from 1 at distance 0 to one sixth at distance 1. Azimuth 0.5 at elevation 0.5
    // makes both angles zero and puts the directional part wholly on X; azimuth 0 moves it wholly
    // to Y, and elevation 1 to Z.
    const float g = 1.0f / (1.0f + 5.0f * distance);
    const float theta = (0.5f - azimuth) * juce::MathConstants<float>::pi;
    const float phi = (elevation - 0.5f) * juce::MathConstants<float>::pi;

    return { g, g * std::sin (theta) * std::cos (phi), g * std::sin (phi), g * std::cos (theta) * std::cos (phi) };
}
} // namespace modulation
