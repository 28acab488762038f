#pragma once

#include "audio/RenderMarker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

/** One hosted plug-in as the render calls it: which plug-in it is, for whoever must tell which
    one the render is in (the names are plain characters, readable from any thread without a
    lock, also from a signal handler), and whether some thread runs it now.

    The names are written once, before any render can reach the plug-in. `inUse` is a try-lock
    that no side ever waits on: the render takes it around each process call, and a thread that
    gives the plug-in a block of its own when no render reaches it (see
    FXChainProcessor::settlePlugin) takes it likewise; whoever finds it taken passes the plug-in
    by. */
struct PluginCallSite
{
    RenderMarker::Label names; // plain characters, also for a handler of a fatal signal

    std::atomic<bool> inUse { false };
    std::atomic<juce::uint32> lastRenderCallMs { 0 }; // when the render last called it; 0: never
};

/** Which hosted plug-in the render is inside, lock-free: the render marks each process call of a
    plug-in (enter before, leave after), and any thread reads the mark.

    A plug-in may never return. Once a call has lasted `stuckAfterMs`, a thread that would wait
    for the render gives it up (giveUpIfStuck): from then on nothing waits for that render, and
    should the plug-in return after all, the render goes no further than `leave`, where it stays
    for good. What it would have touched next may be gone by then; what it still touches on its
    way out (the plug-in, its slot's record, the buffer it was given, this marker) is never freed
    while it is inside.

    Audio thread: enter and leave. Any thread: the rest. */
class PluginCallMarker
{
public:
    /** A process call that has lasted this long is taken for one that will not return: longer
        than any block a plug-in takes, short enough that the window does not look dead. */
    static constexpr juce::uint32 stuckAfterMs = 1000;

    PluginCallMarker() = default;

    /** Audio thread: the render calls the plug-in of `site` now. */
    void enter (PluginCallSite& site) noexcept
    {
        const auto now = juce::Time::getMillisecondCounter();
        site.lastRenderCallMs.store (now == 0 ? 1 : now, std::memory_order_relaxed);
        since.store (now, std::memory_order_relaxed);
        mark.store (reinterpret_cast<std::uintptr_t> (&site), std::memory_order_release);
    }

    /** Audio thread: the call has returned. A render given up meanwhile stays here for good. */
    void leave() noexcept
    {
        if ((mark.exchange (0, std::memory_order_acq_rel) & givenUpBit) == 0)
            return;

        for (;;)
            std::this_thread::sleep_for (std::chrono::seconds (1));
    }

    /** The plug-in the render is inside now, or null. The site stays valid while the render is
        inside it. */
    const PluginCallSite* getCurrent() const noexcept { return siteOf (mark.load (std::memory_order_acquire)); }

    /** The plug-in of a call that has lasted at least `ms`, or (after giveUpIfStuck) the one
        the render was given up in; null otherwise. */
    const PluginCallSite* findCallLongerThan (juce::uint32 ms) const noexcept
    {
        const auto m = mark.load (std::memory_order_acquire);
        if ((m & givenUpBit) != 0 || givenUp.load())
            return givenUpIn.load();
        if (m == 0)
            return nullptr;
        return juce::Time::getMillisecondCounter() - since.load (std::memory_order_relaxed) >= ms ? siteOf (m) : nullptr;
    }

    /** When the render has been inside one plug-in call for `stuckAfterMs`, gives it up (see
        the class) and returns true; true too once it was given up. False while it answers. */
    bool giveUpIfStuck() noexcept
    {
        if (givenUp.load())
            return true;

        auto m = mark.load (std::memory_order_acquire);
        if (m == 0 || juce::Time::getMillisecondCounter() - since.load (std::memory_order_relaxed) < stuckAfterMs)
            return false;

        // Only the call seen here: one that has just returned is not given up.
        if (! mark.compare_exchange_strong (m, m | givenUpBit, std::memory_order_acq_rel))
            return false;

        givenUpIn.store (siteOf (m));
        givenUp.store (true);
        return true;
    }

    /** Whether the render was given up: it renders nothing more, and nothing waits for it. */
    bool isGivenUp() const noexcept { return givenUp.load(); }

private:
    static constexpr std::uintptr_t givenUpBit = 1; // sites are aligned: the low bit is free

    static const PluginCallSite* siteOf (std::uintptr_t m) noexcept
    {
        return reinterpret_cast<const PluginCallSite*> (m & ~givenUpBit);
    }

    std::atomic<std::uintptr_t> mark { 0 }; // the site of the call under way, with givenUpBit
    std::atomic<juce::uint32> since { 0 };
    std::atomic<bool> givenUp { false };
    std::atomic<const PluginCallSite*> givenUpIn { nullptr };

    JUCE_DECLARE_NON_COPYABLE (PluginCallMarker)
};
