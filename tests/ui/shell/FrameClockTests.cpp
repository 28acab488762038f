#include <gtest/gtest.h>

#include "ui/shell/FrameClock.h"

#include <functional>
#include <vector>

namespace
{
/** A display whose refresh writes its name into a shared log. */
struct Display : juce::Timer
{
    Display (char n, std::vector<char>& l) : name (n), log (l) {}
    void timerCallback() override
    {
        log.push_back (name);
        if (onTick)
            onTick();
    }

    char name;
    std::vector<char>& log;
    std::function<void()> onTick;
};
} // namespace

TEST (FrameClock, DisplaysShareFramesAndMayLeaveFromTheirOwnCallback)
{
    juce::ScopedJuceInitialiser_GUI gui;
    FrameClock clock;
    std::vector<char> log;
    Display canvas ('c', log), bar ('b', log), inspector ('i', log), late ('l', log);

    clock.follow (canvas, 1);
    clock.follow (bar, 2);
    clock.follow (inspector, 2);

    // Every second frame the 30 Hz displays run in the same wake-up as the 60 Hz one.
    for (int i = 0; i < 4; ++i)
        clock.tick();
    EXPECT_EQ (log, (std::vector<char> { 'c', 'c', 'b', 'i', 'c', 'c', 'b', 'i' }));

    // A callback that leaves, removes a display later in the same frame and adds one: the removed
    // one is not called, the added one starts on the next frame.
    log.clear();
    bar.onTick = [&] {
        clock.unfollow (bar);
        clock.unfollow (inspector);
        clock.follow (late, 1);
    };
    for (int i = 0; i < 3; ++i)
        clock.tick();
    EXPECT_EQ (log, (std::vector<char> { 'c', 'c', 'b', 'c', 'l' }));
    EXPECT_FALSE (clock.isFollowedBy (bar));
    EXPECT_FALSE (clock.isFollowedBy (inspector));
    EXPECT_TRUE (clock.isFollowedBy (late));

    clock.unfollow (canvas);
    clock.unfollow (late);
    log.clear();
    clock.tick();
    EXPECT_TRUE (log.empty());
}
