/*
 * Produces one modulation value per audio block from settings that another thread may change
 * meanwhile. Setters clamp numbers and store them in atomics, and stored properties take the same
 * route through setFromStored. processBlock snapshots most settings, advances the phase by the
 * whole block, evaluates the waveform there, then applies offset and depth. The phase, held value
 * and slew state are plain members, so prepare and reset must not overlap processBlock.
 */
#include "audio/LFOProcessor.h"

#include "model/IDs.h"
#include "model/LFORanges.h"

#include <cmath>
#include <limits>

namespace
{
constexpr auto relaxed = std::memory_order_relaxed;

float bounded (const ParameterRange& range, double value) { return (float) lforanges::clamp (range, value); }

/** A stored shape as the int it names; a number that is no int at all names no shape. */
LFOShape shapeFromStored (double value)
{
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. NaN fails both comparisons and also becomes -1, which matches no case in
    // shapeValue and so yields 0.
    const bool anInt = value >= (double) std::numeric_limits<int>::min() && value <= (double) std::numeric_limits<int>::max();
    return static_cast<LFOShape> (anInt ? (int) value : -1);
}
} // namespace

void LFOProcessor::setRate (float hz) { rate.store (bounded (lforanges::kRate, hz), relaxed); }
void LFOProcessor::setDepth (float newDepth) { depth.store (bounded (lforanges::kDepth, newDepth), relaxed); }
void LFOProcessor::setShape (LFOShape newShape) { shape.store (static_cast<int> (newShape), relaxed); }
void LFOProcessor::setPhaseOffset (float cycles) { phaseOffset.store (bounded (lforanges::kPhase, cycles), relaxed); }
void LFOProcessor::setOffset (float newOffset) { offset.store (bounded (lforanges::kOffset, newOffset), relaxed); }
void LFOProcessor::setSlew (float seconds) { slew.store (bounded (lforanges::kSlew, seconds), relaxed); }

bool LFOProcessor::setFromStored (const juce::Identifier& key, const juce::var& value)
{
    // In double until bounded: a stored 1e300 is no float.
    const double v = value;

    if (key == IDs::lfoRate)
        setRate (bounded (lforanges::kRate, v));
    else if (key == IDs::lfoDepth)
        setDepth (bounded (lforanges::kDepth, v));
    else if (key == IDs::lfoPhase)
        setPhaseOffset (bounded (lforanges::kPhase, v));
    else if (key == IDs::lfoOffset)
        setOffset (bounded (lforanges::kOffset, v));
    else if (key == IDs::lfoSlew)
        setSlew (bounded (lforanges::kSlew, v));
    else if (key == IDs::lfoShape)
        setShape (shapeFromStored (v));
    else
        return false;

    return true;
}

void LFOProcessor::prepare (double newSampleRate)
{
    // A rate of 0 would make every block's phase step infinite.
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;

    // Only the cycle restarts here; the held and slewed values survive until reset.
    phase = 0.0;
}

void LFOProcessor::reset()
{
    phase = 0.0;
    heldValue = 0.0f;
    slewState = 0.0f;
    rawValue.store (0.0f, relaxed);
    currentValue.store (0.0f, relaxed);
}

float LFOProcessor::computeShape (float q) noexcept
{
    return shapeValue (shape.load (relaxed), q);
}

float LFOProcessor::shapeValue (int kind, float q) noexcept
{
    switch (static_cast<LFOShape> (kind))
    {
        case LFOShape::Sine:
            return std::sin (juce::MathConstants<float>::twoPi * q);

        case LFOShape::Triangle:
            // Rises from 0 to 1 at q = 0.25, falls through 0 at 0.5 to -1 at 0.75, then climbs
            // back to 0, so it starts in step with the sine.
            if (q < 0.25f)
                return 4.0f * q;
            if (q < 0.75f)
                return 1.0f - 4.0f * (q - 0.25f);
            return 4.0f * (q - 0.75f) - 1.0f;

        case LFOShape::Saw:
            return 2.0f * q - 1.0f;

        case LFOShape::Square:
            return q < 0.5f ? 1.0f : -1.0f;

        case LFOShape::SampleAndHold:
            if (newCycle)
                heldValue = 2.0f * random.nextFloat() - 1.0f;
            return heldValue;
    }

    return 0.0f;
}

float LFOProcessor::processBlock (int numSamples) noexcept
{
    // A disabled LFO freezes: the phase stays put and the published values remain those of the
    // last block that ran.
    if (numSamples <= 0 || ! enabled.load (relaxed))
        return 0.0f;

    // Each setting once: an edit landing during the block counts from the next one.
    const float blockRate = rate.load (relaxed), blockDepth = depth.load (relaxed), blockOffset = offset.load (relaxed);
    const float blockSlew = slew.load (relaxed);
    const int blockShape = shape.load (relaxed);

    const double previousPhase = phase;
    // For example, 480 samples at 2 Hz and 48 kHz advance the phase by 0.02 cycles.
    phase += (double) numSamples * (double) blockRate / sampleRate;

    if (phase >= 1.0)
    {
        newCycle = true;
        // Whole cycles at once: a long block cannot make this loop for long.
        phase -= std::floor (phase);
    }
    else
    {
        // A phase of exactly 0 before the step marks the first block after prepare or reset, so
        // sample-and-hold draws a value at once instead of waiting a full cycle.
        newCycle = (previousPhase == 0.0);
    }

    // The offset shifts only the reading point: 0.75 plus a phase of 0.5 reads at 0.25. New cycles
    // still follow the unshifted phase.
    const auto q = (float) std::fmod ((double) phaseOffset.load (relaxed) + phase, 1.0);
    float h = shapeValue (blockShape, q);

    if (blockShape == static_cast<int> (LFOShape::SampleAndHold))
    {
        if (blockSlew > 0.0001f)
        {
            // One-pole smoothing scaled to the block's duration: 10 ms with a slew of 0.1 s gives
            // k of about 0.905, so the output covers about 9.5% of the remaining distance. The
            // threshold above also keeps a slew of 0 out of the division.
            const auto k = (float) std::exp (-((double) numSamples / sampleRate) / (double) blockSlew);
            h = slewState + (h - slewState) * (1.0f - k);
        }

        // Stored even without smoothing, so a slew turned on later glides from the current level.
        slewState = h;
    }

    rawValue.store (h, relaxed);
    // Scaling by the offset keeps the result within plus or minus depth: an offset of 1 maps -1..1
    // to 0..1 before depth applies.
    const float out = ((1.0f - std::abs (blockOffset) * 0.5f) * h + blockOffset * 0.5f) * blockDepth;
    currentValue.store (out, relaxed);
    return out;
}
