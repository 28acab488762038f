#pragma once

#include <cstdint>

/** Counts the heap allocations and frees (every global operator new and delete of a non-null
    pointer) that the current thread makes while this object lives. Used to prove that a render
    path touches no heap: construct it around the call and expect count() == 0. Other threads'
    heap work is never counted. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations plus frees on this thread since construction. */
    int64_t count() const;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

private:
    int64_t startCount;
};
