/*
 * Plays the sample as short enveloped voices started by a step clock that counts output samples.
 * processBlock cuts each block at the step boundaries, lets advanceStep choose the next step and
 * start a voice if that step is on, and adds the active voices into the output. The setters store
 * settings that the render loads at the next block or step, so a sounding voice keeps the
 * envelope, end and pitch it started with. Sound needs both a usable rate from prepareToPlay and
 * the running flag that reset sets and stop clears.
 */
#include "audio/StepSequencerProcessor.h"

#include <limits>

StepSequencerProcessor::StepSequencerProcessor (AtomicPosition& position) : SpaceObjectProcessor (position)
{
    stepPattern[0].store (true);
    stepPattern[4].store (true);
    random.setSeedRandomly();
}

StepSequencerProcessor::~StepSequencerProcessor() = default;

int StepSequencerProcessor::samplesPerStepFor (double sampleRate, double bpm)
{
    // Test before dividing: a stopped or broken tempo means a step every sample.
    if (! std::isfinite (bpm) || bpm <= 0.0 || ! isUsableSampleRate (sampleRate))
        return 1;

    // A step is a quarter of a beat, with the fraction of a sample dropped: 48000 Hz at 120 bpm
    // gives 6000 samples. The clamp keeps extreme tempos within 1 and the largest int.
    const auto samples = std::trunc (sampleRate * 60.0 / bpm * 0.25);
    return (int) juce::jlimit (1.0, (double) std::numeric_limits<int>::max(), samples);
}

void StepSequencerProcessor::prepareToPlay (double sampleRate, int)
{
    deviceSampleRate = sampleRate;
    // With the counter at 0, a whole step length passes before the first advanceStep.
    stepCounter = 0;
    currentStep.store (0);
    direction = 1;
    silenceVoices();
    prepared = isUsableSampleRate (sampleRate);
}

void StepSequencerProcessor::releaseResources() { prepared = false; }

// Rewinds and also starts the sequencer; stop, by contrast, leaves the step and the counter where
// they are.
void StepSequencerProcessor::reset()
{
    currentStep.store (0);
    stepCounter = 0;
    direction = 1;
    silenceVoices();
    running.store (true);
}

void StepSequencerProcessor::stop()
{
    running.store (false);
    silenceVoices();
}

void StepSequencerProcessor::silenceVoices()
{
    for (auto& v : voices)
        v.active = false;
}

void StepSequencerProcessor::setNumSteps (int steps)
{
    // At least one step remains, which the modulo and the random draw in advanceStep rely on.
    const auto n = juce::jlimit (1, maxSteps, steps);

    // Steps cut off are switched off, so lengthening the pattern later does not bring them back.
    // Their pitches stay stored.
    for (int i = n; i < maxSteps; ++i)
        stepPattern[(size_t) i].store (false);

    numSteps.store (n);
}

void StepSequencerProcessor::setStepPattern (const std::vector<bool>& pattern)
{
    // The current step count limits what is taken, so setNumSteps has to come first: with 8 steps,
    // entries from index 8 on are stored as off.
    const auto n = (size_t) numSteps.load();

    for (size_t i = 0; i < (size_t) maxSteps; ++i)
        stepPattern[i].store (i < n && i < pattern.size() && pattern[i]);
}

void StepSequencerProcessor::setStepPitches (const std::vector<double>& pitches)
{
    const auto n = (size_t) numSteps.load();

    for (size_t i = 0; i < (size_t) maxSteps; ++i)
        stepPitches[i].store (i < n && i < pitches.size() && ! std::isnan (pitches[i]) ? pitches[i] : 0.0);

    // Remembers the step count of this call, not the list's length. Steps added later lie beyond
    // it and play without a pitch offset.
    numPitches.store ((int) n);
}

std::vector<bool> StepSequencerProcessor::getStepPattern() const
{
    std::vector<bool> pattern;
    getStepPattern (pattern);
    return pattern;
}

std::vector<double> StepSequencerProcessor::getStepPitches() const
{
    std::vector<double> pitches;
    getStepPitches (pitches);
    return pitches;
}

void StepSequencerProcessor::getStepPattern (std::vector<bool>& pattern) const
{
    pattern.resize ((size_t) numSteps.load());

    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = stepPattern[i].load();
}

