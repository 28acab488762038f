#pragma once

#include <cstdint>

/** Counts the heap allocations made on the constructing thread while the counter is alive:
    every form of the global operator new, and the C allocation calls JUCE's HeapBlock (and so
    AudioBuffer) uses. Used to show that a render path allocates nothing. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int64_t count() const;

private:
    int64_t start;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
