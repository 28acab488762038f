#pragma once

#include <atomic>
#include <memory>

/** Hands whole values (one object's document values, say) from the message thread to the audio
    thread without a lock. The message thread builds a new value and publishes it; the audio
    thread, at the start of a block, switches to the newest one and hands back the one it used;
    the message thread deletes what comes back. The audio thread never allocates or frees, and
    never sees half of a value.

    Between two publishes the render switches at most once, and every publish first collects
    what the render handed back, so the render always finds its hand-back place free. */
template <typename T>
class RenderHandoff
{
public:
    explicit RenderHandoff (std::unique_ptr<T> initial) : current (initial.release()), newest (current) {}

    ~RenderHandoff()
    {
        delete current;
        delete pending.load();
        delete retired.load();
    }

    /** Message thread: the value published last, which the render uses from its next block on. */
    const T& latest() const noexcept { return *newest; }

    /** Message thread, while the render may run. A value published before and not yet taken is
        dropped here: the render never saw it. */
    void publish (std::unique_ptr<T> next)
    {
        collect();
        newest = next.get();
        delete pending.exchange (next.release(), std::memory_order_acq_rel);
    }

    /** Message thread: deletes the value the render handed back, if any. */
    void collect() { delete retired.exchange (nullptr, std::memory_order_acquire); }

    /** Audio thread (or a thread that keeps the render out): the value to work with. */
    T& live() noexcept { return *current; }
    const T& live() const noexcept { return *current; }

    /** Audio thread: a newer value to switch to, or null. The caller carries its own state over
        from live() and then calls adopt with it. */
    T* takeNewer() noexcept
    {
        if (retired.load (std::memory_order_acquire) != nullptr)
            return nullptr;
        return pending.exchange (nullptr, std::memory_order_acq_rel);
    }

    /** Audio thread: next (from takeNewer) becomes the live value; the old one goes back. */
    void adopt (T* next) noexcept
    {
        retired.store (current, std::memory_order_release);
        current = next;
    }

    /** Message thread, with the render kept out (under its lock, or while none can run): next
        becomes the live value at once. Whatever it replaces comes back, to be freed once the
        render may run again. */
    struct Replaced
    {
        std::unique_ptr<T> previous, unused, handedBack;
    };

    [[nodiscard]] Replaced replace (std::unique_ptr<T> next) noexcept
    {
        Replaced r;
        r.unused.reset (pending.exchange (nullptr, std::memory_order_acq_rel));
        r.handedBack.reset (retired.exchange (nullptr, std::memory_order_acquire));
        r.previous.reset (current);
        current = newest = next.release();
        return r;
    }

private:
    T* current;
    T* newest; // message thread
    std::atomic<T*> pending { nullptr };
    std::atomic<T*> retired { nullptr };

    RenderHandoff (const RenderHandoff&) = delete;
    RenderHandoff& operator= (const RenderHandoff&) = delete;
};
