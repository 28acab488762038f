#pragma once

#include <cstdint>

/** Counts calls of the global operator new (every form) made on the constructing thread while
    the counter is alive. Used to show that a render path allocates nothing. */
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
