/*
 * Turns a control value into a note in two stages. Setting a scale lists its notes across the
 * range in rising order, and a query then scans that list for the closest one. The list must be
 * rebuilt after each change of scale, as setScale does.
 */
#include "model/ScaleQuantizer.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

ScaleQuantizer::ScaleQuantizer()
    : currentScale (ScaleDefinition::getChromaticScale())
{
    rebuildScaleNotes();
}

void ScaleQuantizer::setScale (const ScaleDefinition& scale)
{
    currentScale = scale;
    rebuildScaleNotes();
}

void ScaleQuantizer::rebuildScaleNotes()
{
    scaleNotes.clear();
    const auto& intervals = currentScale.intervals;

    for (int note = lowestNote; note <= highestNote; ++note)
    {
        // Adding 120, a multiple of 12, keeps the dividend positive without changing the class:
        // note 67 with root 60 gives 187 % 12 = 7.
        const int pitchClass = (note - rootMidiNote % 12 + 120) % 12;
        if (std::find (intervals.begin(), intervals.end(), pitchClass) != intervals.end())
            scaleNotes.push_back (note);
    }
}

int ScaleQuantizer::quantizeToMidi (float value) const
{
    if (scaleNotes.empty())
        return rootMidiNote;

    const float target = (float) lowestNote + (float) (highestNote - lowestNote) * juce::jlimit (0.0f, 1.0f, value);

    int best = scaleNotes.front();
    float bestDistance = std::abs ((float) best - target);

    for (const int note : scaleNotes)
    {
        const float distance = std::abs ((float) note - target);
        // With the major scale on root 60, 0.5 gives target 66, equally far from 65 and 67; the
        // strict comparison keeps 65.
        if (distance < bestDistance)
        {
            best = note;
            bestDistance = distance;
        }
    }

    return best;
}

float ScaleQuantizer::quantize (float value) const
{
    return 440.0f * std::pow (2.0f, (float) (quantizeToMidi (value) - 69) / 12.0f);
}