void StepSequencerProcessor::getStepPitches (std::vector<double>& pitches) const
{
    pitches.resize ((size_t) numPitches.load());

    for (size_t i = 0; i < pitches.size(); ++i)
        pitches[i] = stepPitches[i].load();
}

void StepSequencerProcessor::setSampleStart (double normalised)
{
    // Start may lie above end; advanceStep puts the two in order.
    sampleStart.store (clampOr (normalised, 0.0, 1.0, 0.0));
}

void StepSequencerProcessor::setSampleEnd (double normalised)
{
    sampleEnd.store (clampOr (normalised, 0.0, 1.0, 1.0));
}

void StepSequencerProcessor::setAttack (double seconds)
{
    attack.store (clampOr (seconds, 0.001, 2.0, 0.001));
}

void StepSequencerProcessor::setDecay (double seconds)
{
    decay.store (clampOr (seconds, 0.001, 2.0, 0.001));
}

void StepSequencerProcessor::triggerVoice (double startPosition, int endSample, double attackSeconds,
                                           double decaySeconds, double semitones)
{
    auto index = 0;

    // Takes the first free voice; index reaches numVoices only when none is free.
    for (; index < numVoices && voices[(size_t) index].active; ++index) {}

    if (index == numVoices)
    {
        // All busy: the oldest is cut off, the lowest index among equals.
        index = 0;

        for (int i = 1; i < numVoices; ++i)
            if (voices[(size_t) i].age > voices[(size_t) index].age)
                index = i;
    }

    auto& v = voices[(size_t) index];
    v.active = true;
    // Age counts output samples since the start; it drives the envelope and also decides which
    // voice is cut off when all are busy.
    v.age = 0.0;
    v.position = startPosition;
    v.attackSamples = attackSeconds * deviceSampleRate;
    v.decaySamples = decaySeconds * deviceSampleRate;
    v.endSample = endSample;
    // Twelve semitones up doubles the read speed, twelve down halves it.
    v.pitchRatio = std::pow (2.0, semitones / 12.0);
    lastVoice = index;
}

void StepSequencerProcessor::advanceStep()
{
    const auto n = numSteps.load();
    auto step = currentStep.load();

    switch (loopMode.load())
    {
        case 0:
            step = (step + 1) % n;
            break;

        // Back and forth without repeating the end steps: four steps from 0 run 1, 2, 3, 2, 1, 0,
        // 1. A single step stays at 0 while the direction flips.
        case 1:
            step += direction;

            if (step >= n)
            {
                direction = -1;
                step = std::max (0, n - 2);
            }
            else if (step < 0)
            {
                direction = 1;
                step = n > 1 ? 1 : 0;
            }
            break;

        case 2:
            step = random.nextInt (n);
            break;

        // Any other mode holds the step and triggers it again. Only here can the step lie past a
        // shortened pattern, since the modes above land below n.
        default:
            break;
    }

    currentStep.store (step);

    // A step beyond a shrunken pattern passes silently, like a step that is off.

    if (step >= n || ! stepPattern[(size_t) step].load() || length == 0)
        return;

    const auto lo = std::min (sampleStart.load(), sampleEnd.load());
    const auto hi = std::max (sampleStart.load(), sampleEnd.load());
    const auto lastFrame = length - 1;
    const auto pitch = step < numPitches.load() ? stepPitches[(size_t) step].load() : 0.0;

    // Start 0.25 and end 0.75 of a 1001-frame sample give frames 250 and 750. The start keeps its
    // fraction, the end is cut to a whole frame.
    triggerVoice (lo * lastFrame, (int) (hi * lastFrame), attack.load(), decay.load(), transpose.load() + pitch);
}

void StepSequencerProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Voices add to the buffer, so it must begin silent; the early return below then also yields
    // silence.
    buffer.clear();

    if (! prepared || ! running.load())
        return;

    const auto samplesPerStep = samplesPerStepFor (deviceSampleRate, tempo.load());
    const auto rateRatio = fileFramesPerOutputSample (deviceSampleRate);
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    const auto playheadScale = 1.0 / std::max (1, length - 1);
    auto shownPosition = 0.0; // published once, after the block
    // The stereo bus's two channels find their sample channels once per block; a mono sample
    // feeds both, and each voice then reads it once.
    const float* const source[2] { sourceChannel (0), sourceChannel (1) };
    // Also true without a sample, when both pointers are null; the length test below keeps them
    // from being read.
    const bool oneSource = numChannels == 2 && source[0] == source[1];
    auto* const* out = buffer.getArrayOfWritePointers();
    auto moved = false;

    // Voices start only as a step begins: between two steps each voice is rendered on its own
    // over the whole stretch, in voice order, so every output sample sums the same values in
    // the same order as a sample-by-sample pass, without visiting silent voices per sample.
    for (int i = 0; i < numSamples;)
    {
        // A faster tempo can leave the counter beyond the new step length; the step then begins at
        // once.
        if (stepCounter >= samplesPerStep)
        {
            stepCounter = 0;
            advanceStep();
        }

        // The stretch ends at the next step or the block's end: with 6000 samples per step, a
        // counter of 5900 and a block of 512, the runs are 100 and 412.
        const int run = std::min (numSamples - i, std::max (1, samplesPerStep - stepCounter));

        // Without a sample nothing is rendered, but the steps keep their time.
        if (length > 0)
        {
            for (size_t index = 0; index < voices.size(); ++index)
            {
                auto& v = voices[index];
                if (! v.active)
                    continue;

                // The voice's state in locals: the compiler cannot tell that writes to the
                // output leave it alone.
                const bool shown = (int) index == lastVoice;
                // File frames per output sample: an octave up from a 44100 Hz file on a 48000 Hz
                // device gives 2 × 0.91875 = 1.8375.
                const auto step = v.pitchRatio * rateRatio;
                const auto attackSamples = v.attackSamples, decaySamples = v.decaySamples;
                const auto endSample = (double) v.endSample;
                auto position = v.position, age = v.age;
                auto active = true;

                for (int j = i; j < i + run; ++j)
                {
                    auto envelope = 1.0;

                    if (age < attackSamples)
                    {
                        envelope = age / std::max (1.0, attackSamples);
                    }
                    else if (decaySamples > 0.0)
                    {
                        const auto d = age - attackSamples;

                        if (d >= decaySamples)
                        {
                            active = false; // no sustain: attack plus decay is the whole voice
                            break;
                        }

                        // Falls linearly from 1: with an attack of 48 samples and a decay of 480,
                        // age 288 gives 0.5 and the voice ends at age 528.
                        envelope = 1.0 - d / decaySamples;
                    }

                    const auto point = readPointAt (position);

                    if (oneSource)
                    {
                        const auto value = (float) (interpolate (source[0], point) * envelope);
                        out[0][j] += value;
                        out[1][j] += value;
                    }
                    else
                    {
                        for (int c = 0; c < numChannels; ++c)
                            out[c][j] += (float) (interpolate (c < 2 ? source[c] : sourceChannel (c), point) * envelope);
                    }

                    position += step;
                    age += 1.0;

                    // Tested after the sample is written, so a voice whose start equals its end
                    // still renders one sample.
                    if (position >= endSample)
                    {
                        active = false;
                        break;
                    }

                    // The playhead follows the newest voice while it sounds.
                    if (shown)
                    {
                        shownPosition = position;
                        moved = true;
                    }
                }

                // Reached after a break too, so an ended voice is stored as inactive and its slot
                // is free for the next trigger.
                v.position = position;
                v.age = age;
                v.active = active;
            }
        }

        stepCounter += run;
        i += run;
    }

    // If the newest voice did not move in this block, the playhead keeps its last value.
    if (moved)
        playhead.store ((float) (shownPosition * playheadScale));
}

std::vector<bool> StepSequencerProcessor::parseStepPattern (const juce::String& text)
{
    std::vector<bool> pattern;

    // Every character makes a step, and only '1' is on: "1 0" gives three steps, on, off, off.
    for (auto c : text)
        pattern.push_back (c == '1');

    return pattern;
}

std::vector<double> StepSequencerProcessor::parseStepPitches (const juce::String& text)
{
    std::vector<double> pitches;

    // Without this return, the loop would make one entry from an empty text.
    if (text.isEmpty())
        return pitches;

    // One pass over the text: a list from a file can be as long as the file.
    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c != ',' && c != 0)
            continue;

        // Reads from the entry's start and stops at the comma by itself. A trailing comma adds one
        // more entry, so "3," gives two.
        pitches.push_back (juce::CharacterFunctions::getDoubleValue (start));
        if (c == 0)
            return pitches;
        start = p + 1;
    }
}
