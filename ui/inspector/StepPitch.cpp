/*
 * Names step pitches for display and snaps them to a scale.
 */
#include "ui/inspector/StepPitch.h"

#include <cmath>
#include <cstdlib>

namespace StepPitch
{
namespace
{
const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

juce::String text (double value, bool microtonal, int rootNote, int octave)
{
    const auto c = static_cast<int> (std::round (value));
    // Octave 4, root 0 and value 0 give 12 * 5 = 60, which the next line names "C4".
    const auto note = 12 * (octave + 1) + rootNote + c;
    // % keeps the sign in C++, so 12 is added before the second one; note -1 gives index 11 and
    // floor gives octave -2, hence "B-2".
    const auto name = juce::String (noteNames[((note % 12) + 12) % 12])
                      + juce::String (static_cast<int> (std::floor (note / 12.0)) - 1);
    if (! microtonal)
        return name;

    const auto cents = static_cast<int> (std::round ((value - c) * 100.0));
    if (cents > 0)
        return name + " +" + juce::String (cents) + "ct";
    if (cents < 0)
        return name + " " + juce::String (cents) + "ct";
    return name;
}

int quantize (int pitch, const ScaleDefinition& scale)
{
    if (scale.intervals.empty())
        return pitch;

    int best = -1, bestDistance = 999;
    for (auto interval : scale.intervals)
    {
        if (interval < 0 || interval > 11)
            continue;
        // Distance does not wrap at the octave: with intervals 0, 4 and 7, pitch 11 snaps to 7,
        // not up to the next root.
        const auto distance = std::abs (interval - pitch);
        if (distance < bestDistance)
        {
            best = interval;
            bestDistance = distance;
        }
    }
    return juce::jlimit (0, 11, best < 0 ? pitch : best);
}

bool isUnsnappedScaleName (const juce::String& name)
{
    return name.isEmpty() || name == "Chromatic" || name == "Microtonal" || name == "Free";
}
} // namespace StepPitch
