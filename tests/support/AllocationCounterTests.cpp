#include <gtest/gtest.h>

#include "support/AllocationCounter.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
struct alignas (64) CacheLine
{
    char bytes[64];
};

// An allocation nothing looks at may be left out by the optimiser; one whose address is stored
// here is made.
void* volatile seen = nullptr;
} // namespace

TEST (AllocationCounter, CountsEveryAllocationAndFreeOnItsThread)
{
    ScopedAllocationCounter counter;
    EXPECT_EQ (counter.count(), 0);

    {
        auto block = std::make_unique<int[]> (16);
        seen = block.get();
    }
    EXPECT_EQ (counter.count(), 2);

    auto aligned = std::make_unique<CacheLine>(); // the over-aligned operator new and delete
    seen = aligned.get();
    aligned.reset();
    EXPECT_EQ (counter.count(), 4);
}

TEST (AllocationCounter, IgnoresOtherThreadsAndTimeOutsideTheScope)
{
    std::atomic<bool> go { false };
    std::thread other ([&go] {
        while (! go.load())
            std::this_thread::yield();

        std::vector<int> elsewhere (1000, 1);
    });

    int64_t seen = 0;
    {
        ScopedAllocationCounter counter;
        go.store (true);
        other.join();
        seen = counter.count();
    }

    std::vector<double> afterwards (100);
    ScopedAllocationCounter later;

    EXPECT_EQ (seen, 0);
    EXPECT_EQ (later.count(), 0);
}
