#include "audio/Modulation.h"

#include "model/IDs.h"
#include "model/SpaceObject.h"

#include <cmath>

namespace modulation
{
int objectParamIndex (const juce::String& key)
{
    const auto& params = SpaceObject::axisParams();
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i].toString() == key)
            return (int) i;

    return -1;
}

int positionAxisIndex (const juce::String& key)
{
    if (key == IDs::posX.toString())
        return 0;
    if (key == IDs::posY.toString())
        return 1;
    if (key == IDs::posZ.toString())
        return 2;
    return -1;
}

const juce::Identifier& fxParamForIndex (int index)
{
    static const std::array<juce::Identifier, numBuiltInEffectParams> keys {
        IDs::delayTime, IDs::feedback, IDs::mix, IDs::roomSize, IDs::damping, IDs::chorusRate, IDs::chorusDepth, IDs::drive
    };
    static const juce::Identifier none;
    return juce::isPositiveAndBelow (index, numBuiltInEffectParams) ? keys[(size_t) index] : none;
}

const juce::Identifier& fxGravRecvForIndex (int index)
{
    static const juce::Identifier none;
    return juce::isPositiveAndBelow (index, numBuiltInEffectParams) ? SpaceObject::gravRecvIdForParam (fxParamForIndex (index))
                                                                    : none;
}

int builtInEffectParamIndex (const juce::String& key)
{
    for (int k = 0; k < numBuiltInEffectParams; ++k)
        if (fxParamForIndex (k).toString() == key)
            return k;

    return -1;
}

int pluginParamIndex (const juce::String& key)
{
    static const juce::String prefix ("pluginParam_");
    if (! key.startsWith (prefix))
        return -1;

    const auto digits = key.substring (prefix.length());
    if (digits.isEmpty() || digits.length() > 9 || ! digits.containsOnly ("0123456789"))
        return -1;

    return digits.getIntValue();
}

juce::Range<float> builtInFXParamRange (int builtInIndex)
{
    switch (builtInIndex)
    {
        case 0: return { 1.0f, 2000.0f };  // delayTime, ms
        case 1: return { 0.0f, 0.95f };    // feedback
        case 5: return { 0.1f, 20.0f };    // chorusRate, Hz
        default: return { 0.0f, 1.0f };
    }
}

juce::Range<float> getFXParamRange (const juce::Identifier& key, const juce::ValueTree& effectNode)
{
    if (const auto k = builtInEffectParamIndex (key.toString()); k >= 0)
        return builtInFXParamRange (k);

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
    if (colon < 0 || text.indexOfChar (colon + 1, ':') >= 0)
        return t;

    const auto key = text.substring (colon + 1);
    t.slotUuid = text.substring (0, colon);
    t.builtIn = builtInEffectParamIndex (key);
    t.pluginParam = pluginParamIndex (key);

    if (t.builtIn >= 0 || t.pluginParam >= 0)
        t.kind = Kind::effectParam;

    return t;
}

float gravityWeight (float strength, float distance) noexcept
{
    return strength * std::exp (-6.0f * distance * distance);
}

bool isSourceParamOf (SpaceObjectType type, int param) noexcept
{
    switch (type)
    {
        case SpaceObjectType::WaveLooper: return param >= PlaybackRate && param <= LoopEnd;
        case SpaceObjectType::StepSequencer: return param >= SeqTempo && param <= SeqDecay;
        case SpaceObjectType::GrainCloud: return param >= GrainPosition && param <= GrainPitch;
        case SpaceObjectType::Path: break;
    }

    return false;
}

namespace
{
/** Parameters that live in 0..1 and follow an axis (or an offset) one to one. */
bool isUnitParam (int param) noexcept
{
    return param == SampleStart || param == SampleEnd || param == GrainPosition || param == GrainSpread
        || param == AmbiAzimuth || param == AmbiElevation || param == AmbiDistance;
}
} // namespace

