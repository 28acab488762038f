/*
 * Publishes 200000 or more values from the test's thread while a second thread keeps copying them
 * out, and looks for copies that mix two writes. The reader only counts what is wrong, in atomics;
 * the checks come after it has been joined.
 */
#include <gtest/gtest.h>

#include "audio/SeqLockSnapshot.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>

namespace
{
/** Every field holds the same number, so a copy mixed from two writes shows at once. */
struct Payload
{
    // 320 bytes, too many to copy in one step, so a write can fall into the middle of a read.
    std::int64_t values[40] {};
    bool isConsistent() const
    {
        for (auto v : values)
            if (v != values[0])
                return false;
        return true;
    }
};

/** A count, then as many values in use, each the stamp of the write. */
struct Counted
{
    int count = 0;
    std::int64_t stamp = 0;
    std::int64_t values[40] {};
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
            // The numbers published only rise, so a smaller one than last time is a stale value.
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

    // Must come before join, as the reader loops until it sees it.
    done.store (true);
    reader.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (snapshot.read().values[39], 200000);
}

TEST (SeqLockSnapshot, AReaderOfTheUsedPartGetsItWholeAndNothingBeyondIt)
{
    SeqLockSnapshot<Counted> snapshot;
    constexpr auto header = offsetof (Counted, values);
    // The clamp keeps the size within the array whatever count holds. A count of 3 gives the
    // header and 24 bytes.
    const auto usedBytes = [] (const Counted& c) { return header + (size_t) std::clamp (c.count, 0, 40) * sizeof (std::int64_t); };

    std::atomic<bool> done { false };
    std::atomic<int> wrong { 0 }, reads { 0 };

    std::thread reader ([&] {
        while (! done.load())
        {
            Counted c;
            // Stamps start at 1, so -7 is never published, and a slot overwritten beyond count
            // shows.
            std::fill (std::begin (c.values), std::end (c.values), -7);
            snapshot.readUsed (c, header, usedBytes);
            ++reads;
            for (int i = 0; i < 40; ++i)
                if (c.values[i] != (i < c.count ? c.stamp : -7))
                    ++wrong;
        }
    });

    // Goes on past 200000 until the reader has had 1000 reads, in case it starts late.
    for (std::int64_t n = 1; n <= 200000 || reads.load() < 1000; ++n)
    {
        Counted c;
        // Runs through 0 to 40, so that empty and full values both occur: 41 gives 0, 81 gives 40.
        c.count = (int) (n % 41);
        c.stamp = n;
        std::fill (c.values, c.values + c.count, n);
        snapshot.publish (c);
    }

    done.store (true);
    reader.join();
    EXPECT_EQ (wrong.load(), 0);
}
