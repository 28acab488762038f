#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's Linux event-loop step, defined in juce_events but left out of its headers: dispatches
// pending messages (timers, callAsync, change messages) and returns false when there were none.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Runs the message loop on the test's thread, which is JUCE's message thread, until the
    condition holds or the time is up; true when the condition held. Needed because
    MessageManager::runDispatchLoopUntil exists only with modal loops, which are off.

    The time is looked at only once the loop has found nothing waiting: what was posted before
    the call (and what that posts in turn) is delivered however late a loaded machine lets the
    wait begin. A loop that never runs dry ends the wait at twice the time. */
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto end = start + timeoutMs, lastEnd = start + 2.0 * timeoutMs;

    while (! condition())
    {
        const bool delivered = juce::dispatchNextMessageOnSystemQueue (true);
        const auto now = juce::Time::getMillisecondCounterHiRes();

        if (now >= (delivered ? lastEnd : end))
            return condition();

        if (! delivered)
            juce::Thread::sleep (1);
    }

    return true;
}

/** Runs the message loop for a while, delivering whatever arrives: at least everything that was
    posted before the call. */
inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}
