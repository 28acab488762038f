#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The global play state: stopped or running, and the play position in seconds of rendered
    audio. The message thread plays and stops; the audio thread advances the position at the end
    of every block it renders. Holds no lock: the audio thread never waits on it. */
class TransportController
{
public:
    enum State : int
    {
        Stopped = 0,
        Playing = 1,
        Recording = 2
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void transportStateChanged (TransportController::State /*newState*/) {}
        virtual void transportPositionChanged (double /*positionSeconds*/) {}
        virtual void transportTempoChanged (double /*bpm*/) {}
    };

    TransportController() = default;

    // Message thread. Listeners are called synchronously, after the new state is stored.
    void play();
    void stop();
    void toggleRecord();
    void setTempo (double bpm);
    void setPositionInSeconds (double seconds);
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Audio thread, once per rendered block: moves the position on while running. */
    void advanceSamples (int numSamples, double sampleRate) noexcept;

    // Any thread.
    State getState() const noexcept { return (State) state.load(); }
    double getPositionInSeconds() const noexcept { return positionSeconds.load(); }
    double getPositionInBeats() const noexcept;
    double getTempo() const noexcept { return tempoBpm.load(); }

private:
    void writePosition (double seconds) noexcept;
    void enterState (State newState);
    template <typename Callback>
    void notify (Callback&& callback);

    std::atomic<int> state { Stopped };
    std::atomic<double> tempoBpm { 120.0 }; // atomic, since getPositionInBeats may be called anywhere
    std::atomic<double> positionSeconds { 0.0 };
    juce::ListenerList<Listener> listeners;

    // Odd while the audio thread is between reading and writing the position, bumped at the
    // start and end of every advance: a message-thread write that saw it change retries.
    std::atomic<juce::uint32> advanceCount { 0 };

    static_assert (std::atomic<double>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (TransportController)
};
