#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

/** Keeps the render out for the swap of a few pointers: holds the lock the render only
    try-locks, when there is one (null: nothing to keep out).

    The lock is polled for rather than waited on in line: a waiting thread is woken the moment
    the render leaves, and would then hold the lock just as a two-period device asks at once for
    its next block, while a poll almost never lands in that gap. A device leaves time between its
    blocks, so a poll soon finds the lock free; a render that leaves none (one that cannot keep
    up) is waited for in line after a while. */
class RenderExclusion
{
public:
    explicit RenderExclusion (const juce::CriticalSection* l) : lock (l)
    {
        if (lock == nullptr)
            return;

        using Clock = std::chrono::steady_clock;
        const auto giveUp = Clock::now() + std::chrono::milliseconds (20);

        while (! lock->tryEnter())
        {
            if (Clock::now() > giveUp)
            {
                lock->enter();
                return;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
    }

    explicit RenderExclusion (const juce::CriticalSection& l) : RenderExclusion (&l) {}

    ~RenderExclusion()
    {
        if (lock != nullptr)
            lock->exit();
    }

private:
    const juce::CriticalSection* lock;
    JUCE_DECLARE_NON_COPYABLE (RenderExclusion)
};
