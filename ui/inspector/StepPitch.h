#pragma once

#include "model/ScaleDefinition.h"

/** The arithmetic of step-sequencer pitches: 0..11 semitones above the root, or hundredths of
    one in a microtonal scale. */
namespace StepPitch
{
/** The note name and octave of a pitch ("C4", "C4 +25ct", "C#4 -25ct"). */
juce::String text (double value, bool microtonal, int rootNote, int octave);

/** The scale interval (0..11) nearest to the pitch; the earlier interval wins a tie. A scale
    without intervals returns the pitch unchanged; one without intervals in 0..11 the pitch
    clamped to 0..11. */
int quantize (int pitch, const ScaleDefinition& scale);

/** Names that store no scale of their own: pitches are not snapped for them. */
bool isUnsnappedScaleName (const juce::String& name);
} // namespace StepPitch
