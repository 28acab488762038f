#pragma once

#include <cstdint>

/** Counts, on the constructing thread while the counter is alive, the locks taken that may make
    it wait on another thread: pthread_mutex_lock, under std::mutex, juce::CriticalSection and the
    wake-up of a juce::WaitableEvent or a thread's notify. A try-lock never waits and is not
    counted. Used to show that an audio-thread path takes no lock. */
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    int64_t count() const;

    /** False where the calls cannot be counted: a sanitizer's runtime intercepts them itself. */
    static bool isAvailable();

private:
    int64_t start;

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;
};
