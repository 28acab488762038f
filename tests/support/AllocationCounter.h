#pragma once

#include <cstdint>

/** Counts the heap operations made on the constructing thread while the counter is alive:
    every form of the global operator new and delete, and the C allocation calls JUCE's HeapBlock
    (and so AudioBuffer) uses, frees included. Used to show that a render path neither allocates
    nor frees. */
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
