#include "audio/TransportController.h"

#include <cmath>
#include <thread>

template <typename Callback>
void TransportController::notify (Callback&& callback)
{
    // juce::ListenerList::call runs from the last registered listener back to the first; ours
    // are called in the order they registered. The bound is re-read in case one unregisters.
    const auto& registered = listeners.getListeners();

    for (int i = 0; i < registered.size(); ++i)
        callback (*registered.getUnchecked (i));
}

void TransportController::enterState (State newState)
{
    state.store (newState);
    notify ([newState] (Listener& l) { l.transportStateChanged (newState); });
}

void TransportController::play()
{
    enterState (Playing);
}

void TransportController::stop()
{
    // Stored before the position: an advance that starts after this sees the stop and leaves
    // the position alone; one already running is waited out by writePosition.
    state.store (Stopped);
    writePosition (0.0);

    notify ([] (Listener& l) { l.transportStateChanged (Stopped); });
    notify ([] (Listener& l) { l.transportPositionChanged (0.0); });
}

void TransportController::toggleRecord()
{
    enterState (state.load() == Recording ? Playing : Recording);
}

void TransportController::setTempo (double bpm)
{
    // A tempo that is no number (a damaged document) would reach every plug-in's play head.
    const double clamped = std::isnan (bpm) ? 120.0 : juce::jlimit (20.0, 300.0, bpm);
    tempoBpm.store (clamped);
    notify ([clamped] (Listener& l) { l.transportTempoChanged (clamped); });
}

void TransportController::setPositionInSeconds (double seconds)
{
    writePosition (seconds > 0.0 ? seconds : 0.0);
}

double TransportController::getPositionInBeats() const noexcept
{
    return positionSeconds.load() * tempoBpm.load() / 60.0;
}

void TransportController::addListener (Listener* l)
{
    listeners.add (l);
}

void TransportController::removeListener (Listener* l)
{
    listeners.remove (l);
}

void TransportController::writePosition (double seconds) noexcept
{
    // A compare-and-exchange on the position alone cannot tell a 0.0 written by stop() from
    // the 0.0 an advance read before it, so the advance could add its block over the stop.
    // Instead the write is repeated until no advance ran while it was made. The audio thread
    // never waits; this loop waits at most for one advance, a few instructions.
    for (;;)
    {
        const auto before = advanceCount.load();

        if ((before & 1u) == 0)
        {
            positionSeconds.store (seconds);

            if (advanceCount.load() == before)
                return;
        }

        std::this_thread::yield();
    }
}

void TransportController::advanceSamples (int numSamples, double sampleRate) noexcept
{
    if (numSamples <= 0 || ! (sampleRate > 0.0))
        return;

    advanceCount.fetch_add (1);

    if (state.load() != Stopped)
        positionSeconds.store (positionSeconds.load() + (double) numSamples / sampleRate);

    advanceCount.fetch_add (1);
}
