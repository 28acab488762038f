#pragma once

#include <atomic>

/** An object's position in room units 0..1, written by the message thread and read by the audio
    thread. Each coordinate is its own lock-free atomic: readers never see a torn value, but may
    see a refresh partly applied. */
struct AtomicPosition
{
    std::atomic<float> x { 0.0f };
    std::atomic<float> y { 0.5f };
    std::atomic<float> z { 0.5f };

    static_assert (std::atomic<float>::is_always_lock_free);
};
