#pragma once

#include "audio/SpaceObjectProcessor.h"

#include <array>
#include <atomic>

/** Plays one sample in a loop of 1 to 16 steps, one step per sixteenth note at its own tempo.
    Each step that is on starts one of 8 voices, which plays the chosen range of the sample at the
    step's pitch under a linear attack-decay envelope. The steps run forwards, back and forth, or
    at random.

    Threads: the scalar setters, the pattern and the pitches are atomics and may be set from any
    thread, also while the audio thread renders. trigger, reset, stop, prepareToPlay and the
    sample hand-over touch the voices and run on the message thread under the engine's lock, so
    never during processBlock. The getters copy atomics out. */
class StepSequencerProcessor : public SpaceObjectProcessor
{
public:
    static constexpr int maxSteps = 16;
    static constexpr int numVoices = 8;

    struct Voice
    {
        bool active = false;
        double position = 0.0; // read position in sample frames
        double age = 0.0;      // output samples since the voice started
        double attackSamples = 0.0;
        double decaySamples = 0.0;
        int endSample = 0;
        double pitchRatio = 1.0;
    };

    explicit StepSequencerProcessor (AtomicPosition& position);
    ~StepSequencerProcessor() override;

    const juce::String getName() const override { return "StepSequencerProcessor"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using SpaceObjectProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /** Back to step 0 with the clock at 0, all voices silent, running. */
    void reset() override;
    void trigger() { reset(); }
    /** Stops the clock and silences every voice; the current step stays. */
    void stop();

    void loadSource() override {}
    bool isLooping() const override { return true; }

    /** Clamped to 1..16; new steps are off, surplus steps dropped. The pitches keep their length
        until the next setStepPitches; a step without a pitch plays at 0 semitones. */
    void setNumSteps (int numSteps);
    /** Fitted to the step count: missing steps are off, surplus ones dropped. */
    void setStepPattern (const std::vector<bool>& pattern);
    /** Semitones per step, fitted to the step count (missing steps 0). */
    void setStepPitches (const std::vector<double>& pitches);

    void setTempo (double bpm) { tempo.store (bpm); }
    void setLoopMode (int mode) { loopMode.store (mode); }
    void setSampleStart (double normalised);
    void setSampleEnd (double normalised);
    void setAttack (double seconds);
    void setDecay (double seconds);
    /** Semitones for a stored octave: octave 4 plays the step pitches as stored. */
    static int transposeForOctave (int octave) noexcept { return 12 * octave - 48; }
    void setTranspose (int semitones) { transpose.store (semitones); }

    /** Starts a voice at these values, stealing the oldest when all 8 sound. */
    void triggerVoice (double startPosition, int endSample, double attackSeconds, double decaySeconds, double semitones);
    /** Moves to the next step by the loop mode and starts its voice when the step is on. */
    void advanceStep();

    int getNumSteps() const { return numSteps.load(); }
    std::vector<bool> getStepPattern() const;
    std::vector<double> getStepPitches() const;
    /** The same into vectors that keep their storage: the canvas asks on every frame. */
    void getStepPattern (std::vector<bool>& pattern) const;
    void getStepPitches (std::vector<double>& pitches) const;
    double getTempo() const { return tempo.load(); }
    int getLoopMode() const { return loopMode.load(); }
    double getSampleStart() const { return sampleStart.load(); }
    double getSampleEnd() const { return sampleEnd.load(); }
    double getAttack() const { return attack.load(); }
    double getDecay() const { return decay.load(); }
    int getTranspose() const { return transpose.load(); }
    int getCurrentStep() const { return currentStep.load(); }
    bool isRunning() const { return running.load(); }
    /** Normalised read position of the voice started last, while it sounds. */
    float getPlayhead() const { return playhead.load(); }

    /** Output samples per sixteenth note, at least 1. A tempo of 0, below 0 or not a finite
        number gives a step every sample; a tempo so slow that the step outgrows an int is held
        at the longest step an int counts. */
    static int samplesPerStepFor (double sampleRate, double bpm);

    /** The stored step texts: one character per step, "1" on and anything else off; and
        semitones separated by commas, each piece read as a decimal number (0 when none starts
        it), an empty text giving no pitches. */
    static std::vector<bool> parseStepPattern (const juce::String& text);
    static std::vector<double> parseStepPitches (const juce::String& text);

private:
    void sampleWillChange() override { running.store (false); }
    void sampleChanged() override { playhead.store (0.0f); }
    void silenceVoices();

    // Fixed storage, so that a new pattern never reallocates under the audio thread's reads.
    std::atomic<int> numSteps { 8 };
    std::array<std::atomic<bool>, maxSteps> stepPattern {};
    std::atomic<int> numPitches { 8 };
    std::array<std::atomic<double>, maxSteps> stepPitches {};

    std::atomic<double> tempo { 120.0 };
    std::atomic<int> loopMode { 0 };
    std::atomic<double> sampleStart { 0.0 };
    std::atomic<double> sampleEnd { 1.0 };
    std::atomic<double> attack { 0.01 };
    std::atomic<double> decay { 0.1 };
    std::atomic<int> transpose { 0 };

    std::array<Voice, numVoices> voices {};
    int lastVoice = 0;
    double deviceSampleRate = 44100.0;
    std::atomic<int> currentStep { 0 };
    int direction = 1;
    int stepCounter = 0;
    std::atomic<bool> running { false };
    std::atomic<float> playhead { 0.0f };
    bool prepared = false;
    juce::Random random; // this processor's own: the audio thread may not share a generator

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepSequencerProcessor)
};
