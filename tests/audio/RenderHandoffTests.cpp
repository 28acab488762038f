// The lock-free hand-overs from the message thread to the render: whole values, newest first,
// nothing freed while the render may use it; posted parameters keep only their newest value.

#include "audio/PendingValues.h"
#include "audio/RenderHandoff.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{
/** A value whose parts must always agree, counting how many exist. */
struct Mirror
{
    explicit Mirror (int n) : serial (n)
    {
        parts.fill (n);
        ++alive;
    }
    ~Mirror() { --alive; }

    bool whole() const
    {
        for (auto p : parts)
            if (p != serial)
                return false;
        return true;
    }

    int serial;
    std::array<int, 64> parts {};
    static inline std::atomic<int> alive { 0 };
};
} // namespace

TEST (RenderHandoff, TheRenderSeesWholeValuesNewestFirstAndNothingItUsesIsFreed)
{
    {
        RenderHandoff<Mirror> handoff (std::make_unique<Mirror> (0));
        std::atomic<bool> done { false };
        std::atomic<int> torn { 0 }, backwards { 0 }, seen { 0 };

        std::thread render ([&] {
            while (! done.load())
            {
                handoff.switchToNewer ([&] (const Mirror& from, const Mirror& to) {
                    if (to.serial <= from.serial)
                        ++backwards;
                });

                // The value in use stays whole for as long as it is in use.
                if (! handoff.live().whole())
                    ++torn;
                seen = handoff.live().serial;
            }
        });

        constexpr int published = 20000;
        for (int i = 1; i <= published; ++i)
        {
            handoff.publish (std::make_unique<Mirror> (i));
            EXPECT_EQ (handoff.latest().serial, i);
            if (i % 64 == 0)
                std::this_thread::yield();
        }

        // The render takes the newest value in the end, with no further publish to help it,
        // whatever was dropped on the way.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (seen.load() != published && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
        done = true;
        render.join();

        EXPECT_EQ (handoff.live().serial, published);
        EXPECT_EQ (torn.load(), 0);
        EXPECT_EQ (backwards.load(), 0);

        // Kept: the live one and what came back since the last publish; the others are gone.
        handoff.collect();
        EXPECT_EQ (Mirror::alive.load(), 1);

        // With the render kept out, a value takes over at once; what it replaces goes with the
        // returned object.
        handoff.publish (std::make_unique<Mirror> (published + 1));
        {
            auto replaced = handoff.replace (RenderHandoff<Mirror>::Prepared (std::make_unique<Mirror> (published + 2)));
            EXPECT_EQ (Mirror::alive.load(), 3);
        }
        EXPECT_EQ (Mirror::alive.load(), 1);
        EXPECT_EQ (handoff.live().serial, published + 2);
        EXPECT_EQ (handoff.latest().serial, published + 2);
        EXPECT_FALSE (handoff.switchToNewer ([] (const Mirror&, const Mirror&) {}));
    }
    EXPECT_EQ (Mirror::alive.load(), 0);
}

TEST (PendingValues, OnlyTheNewestValueOfEachParameterIsTaken)
{
    PendingValues<4> pending;
    EXPECT_FALSE (pending.any());

    pending.post (1, 0.25);
    pending.post (3, 2.0);
    pending.post (1, 0.5);
    EXPECT_TRUE (pending.any());

    std::vector<std::pair<size_t, double>> taken;
    pending.take ([&] (size_t i, double v) { taken.emplace_back (i, v); });
    EXPECT_EQ (taken, (std::vector<std::pair<size_t, double>> { { 1, 0.5 }, { 3, 2.0 } }));

    taken.clear();
    pending.take ([&] (size_t i, double v) { taken.emplace_back (i, v); });
    EXPECT_TRUE (taken.empty());
    EXPECT_FALSE (pending.any());
}
