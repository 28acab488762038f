#pragma once

#include <juce_events/juce_events.h>

#include <vector>

/** The one 60 Hz clock of the window's live displays (canvas, inspector, effects tab, transport
    bar). Each display keeps its timer callback, but the clock runs them all in the same wake-up:
    a window whose displays each woke on their own timer woke about twice as often, and on a still
    window the wake-ups are nearly all it costs.

    Message thread only. Displays hold a `juce::SharedResourcePointer<FrameClock>`, so the clock
    lives while any display does and runs only while one follows it. */
class FrameClock : private juce::Timer
{
public:
    static constexpr int framesPerSecond = 60;

    FrameClock() = default;
    ~FrameClock() override;

    /** Runs `display.timerCallback()` on every `everyNthFrame`-th frame, on the same frames for
        every display with that divisor; following again changes the divisor. */
    void follow (juce::Timer& display, int everyNthFrame);

    /** Stops the callbacks; safe from within any display's callback. */
    void unfollow (juce::Timer& display);

    bool isFollowedBy (const juce::Timer& display) const;

    /** One frame: what the clock's timer does 60 times a second. */
    void tick();

private:
    struct Follower
    {
        juce::Timer* display = nullptr;
        int everyNthFrame = 1;
    };

    void timerCallback() override;
    void sweep();

    std::vector<Follower> followers;
    juce::uint64 frame = 0;
    bool ticking = false;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
