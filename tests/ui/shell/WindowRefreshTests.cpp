// The display connection and the window system, as JUCE keeps them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/shell/FrameClock.h"
#include "ui/shell/WindowRefresh.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace
{
struct PaintCounter : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        ++paints;
        g.fillAll (juce::Colours::darkgrey);
    }
    int paints = 0;
};

struct FrameCounter : juce::Timer
{
    void timerCallback() override { ++frames; }
    int frames = 0;
};

std::vector<std::optional<double>> displayRates()
{
    std::vector<std::optional<double>> rates;
    for (const auto& d : juce::Desktop::getInstance().getDisplays().displays)
        rates.push_back (d.verticalFrequencyHz);
    return rates;
}
} // namespace

TEST (WindowRefresh, RefreshesEveryWindowAndPacesTheFrameClockWhileTheWindowsOwnTimersWait)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto reported = displayRates();

    {
        WindowRefresh refresh;
        ASSERT_EQ (WindowRefresh::getRunning(), &refresh);

        // The windows' own timers are slowed; the refresh runs at the fastest rate a display
        // reports, or at 60 Hz where none reports one (a virtual display).
        double fastest = 0.0;
        for (const auto& rate : reported)
            if (rate.has_value() && *rate >= 1.0)
                fastest = std::max (fastest, *rate);
        EXPECT_DOUBLE_EQ (refresh.getRateHz(), fastest > 0.0 ? fastest : 60.0);
        for (const auto& rate : displayRates())
            EXPECT_EQ (rate, std::optional<double> (WindowRefresh::backupRateHz));

        // Two windows, as the main window and a menu over it: every repaint asked of either is
        // flushed by the next refresh, which their own once-a-second timers could not do. That
        // refresh is called here, with no message between (the loop's own refreshes are counted
        // below). As with JUCE's own refresh, a window whose last picture the server has not yet
        // taken waits for a later one: that wait comes first.
        PaintCounter main, menu;
        for (auto* window : { &main, &menu })
        {
            window->setSize (120, 80);
            window->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            window->setVisible (true);
        }
        ASSERT_TRUE (pumpMessagesUntil ([&] { return main.paints > 0 && menu.paints > 0; }, 10000));
        auto* system = juce::XWindowSystem::getInstance();
        const auto serverTookTheLastPicture = [system] (juce::Component& window) {
            const auto handle = (::Window) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
            system->processPendingPaintsForWindow (handle);
            return system->getNumPaintsPendingForWindow (handle) == 0;
        };
        for (int round = 0; round < 5; ++round)
            for (auto* window : { &main, &menu })
            {
                ASSERT_TRUE (pumpMessagesUntil ([&] { return serverTookTheLastPicture (*window); }, 10000));
                const int before = window->paints;
                window->repaint();
                refresh.refresh();
                EXPECT_GT (window->paints, before) << "round " << round;
            }

        // The live displays' clock, paced by the main window, takes its frames from the refresh;
        // an attachment may go from within its own callback.
        FrameClock clock;
        FrameCounter canvas;
        clock.follow (canvas, 1);
        clock.paceBy (main);
        EXPECT_TRUE (clock.pacedByBlanks());
        int onceCalls = 0;
        std::unique_ptr<WindowRefresh::Attachment> once;
        once = std::make_unique<WindowRefresh::Attachment> (main, [&] {
            ++onceCalls;
            once.reset();
        });
        EXPECT_TRUE (once->followsWindowRefresh());

        // About 60 frames a second, counted against a 60 Hz timer of the test's own, not the
        // wall clock: both wait for the same message loop, which a loaded machine runs less often.
        FrameCounter ticks;
        ticks.startTimerHz (FrameClock::framesPerSecond);
        pumpMessagesUntil ([&] { return ticks.frames >= 30; }, 60000);
        EXPECT_GE (canvas.frames, 15);
        EXPECT_EQ (onceCalls, 1);
        EXPECT_EQ (once, nullptr);

        clock.unfollow (canvas);
        clock.stopPacing();
        for (auto* window : { &main, &menu })
            window->removeFromDesktop();
    }

    // Once it stops, windows made later take the rates the displays reported.
    EXPECT_EQ (WindowRefresh::getRunning(), nullptr);
    EXPECT_EQ (displayRates(), reported);
}
