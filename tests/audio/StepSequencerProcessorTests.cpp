/*
 * Checks a step sequencer's clock, step order, voices and text parsing, mostly by rendering audio
 * and comparing sample positions and levels. Most tests start from one fixture that loads a
 * sample, prepares the processor and triggers it; they then adjust it through setters and inspect
 * the rendered output. Rendered samples drive the clock, a step that is on starts a voice, and
 * each voice reads the sample under an attack and decay envelope, with up to eight voices summed.
 * With a non-zero attack the envelope begins at 0, so many expected positions and counts are one
 * away from the round number.
 */
#include <gtest/gtest.h>

#include "audio/SourceRender.h"
#include "audio/StepSequencerProcessor.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <set>

using namespace sourcetest;

namespace
{
/** A prepared, running sequencer over a sample of the given frames and rates. */
struct Sequencer
{
    Sequencer (double deviceRate = 48000.0, juce::AudioBuffer<float> sample = constant (100000), double fileRate = 48000.0)
    {
        // The order matters: setFileData stops the sequencer, so trigger has to come last for the
        // fixture to start out running.
        seq.setFileData (std::move (sample), fileRate);
        seq.prepareToPlay (deviceRate, 512);
        seq.trigger();
    }

    /** Only the given steps are on. */
    void onlySteps (std::initializer_list<int> steps)
    {
        // The pattern is sized from the current step count, so a test that changes the count must
        // do so before calling this; a step at or past the count would write outside the vector.
        std::vector<bool> pattern ((size_t) seq.getNumSteps(), false);
        for (auto s : steps)
            pattern[(size_t) s] = true;
        seq.setStepPattern (pattern);
    }

    // Steps the sequencer directly, without rendering, so tempo plays no part. The step it stands
    // on beforehand is not in the list: after a trigger the first entry is the step that follows
    // step 0.
    std::vector<int> advances (int count)
    {
        std::vector<int> order;
        for (int i = 0; i < count; ++i)
        {
            seq.advanceStep();
            order.push_back (seq.getCurrentStep());
        }
        return order;
    }

    // Declared before seq, which is constructed from it, so it is built first and destroyed last.
    AtomicPosition position;
    StepSequencerProcessor seq { position };
};

// Looks at the left channel only and gives -1 for silence. The comparison with zero is exact, so
// the zero at the start of an attack counts as silent.
int firstNonZero (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f)
            return i;
    return -1;
}

int countNonZero (const juce::AudioBuffer<float>& b, int from = 0)
{
    int n = 0;
    for (int i = from; i < b.getNumSamples(); ++i)
        n += b.getSample (0, i) != 0.0f ? 1 : 0;
    return n;
}
} // namespace

TEST (StepSequencer, SamplesPerStepIsASixteenthNoteAndNeverDividesByZero)
{
    struct Case
    {
        double rate, bpm;
        int expected;
    };

    constexpr auto inf = std::numeric_limits<double>::infinity();

    // A step is rate × 60 ÷ bpm ÷ 4, cut to a whole number: 44100 at 120 gives 5512.5, hence 5512.
    // Tempos that are zero, negative, infinite or not a number give 1, as does one so fast that
    // the quotient falls below 1; one so slow that the quotient exceeds an int is held at the
    // int's maximum.
    for (const auto& c : std::vector<Case> { { 44100, 120, 5512 }, { 48000, 120, 6000 }, { 48000, 60, 12000 }, { 48000, 0, 1 }, { 48000, -30, 1 }, { 48000, std::nan (""), 1 }, { 48000, inf, 1 }, { 48000, -inf, 1 }, { 44100, 1.0e9, 1 }, { 48000, 1.0e-9, std::numeric_limits<int>::max() } })
        EXPECT_EQ (StepSequencerProcessor::samplesPerStepFor (c.rate, c.bpm), c.expected) << c.rate << " Hz, " << c.bpm << " BPM";
}