double axisMappedValue (int param, float vf) noexcept
{
    const double v = vf;

    if (isUnitParam (param))
        return juce::jlimit (0.0, 1.0, v);

    switch (param)
    {
        case Gain: return 2.0 * v;
        case PlaybackRate: return 4.0 * v - 2.0;
        case LoopStart:
        case LoopEnd: return v;
        case SeqTempo: return 979.0 * v + 20.0;
        case SeqAttack:
        case SeqDecay: return juce::jlimit (0.001, 2.0, 1.999 * v + 0.001);
        case GrainDensity: return juce::jlimit (1, 64, (int) (31.0 * v + 1.0));
        case GrainSpeed: return juce::jlimit (0.1, 100.0, 99.9 * v + 0.1);
        case GrainSize: return juce::jlimit (1.0, 500.0, 499.0 * v + 1.0);
        case GrainPitch: return juce::jlimit (0.25, 4.0, 3.75 * v + 0.25);
        default: return v;
    }
}

double modulatedValue (int param, double base, float offsetf) noexcept
{
    const double offset = offsetf;

    if (isUnitParam (param))
        return juce::jlimit (0.0, 1.0, base + offset);

    switch (param)
    {
        case PlaybackRate: return base + offset; // the looper clamps
        case LoopStart:
        case LoopEnd: return juce::jlimit (0.0, 1.0, base + offset);
        case SeqTempo: return juce::jlimit (20.0, 999.0, base + 200.0 * offset);
        case SeqAttack:
        case SeqDecay: return juce::jlimit (0.001, 2.0, base + 2.0 * offset);
        case GrainDensity: return juce::jlimit (1.0, 64.0, base + (double) (int) (32.0 * offset));
        case GrainSpeed: return juce::jlimit (0.1, 100.0, base + 50.0 * offset);
        case GrainSize: return juce::jlimit (1.0, 500.0, base + 250.0 * offset);
        case GrainPitch: return juce::jlimit (0.25, 4.0, base + 2.0 * offset);
        case Gain: return juce::jlimit (0.0, 2.0, base + offset);
        default: return base + offset;
    }
}

double defaultSourceBase (int param) noexcept
{
    switch (param)
    {
        case PlaybackRate: return 1.0;
        case LoopEnd:
        case SampleEnd: return 1.0;
        case SeqTempo: return 120.0;
        case SeqAttack: return 0.01;
        case SeqDecay: return 0.1;
        case GrainPosition: return 0.5;
        case GrainSpread: return 0.1;
        case GrainDensity: return 8.0;
        case GrainSpeed: return 10.0;
        case GrainSize: return 50.0;
        case GrainPitch: return 1.0;
        default: return 0.0;
    }
}

float modulatedEffectValue (float base, juce::Range<float> range, float l) noexcept
{
    return juce::jlimit (range.getStart(), range.getEnd(), base + 0.5f * range.getLength() * l);
}

float modulatedPluginValue (const ExposedParamMirror& p, float l) noexcept
{
    if (p.paramMax <= p.paramMin)
        return 0.0f;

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
    const int k = juce::jmin ((int) u, count - 2);
    const float f = u - (float) k;
    const auto& a = points[(size_t) k];
    const auto& b = points[(size_t) k + 1];

    x = a.posX + (b.posX - a.posX) * f;
    y = a.posY + (b.posY - a.posY) * f;
    z = a.posZ + (b.posZ - a.posZ) * f;
    return true;
}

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

    if (tr.position < 0.0)
    {
        if (pathDirection == 2)
        {
            tr.direction = 1;
            tr.position = -tr.position;
        }
        else if (looping)
        {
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

std::array<float, 4> ambisonicGains (float azimuth, float elevation, float distance) noexcept
{
    const float g = 1.0f / (1.0f + 5.0f * distance);
    const float theta = (0.5f - azimuth) * juce::MathConstants<float>::pi;
    const float phi = (elevation - 0.5f) * juce::MathConstants<float>::pi;

    return { g, g * std::sin (theta) * std::cos (phi), g * std::sin (phi), g * std::cos (theta) * std::cos (phi) };
}
} // namespace modulation
