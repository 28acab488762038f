#include <gtest/gtest.h>

#include "audio/SeqLockSnapshot.h"

#include <atomic>
#include <thread>

namespace
{
/** Every field holds the same number, so a copy mixed from two writes shows at once. */
struct Payload
{
    std::int64_t values[40] {};
    bool isConsistent() const
    {
        for (auto v : values)
            if (v != values[0])
                return false;
        return true;
    }
};
} // namespace

TEST (SeqLockSnapshot, ReadersNeverSeeAHalfWrittenValue)
{
    SeqLockSnapshot<Payload> snapshot;
    EXPECT_EQ (snapshot.read().values[0], 0);

    std::atomic<bool> done { false };
    std::atomic<int> torn { 0 };
    std::atomic<std::int64_t> lastSeen { 0 };

    std::thread reader ([&] {
        std::int64_t previous = 0;
        while (! done.load())
        {
            const auto p = snapshot.read();
            if (! p.isConsistent() || p.values[0] < previous)
                ++torn;
            previous = p.values[0];
        }
        lastSeen = previous;
    });

    for (std::int64_t n = 1; n <= 200000; ++n)
    {
        Payload p;
        std::fill (std::begin (p.values), std::end (p.values), n);
        snapshot.publish (p);
    }

    done.store (true);
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (snapshot.read().values[39], 200000);
}
