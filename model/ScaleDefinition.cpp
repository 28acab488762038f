/*
 * Supplies the built-in scales as plain values built on request, with no state kept between calls.
 * The chromatic scale has its own method, which the table also uses for its first entry, so both
 * give the same twelve offsets.
 */
#include "model/ScaleDefinition.h"

std::vector<ScaleDefinition> ScaleDefinition::getBuiltInScales()
{
    // Each list rises from 0 and stays below 12, so its entries compare directly with a pitch
    // class counted from the root.
    return {
        getChromaticScale(),
        { "Major", { 0, 2, 4, 5, 7, 9, 11 } },
        { "Natural Minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Harmonic Minor", { 0, 2, 3, 5, 7, 8, 11 } },
        { "Pentatonic Major", { 0, 2, 4, 7, 9 } },
        { "Pentatonic Minor", { 0, 3, 5, 7, 10 } },
        { "Blues", { 0, 3, 5, 6, 7, 10 } },
        { "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Whole Tone", { 0, 2, 4, 6, 8, 10 } },
        { "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },
        { "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Melodic Minor", { 0, 2, 3, 5, 7, 9, 11 } },
        { "Locrian", { 0, 1, 3, 5, 6, 8, 10 } },
        { "Diminished (H-W)", { 0, 1, 3, 4, 6, 7, 9, 10 } },
        { "Diminished (W-H)", { 0, 2, 3, 5, 6, 8, 9, 11 } },
        { "Hungarian Minor", { 0, 2, 3, 6, 7, 8, 11 } },
        { "Hirajoshi", { 0, 2, 3, 7, 8 } },
        { "In Sen", { 0, 1, 5, 7, 10 } },
    };
}

ScaleDefinition ScaleDefinition::getChromaticScale()
{
    return { "Chromatic", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } };
}
