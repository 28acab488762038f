/*
 * Checks the list of built-in scales and the mapping of a value from 0 to 1 onto the notes of a
 * scale. quantizeToMidi gives a note number from 36 to 96 and quantize the frequency of that note,
 * which is compared with pitchOf.
 */
#include <gtest/gtest.h>

#include "model/ScaleDefinition.h"
#include "model/ScaleQuantizer.h"

#include <cmath>

namespace
{
// A missing name is recorded as a failure and gives an empty scale, so the calling test runs on to
// its own checks.
ScaleDefinition builtInScale (const juce::String& name)
{
    for (auto& scale : ScaleDefinition::getBuiltInScales())
        if (scale.name == name)
            return scale;

    ADD_FAILURE() << "no built-in scale " << name;
    return {};
}

// Note 69 is 440 Hz and twelve notes make a factor of two, so note 60 is about 261.6 Hz.
float pitchOf (int note) { return 440.0f * std::pow (2.0f, (float) (note - 69) / 12.0f); }
} // namespace

TEST (ScaleDefinition, BuiltInListRunsFromChromaticToInSenWithValidIntervals)
{
    const auto scales = ScaleDefinition::getBuiltInScales();
    ASSERT_EQ (scales.size(), 19u);
    EXPECT_EQ (scales.front().name, "Chromatic");
    EXPECT_EQ (scales.front().intervals.size(), 12u);
    EXPECT_EQ (scales[1].name, "Major");
    EXPECT_EQ (scales[14].name, "Diminished (H-W)");
    EXPECT_EQ (scales.back().name, "In Sen");
    EXPECT_EQ (scales.back().intervals, (std::vector<int> { 0, 1, 5, 7, 10 }));

    juce::StringArray names;
    for (const auto& scale : scales)
    {
        // Duplicates are not added, so 19 names at the end mean that each is unique.
        names.addIfNotAlreadyThere (scale.name);
        ASSERT_FALSE (scale.intervals.empty()) << scale.name;
        // With the order and the upper bound below, this keeps the intervals of a scale between 0
        // and 11, inside one octave above the root.
        EXPECT_EQ (scale.intervals.front(), 0) << scale.name;
        EXPECT_TRUE (std::is_sorted (scale.intervals.begin(), scale.intervals.end())) << scale.name;
        EXPECT_LE (scale.intervals.back(), 11) << scale.name;
    }
    EXPECT_EQ (names.size(), 19);
}

TEST (ScaleQuantizer, ChromaticMapsTheUnitRangeOntoNotes36To96)
{
    const ScaleQuantizer chromatic;

    // The target is 36 + 60 * value: 0.5 gives 66 and 0.55 gives 69. Values outside 0 to 1 are
    // held at the ends, so -0.3 gives 36 and 7.0 gives 96.
    const std::pair<float, int> cases[] { { 0.0f, 36 }, { 1.0f, 96 }, { 0.5f, 66 }, { 0.55f, 69 }, { -0.3f, 36 }, { 7.0f, 96 } };
    for (auto [value, note] : cases)
        EXPECT_EQ (chromatic.quantizeToMidi (value), note) << "value " << value;

    EXPECT_FLOAT_EQ (chromatic.quantize (0.55f), 440.0f);
    EXPECT_FLOAT_EQ (chromatic.quantize (0.0f), pitchOf (36));
}

TEST (ScaleQuantizer, MajorScaleTieGoesToTheLowerNote)
{
    ScaleQuantizer quantizer;
    quantizer.setScale (builtInScale ("Major"));

    EXPECT_EQ (quantizer.quantizeToMidi (0.25f), 50); // target 51 lies between 50 and 52
    // Both ends of the range are roots in another octave, so the scale leaves them as they are.
    EXPECT_EQ (quantizer.quantizeToMidi (0.0f), 36);
    EXPECT_EQ (quantizer.quantizeToMidi (1.0f), 96);
    EXPECT_EQ (quantizer.quantizeToMidi (0.5f), 65); // target 66 is no major note: 65 and 67 tie
}

TEST (ScaleQuantizer, ScaleWithoutNotesGivesTheRoot)
{
    ScaleQuantizer quantizer;

    // 12 and -1 both lie outside 0 to 11, so the second scale has no usable note either and acts
    // like the empty one: the answer is 60 for any value.
    for (const auto& intervals : { std::vector<int> {}, std::vector<int> { 12, -1 } })
    {
        quantizer.setScale ({ "Nothing", intervals });
        for (float value : { 0.0f, 0.3f, 1.0f })
            EXPECT_EQ (quantizer.quantizeToMidi (value), 60);
        EXPECT_FLOAT_EQ (quantizer.quantize (0.7f), pitchOf (60));
    }
}
