#pragma once

#include "audio/SpaceObjectProcessor.h"

#include <atomic>

/** Plays a loop region of a whole decoded file at a variable rate, forwards or backwards, or
    once from the loop start to the file's end when not looping.

    Threads: the setters are single atomic stores and may be called from any thread, also while
    the audio thread renders. trigger, stop and the sample hand-over run on the message thread
    under the engine's lock, so never during processBlock. The getters read atomics. */
class WaveLooperProcessor : public SpaceObjectProcessor
{
public:
    explicit WaveLooperProcessor (AtomicPosition& position);
    ~WaveLooperProcessor() override;

    const juce::String getName() const override { return "WaveLooperProcessor"; }

    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    using SpaceObjectProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    void loadSource() override {}
    bool isLooping() const override { return looping.load(); }

    /** Clamped to -2..2; a value that is not a number stops the motion (rate 0). */
    void setPlaybackRate (double rate);
    void setLooping (bool shouldLoop) { looping.store (shouldLoop); }
    /** Clamped to 0..1. Start and end are independent: playback sorts them. */
    void setLoopStart (double normalised);
    void setLoopEnd (double normalised);

    /** From the loop start at a forward rate, from the file's last sample at a backward rate. */
    void trigger();
    /** Stops sounding; the position stays. */
    void stop() { playing.store (false); }

    double getPlaybackRate() const { return playbackRate.load(); }
    double getLoopStart() const { return loopStart.load(); }
    double getLoopEnd() const { return loopEnd.load(); }
    bool isPlaying() const { return playing.load(); }
    /** Where the next sample is read, over the file's length (0 at its first frame): always in
        0..1, inside the loop region while looping; 1 or 0 once a pass that is not looping ran
        off the file's end or start. */
    float getPlayhead() const { return playhead.load(); }

    /** Where a read position lands after wrapping into the loop region of frames s..e (e > s),
        which holds its end frame: positions s <= p < e + 1, width e - s + 1. The same as
        subtracting the width while at or past e + 1, then adding it while below s, but in
        constant time however far away the position is. */
    static double wrapIntoRegion (double position, double s, double e);

private:
    void sampleWillChange() override { playing.store (false); }
    void sampleChanged() override;

    double deviceSampleRate = 44100.0;
    double playPosition = 0.0; // file frames; audio thread (trigger and hand-over under the lock)
    std::atomic<double> playbackRate { 1.0 };
    std::atomic<double> loopStart { 0.0 };
    std::atomic<double> loopEnd { 1.0 };
    std::atomic<bool> looping { true };
    std::atomic<bool> playing { false };
    std::atomic<float> playhead { 0.0f };
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveLooperProcessor)
};
