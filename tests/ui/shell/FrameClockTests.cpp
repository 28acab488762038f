#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/shell/FrameClock.h"

#include <optional>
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

/** A display that counts its frames. */
struct FrameCounter : juce::Timer
{
    void timerCallback() override { ++frames; }
    int frames = 0;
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

TEST (FrameClock, BlanksOfAnyDisplayRateGiveSixtyFramesASecond)
{
    juce::ScopedJuceInitialiser_GUI gui;

    struct Case
    {
        double blanksPerSecond, jitterMs;
        int framesInTenSeconds;
    };
    // A display at 60 Hz whose blanks come up to 1.5 ms early or late still gives every frame;
    // faster ones give 60 a second; a slower one gives a frame on every blank.
    const Case cases[] { { 60.0, 1.5, 600 }, { 59.94, 0.0, 599 }, { 75.0, 0.0, 600 }, { 100.0, 0.5, 600 }, { 120.0, 0.0, 600 }, { 144.0, 0.0, 600 }, { 240.0, 0.0, 600 }, { 30.0, 0.0, 300 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.blanksPerSecond);
        FrameClock clock;
        FrameCounter canvas;
        clock.follow (canvas, 1);

        juce::Random random (7);
        const double start = 1.0e6, period = 1000.0 / c.blanksPerSecond;
        for (int i = 0; i * period < 10000.0 - 1.0e-6; ++i)
            clock.verticalBlank (start + i * period + c.jitterMs * (2.0 * random.nextDouble() - 1.0));

        EXPECT_NEAR (canvas.frames, c.framesInTenSeconds, 1);
        clock.unfollow (canvas);
    }
}

TEST (FrameClock, TheWindowsRefreshPacesItOnScreenAndItsTimerOffScreen)
{
    juce::ScopedJuceInitialiser_GUI gui;

    FrameClock clock;
    FrameCounter canvas;
    clock.follow (canvas, 1);

    // About 60 frames a second, counted against a 60 Hz timer of the test's own, not the wall
    // clock: both wait for the same message loop, which a loaded machine runs less often.
    const auto framesPerEighteenTicks = [&] {
        FrameCounter ticks;
        ticks.startTimerHz (FrameClock::framesPerSecond);
        canvas.frames = 0;
        pumpMessagesUntil ([&] { return ticks.frames >= 18; }, 60000);
        return canvas.frames;
    };

    auto window = std::make_unique<juce::Component>();
    window->setSize (200, 100);
    clock.paceBy (*window);
    EXPECT_FALSE (clock.pacedByBlanks());
    EXPECT_GE (framesPerEighteenTicks(), 6); // from the clock's own timer

    window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    EXPECT_TRUE (clock.pacedByBlanks());
    EXPECT_GE (framesPerEighteenTicks(), 6); // from the window's refresh

    // Pacing ends, or the pacing window goes: the timer takes over again.
    clock.stopPacing();
    EXPECT_FALSE (clock.pacedByBlanks());
    EXPECT_GE (framesPerEighteenTicks(), 6);

    clock.paceBy (*window);
    EXPECT_TRUE (clock.pacedByBlanks());
    window.reset();
    EXPECT_FALSE (clock.pacedByBlanks());
    EXPECT_GE (framesPerEighteenTicks(), 6);
    clock.unfollow (canvas);
}
