#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** Newest values of up to 32 parameters, set by the message thread while the audio thread may
    run and taken by the audio thread at the start of its next block: the render stays the one
    writer of what it also modulates. Each parameter keeps only its newest value, so a storm of
    edits costs no memory and is never refused; a value is one atomic, so it is never torn.

    One thread posts, one takes (the render, or a thread that keeps the render out). */
template <size_t N, typename Value = double>
class PendingValues
{
    static_assert (N <= 32);

public:
    /** Message thread: the newest value of parameter i. */
    void post (size_t i, Value value) noexcept
    {
        values[i].store (value, std::memory_order_release);
        changed.fetch_or (1u << i, std::memory_order_release);
    }

    bool any() const noexcept { return changed.load (std::memory_order_relaxed) != 0; }

    /** Taker: calls fn (index, value) for every parameter posted since the last take. */
    template <typename Fn>
    void take (Fn&& fn)
    {
        auto bits = changed.exchange (0, std::memory_order_acquire);

        for (size_t i = 0; bits != 0; ++i, bits >>= 1)
            if ((bits & 1u) != 0)
                fn (i, values[i].load (std::memory_order_acquire));
    }

private:
    std::array<std::atomic<Value>, N> values {};
    std::atomic<uint32_t> changed { 0 };
};
