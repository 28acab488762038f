#pragma once

#include <cstdint>

/** Counts calls of the global operator new made on the current thread while it is alive, so a
    test can show that a render path allocates nothing:

        ScopedAllocationCounter counter;
        processor.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0);

    Counters nest; other threads' allocations are not counted. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int64_t count() const;

private:
    int64_t start;
};
