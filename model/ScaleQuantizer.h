#pragma once

#include "model/ScaleDefinition.h"

#include <vector>

/** Maps a normalised value 0..1 onto the nearest note of a scale between MIDI notes 36 and 96. */
class ScaleQuantizer
{
public:
    ScaleQuantizer();

    void setScale (const ScaleDefinition&);

    /** The scale note nearest to the value (clamped to 0..1); the lower note wins a tie.
        A scale without notes in range gives the root note. */
    int quantizeToMidi (float value) const;

    /** The pitch of quantizeToMidi (value) in hertz. */
    float quantize (float value) const;

    void rebuildScaleNotes();

private:
    ScaleDefinition currentScale;
    int rootMidiNote = 60;
    int lowestNote = 36;
    int highestNote = 96;
    std::vector<int> scaleNotes;
};
