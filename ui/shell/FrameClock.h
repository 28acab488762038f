#pragma once

#include "ui/shell/WindowRefresh.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The one 60 Hz clock of the window's live displays (canvas, inspector, effects tab, transport
    bar). Each display keeps its timer callback, but the clock runs them all in the same wake-up:
    a window whose displays each woke on their own timer woke about twice as often, and on a still
    window the wake-ups are nearly all it costs.

    Once the main window's component paces it (`paceBy`), the frames come from that window's
    refresh (the application's `WindowRefresh`, or else the window's own): the window wakes at
    every refresh anyway to flush its repaints, so the displays run in that wake-up and their
    repaints are flushed in it. While that component is on no screen, a timer of the clock's own
    makes the frames.

    Message thread only. Displays hold a `juce::SharedResourcePointer<FrameClock>`, so the clock
    lives while any display does and runs only while one follows it. */
class FrameClock : private juce::Timer,
                   private juce::ComponentListener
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

    /** Takes the frames from the refresh of the window `window` is shown in, at most 60 a second,
        until it is deleted or `stopPacing` is called; while it is on no screen, the timer paces.
        JUCE tells when a window is put on the screen, or moved to another parent, but not when it
        is only taken off: a pacing window stays on screen until it goes. */
    void paceBy (juce::Component& window);
    void stopPacing();

    /** True while the frames come from the pacing window's refresh, not the clock's timer. */
    bool pacedByBlanks() const;

    /** One frame: what the clock's timer does 60 times a second. */
    void tick();

    /** One vertical blank of the pacing window's display at `nowMs` (a millisecond counter): a
        frame when one is due. Displays refresh at 60 Hz or faster, or report no rate at all:
        this keeps the frames at 60 a second on the blanks nearest to where they fall due. */
    void verticalBlank (double nowMs);

private:
    struct Follower
    {
        juce::Timer* display = nullptr;
        int everyNthFrame = 1;
    };

    void timerCallback() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void updateTimer();
    void sweep();

    std::vector<Follower> followers;
    juce::uint64 frame = 0;
    bool ticking = false;

    juce::Component* pacer = nullptr;
    std::unique_ptr<WindowRefresh::Attachment> blanks;
    double nextFrameMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (FrameClock)
};
