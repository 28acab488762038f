#pragma once

#include "audio/PluginCallMarker.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

/** Keeps the render out for the swap of a few pointers: holds the lock the render only
    try-locks, when there is one (null: nothing to keep out).

    The lock is polled for rather than waited on in line: a waiting thread is woken the moment
    the render leaves, and would then hold the lock just as a two-period device asks at once for
    its next block, while a poll almost never lands in that gap. A device leaves time between its
    blocks, so a poll soon finds the lock free; a render that leaves none (one that cannot keep
    up) is polled for more often after a while.

    The render holds the lock while it calls hosted plug-ins, and a plug-in may never return: with
    the render's `marker`, the wait ends once the render has been inside one plug-in call for
    PluginCallMarker::stuckAfterMs, and the render is given up (see PluginCallMarker). The lock is
    then not held (isHeld), and whatever was to be swapped is left as it is: the caller changes
    nothing the render may still reach and frees nothing of it. Without a marker, nothing tells a
    stuck render, and a render that leaves no gap is waited for in line after a while. */
class RenderExclusion
{
public:
    RenderExclusion (const juce::CriticalSection* l, PluginCallMarker* marker) : lock (l)
    {
        if (lock == nullptr)
            return;

        if (marker != nullptr && marker->isGivenUp())
        {
            lock = nullptr;
            held = false;
            return;
        }

        using Clock = std::chrono::steady_clock;
        const auto pollFaster = Clock::now() + std::chrono::milliseconds (20);

        while (! lock->tryEnter())
        {
            const bool late = Clock::now() > pollFaster;
            if (late && marker == nullptr)
            {
                lock->enter();
                return;
            }

            if (marker != nullptr && marker->giveUpIfStuck())
            {
                lock = nullptr;
                held = false;
                return;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (late ? 20 : 100));
        }
    }

    explicit RenderExclusion (const juce::CriticalSection* l) : RenderExclusion (l, nullptr) {}
    explicit RenderExclusion (const juce::CriticalSection& l, PluginCallMarker* marker = nullptr) : RenderExclusion (&l, marker) {}

    ~RenderExclusion()
    {
        if (lock != nullptr)
            lock->exit();
    }

    /** False when the render was given up instead: nothing it may reach is to be changed. */
    bool isHeld() const noexcept { return held; }

private:
    const juce::CriticalSection* lock;
    bool held = true;
    JUCE_DECLARE_NON_COPYABLE (RenderExclusion)
};