TEST (StepSequencer, ClockAdvancesOncePerStepLength)
{
    for (const auto& [rate, samples] : { std::pair { 44100.0, 5512 }, std::pair { 48000.0, 6000 } })
    {
        // Advances fall on outputs samples, 2 × samples, ...
        Sequencer s (rate);
        // Renders outputs 0 to samples - 1, one short of the first advance. The single sample
        // after it is the one that moves to step 1.
        render (s.seq, samples);
        EXPECT_EQ (s.seq.getCurrentStep(), 0) << rate;
        render (s.seq, 1);
        EXPECT_EQ (s.seq.getCurrentStep(), 1) << rate;
        render (s.seq, samples);
        EXPECT_EQ (s.seq.getCurrentStep(), 2) << rate;
    }
}

TEST (StepSequencer, TempoOfZeroOrWorseStepsEverySample)
{
    for (auto bpm : { 0.0, -120.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        AtomicPosition position;
        StepSequencerProcessor seq (position);
        // Step count and tempo are set before the sample is loaded and the processor prepared, so
        // the result also depends on both settings surviving those calls.
        seq.setNumSteps (4);
        seq.setTempo (bpm);
        seq.setFileData (constant (1000), 48000.0);
        seq.prepareToPlay (48000.0, 512);
        seq.trigger();

        render (seq, 10); // the first sample only counts; each further one steps
        EXPECT_EQ (seq.getCurrentStep(), 9 % 4) << bpm;
    }
}

TEST (StepSequencer, StepOrderFollowsTheLoopMode)
{
    struct Case
    {
        const char* name;
        int mode, steps;
        std::vector<int> expected;
    };

    // Ping-pong over four steps repeats every six advances, since steps 0 and 3 are not doubled at
    // the turns. One step has nowhere to go and stays at 0.
    for (const auto& c : std::vector<Case> { { "forward", 0, 4, { 1, 2, 3, 0, 1, 2 } },
                                             { "ping-pong, ends played once", 1, 4, { 1, 2, 3, 2, 1, 0, 1, 2, 3, 2 } },
                                             { "ping-pong, one step", 1, 1, { 0, 0, 0 } },
                                             { "ping-pong, two steps", 1, 2, { 1, 0, 1, 0 } },
                                             { "unknown mode holds", 7, 4, { 0, 0, 0 } } })
    {
        Sequencer s;
        s.seq.setNumSteps (c.steps);
        s.seq.setLoopMode (c.mode);
        EXPECT_EQ (s.advances ((int) c.expected.size()), c.expected) << c.name;
    }
}

TEST (StepSequencer, RandomModeDrawsFromItsOwnGenerator)
{
    Sequencer s;
    s.seq.setNumSteps (4);
    s.seq.setLoopMode (2);

    // A juce::Random changes its seed with every draw, so an unchanged seed shows that the 400
    // advances took nothing from the shared generator.
    const auto systemSeed = juce::Random::getSystemRandom().getSeed();
    const auto order = s.advances (400);

    EXPECT_EQ (juce::Random::getSystemRandom().getSeed(), systemSeed) << "the shared system generator was used";
    EXPECT_EQ (std::set<int> (order.begin(), order.end()), (std::set<int> { 0, 1, 2, 3 }));
}

TEST (StepSequencer, FirstVoiceStartsOneStepAfterTriggerOnStepOne)
{
    // Steps of 6000 samples; the envelope starts at 0, so a voice is heard from its second sample.
    Sequencer s;
    s.seq.setNumSteps (4);
    s.onlySteps ({ 1 });
    EXPECT_EQ (firstNonZero (render (s.seq, 8000)), 6001);

    // Triggering stands on step 0 without sounding it. With only that step on, four advances are
    // needed to come back to it, at output 24000.
    Sequencer wraps;
    wraps.seq.setNumSteps (4);
    wraps.onlySteps ({ 0 });
    EXPECT_EQ (firstNonZero (render (wraps.seq, 30000)), 4 * 6000 + 1) << "step 0 first sounds when the steps wrap";
}

TEST (StepSequencer, AttackAndDecayOfOneMillisecondLastEightyNineSamples)
{
    Sequencer s (44100.0, constant (100000), 44100.0);
    s.seq.setTempo (0.0);
    s.seq.setAttack (0.001);
    s.seq.setDecay (0.001);
    s.onlySteps ({}); // no step voices: start one by hand
    render (s.seq, 1);

    // Frame 99999 is the last of the 100000-frame sample, so the envelope ends the voice long
    // before the sample does. The third and fourth arguments are attack and decay in seconds, each
    // 44.1 samples here.
    s.seq.triggerVoice (0.0, 99999, 0.001, 0.001, 0.0);
    const auto out = render (s.seq, 200);
    const auto n = 44.1;

    for (int age = 0; age < 89; ++age)
    {
        // The peak falls between two samples: age 44 is still rising at 44 ÷ 44.1, and age 45 is
        // already falling. The envelope reaches zero at 88.2, so age 88 is the last one heard, at
        // about 0.005.
        const auto expected = age < 45 ? age / n : 1.0 - (age - n) / n;
        EXPECT_NEAR (out.getSample (0, age), expected, 1e-6) << "age " << age;
    }

    EXPECT_GT (out.getSample (0, 88), 0.0f);
    EXPECT_EQ (countNonZero (out, 89), 0) << "no sustain: the voice ends after attack plus decay";
    EXPECT_EQ (countNonZero (out), 88) << "ages 1 to 88 sound; age 0 is the envelope's zero";
}

TEST (StepSequencer, PitchOctaveAndFileRateSetTheReadSpeed)
{
    // 1001 frames, range 0..1: a voice ends when it reaches frame 1000, after 1000 ÷ speed samples.
    struct Case
    {
        const char* name;
        int transpose;
        double stepPitch, fileRate;
        int sounding;
    };

    // Transpose and step pitch add up in semitones, so 12 and -12 cancel. An octave up doubles the
    // speed, as does a file at twice the device rate: frame 1000 is reached at age 500, which
    // leaves ages 1 to 499 sounding.
    for (const auto& c : std::vector<Case> { { "own pitch", 0, 0.0, 48000.0, 999 },
                                             { "octave 5 with a step at -12", 12, -12.0, 48000.0, 999 },
                                             { "octave up", 12, 0.0, 48000.0, 499 },
                                             { "step an octave down", 0, -12.0, 48000.0, 1999 },
                                             { "file at twice the device rate", 0, 0.0, 96000.0, 499 } })
    {
        Sequencer s (48000.0, constant (1001), c.fileRate);
        s.seq.setAttack (2.0);
        s.seq.setDecay (2.0); // the envelope outlasts the sample, which cuts the voice at its end
        s.seq.setTranspose (c.transpose);
        s.seq.setStepPitches ({ 0.0, c.stepPitch });
        s.onlySteps ({ 1 });

        // Step 1 starts at output 6000, and the 3000 samples after it leave room for the slowest
        // case, 1999. Step 1 does not come round again within the render, so a single voice is
        // counted.
        const auto out = render (s.seq, 6000 + 3000);
        EXPECT_EQ (firstNonZero (out), 6001) << c.name;
        EXPECT_EQ (countNonZero (out), c.sounding) << c.name;
    }
}

TEST (StepSequencer, SampleRangeIsSortedAndPlayedFromItsLowerEnd)
{
    Sequencer s (48000.0, ramp (1001), 48000.0);
    // Start and end are fractions of the last frame index, 1000, and are given the wrong way round
    // on purpose: sorted, they select frames 100 to 900.
    s.seq.setSampleStart (0.9);
    s.seq.setSampleEnd (0.1);
    s.seq.setAttack (2.0); // 96000 samples: envelope = age ÷ 96000 throughout
    s.onlySteps ({ 1 });

    // Each ramp frame holds its own index, so dividing the output by the envelope gives back the
    // frame that was read. At age 799 that is frame 899.
    const auto out = render (s.seq, 6000 + 1000);
    // Step 1 starts at output 6000: frame 100 + age, times the rising envelope.
    for (int age : { 1, 10, 799 })
        EXPECT_NEAR (out.getSample (0, 6000 + age) / (age / 96000.0), 100.0 + age, 1e-2) << age;

    EXPECT_EQ (out.getSample (0, 6000 + 800), 0.0f) << "ends at frame 900";
}

TEST (StepSequencer, NinthVoiceStealsTheOldest)
{
    // Attack 0, decay 1000 samples over a constant sample: a voice adds 1 - age/1000.
    Sequencer s;
    s.onlySteps ({});
    juce::AudioBuffer<float> block (2, 10);
    juce::MidiBuffer midi;
    const auto decay = 1000.0 / 48000.0;

    // Each voice is started ten samples after the one before, which gives every voice a different
    // age and so a different level.
    for (int v = 0; v < 9; ++v)
    {
        s.seq.triggerVoice (0.0, 99999, 0.0, decay, 0.0);
        s.seq.processBlock (block, midi);
    }

    // At the last block's first sample the 9th voice has age 0 and voices 2..8 ages 10..70; the
    // first voice (age 80) is gone. Keeping the youngest instead would give another sum.
    auto expected = 1.0;
    // The sum comes to 8 - 0.28 = 7.72. Had the eighth voice been replaced instead of the first,
    // it would be 7.65, well outside the tolerance.
    for (int age = 10; age <= 70; age += 10)
        expected += 1.0 - age / 1000.0;

    EXPECT_NEAR (block.getSample (0, 0), expected, 1e-4);
}

TEST (StepSequencer, PatternAndPitchesFitTheStepCount)
{
    Sequencer s;
    EXPECT_EQ (s.seq.getStepPattern(), (std::vector<bool> { true, false, false, false, true, false, false, false }));
    EXPECT_EQ (s.seq.getStepPitches(), std::vector<double> (8, 0.0));

    s.seq.setStepPattern (StepSequencerProcessor::parseStepPattern ("1111"));
    EXPECT_EQ (s.seq.getStepPattern(), (std::vector<bool> { true, true, true, true, false, false, false, false }));
    s.seq.setStepPitches (StepSequencerProcessor::parseStepPitches ("12"));
    EXPECT_EQ (s.seq.getStepPitches(), (std::vector<double> { 12, 0, 0, 0, 0, 0, 0, 0 }));

    s.seq.setNumSteps (3);
    EXPECT_EQ (s.seq.getStepPattern(), (std::vector<bool> { true, true, true }));
    EXPECT_EQ (s.seq.getStepPitches().size(), 8u) << "pitches keep their length until set again";

    // Step 3 was on before the count shrank to 3 and comes back off, so cut steps are dropped and
    // not merely hidden.
    s.seq.setNumSteps (6);
    EXPECT_EQ (s.seq.getStepPattern(), (std::vector<bool> { true, true, true, false, false, false })) << "new steps are off";

    s.seq.setStepPitches ({ 1.0, std::nan (""), 2.0 });
    EXPECT_EQ (s.seq.getStepPitches(), (std::vector<double> { 1, 0, 2, 0, 0, 0 })) << "not a number: no pitch";

    // The count is held between 1 and 16. At one step, only the first character of "0111" is kept.
    s.seq.setNumSteps (40);
    EXPECT_EQ (s.seq.getNumSteps(), 16);
    s.seq.setNumSteps (0);
    EXPECT_EQ (s.seq.getNumSteps(), 1);
    s.seq.setStepPattern (StepSequencerProcessor::parseStepPattern ("0111"));
    EXPECT_EQ (s.seq.getStepPattern(), std::vector<bool> { false });
}

TEST (StepSequencer, StoredTextsParseAsWritten)
{
    using P = StepSequencerProcessor;
    EXPECT_EQ (P::parseStepPattern ("10001000"), (std::vector<bool> { true, false, false, false, true, false, false, false }));
    // Every character is one step, spaces included, and only '1' turns it on.
    EXPECT_EQ (P::parseStepPattern ("1x2 1"), (std::vector<bool> { true, false, false, false, true }));
    EXPECT_TRUE (P::parseStepPattern ("").empty());

    EXPECT_TRUE (P::parseStepPitches ("").empty());
    EXPECT_EQ (P::parseStepPitches ("0,,7"), (std::vector<double> { 0, 0, 7 }));
    EXPECT_EQ (P::parseStepPitches ("0.5,12"), (std::vector<double> { 0.5, 12 }));
    // Each comma separates two entries, so the trailing one adds a last entry of 0. Text that does
    // not start with a number reads as 0, while "7x" keeps its 7.
    EXPECT_EQ (P::parseStepPitches (" -3, x,4,"), (std::vector<double> { -3, 0, 4, 0 }));
    EXPECT_EQ (P::parseStepPitches ("1e1,-2.5e-1,7x,-"), (std::vector<double> { 10, -0.25, 7, 0 }));

    // A list as long as a file can make is read whole, in order.
    juce::StringArray many;
    for (int i = 0; i < 100000; ++i)
        many.add (juce::String (i % 12));
    const auto pitches = P::parseStepPitches (many.joinIntoString (","));
    ASSERT_EQ (pitches.size(), 100000u);
    EXPECT_EQ (pitches[99999], 99999 % 12);
}

TEST (StepSequencer, StopSilencesVoicesAndKeepsTheStep)
{
    Sequencer s;
    s.seq.setTempo (0.0);
    s.onlySteps ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    // At tempo 0 the first sample only counts and the next three each advance, ending on step 3
    // with voices still sounding for stop to silence.
    render (s.seq, 4);
    EXPECT_EQ (s.seq.getCurrentStep(), 3);

    s.seq.stop();
    EXPECT_FALSE (s.seq.isRunning());
    EXPECT_EQ (s.seq.getCurrentStep(), 3);
    EXPECT_EQ (render (s.seq, 100).getMagnitude (0, 100), 0.0f);

    s.seq.reset();
    EXPECT_TRUE (s.seq.isRunning());
    EXPECT_EQ (s.seq.getCurrentStep(), 0);
}

TEST (StepSequencer, WithoutASampleTheClockRunsSilently)
{
    AtomicPosition position;
    StepSequencerProcessor seq (position);
    seq.setTempo (0.0);
    seq.prepareToPlay (48000.0, 512);
    seq.trigger();

    EXPECT_EQ (render (seq, 6).getMagnitude (0, 6), 0.0f);
    EXPECT_EQ (seq.getCurrentStep(), 5);
    EXPECT_TRUE (seq.isRunning());
}

TEST (StepSequencer, PlayheadFollowsTheLastStartedVoice)
{
    Sequencer s (48000.0, constant (1001), 48000.0);
    s.seq.setDecay (2.0);
    s.onlySteps ({ 1 });
    render (s.seq, 6000 + 250); // step 1 starts at output 6000 and has read 250 frames

    // The playhead is the frame read divided by the last frame index, 1000, not by the 1001
    // frames.
    EXPECT_FLOAT_EQ (s.seq.getPlayhead(), 250.0f / 1000.0f);

    s.seq.setFileData (constant (10), 48000.0);
    EXPECT_EQ (s.seq.getPlayhead(), 0.0f);
    EXPECT_FALSE (s.seq.isRunning()) << "a new sample stops the sequencer";
}

TEST (StepSequencer, ProcessBlockNeverTouchesTheHeap)
{
    Sequencer s;
    // A decay of one second is 48000 samples, while eight steps take only 2880, so voices are
    // still sounding when a ninth is needed.
    s.seq.setTempo (2000.0); // a step every 360 samples keeps all 8 voices busy and stealing
    s.seq.setDecay (1.0);
    s.onlySteps ({ 0, 1, 2, 3, 4, 5, 6, 7 });
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;

    // Counting begins once the pattern and block are built, as those allocate. The mode and tempo
    // changes below fall inside the count, so they must not allocate either.
    ScopedAllocationCounter counter;

    for (int mode : { 0, 1, 2 })
    {
        s.seq.setLoopMode (mode);

        for (int i = 0; i < 20; ++i)
            s.seq.processBlock (block, midi);
    }

    s.seq.setTempo (0.0);
    s.seq.processBlock (block, midi);

    EXPECT_EQ (counter.count(), 0);
    // Guards against passing on silence: the voices really were rendering.
    EXPECT_GT (block.getMagnitude (0, 512), 0.0f);
}
