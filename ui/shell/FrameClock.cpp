#include "ui/shell/FrameClock.h"

#include <algorithm>

FrameClock::~FrameClock()
{
    stopPacing();
    stopTimer();
}

void FrameClock::follow (juce::Timer& display, int everyNthFrame)
{
    everyNthFrame = juce::jmax (1, everyNthFrame);
    const auto found = std::find_if (followers.begin(), followers.end(), [&] (const Follower& f) { return f.display == &display; });
    if (found != followers.end())
        found->everyNthFrame = everyNthFrame;
    else
        followers.push_back ({ &display, everyNthFrame });

    updateTimer();
}

void FrameClock::unfollow (juce::Timer& display)
{
    for (auto& f : followers)
        if (f.display == &display)
            f.display = nullptr;

    // During a tick the emptied entries are swept once every callback has returned.
    if (! ticking)
        sweep();
}

bool FrameClock::isFollowedBy (const juce::Timer& display) const
{
    return std::any_of (followers.begin(), followers.end(), [&] (const Follower& f) { return f.display == &display; });
}

void FrameClock::paceBy (juce::Component& window)
{
    stopPacing();
    pacer = &window;
    pacer->addComponentListener (this);
    blanks = std::make_unique<WindowRefresh::Attachment> (*pacer, [this] { verticalBlank (juce::Time::getMillisecondCounterHiRes()); });
    updateTimer();
}

void FrameClock::stopPacing()
{
    blanks.reset();
    if (pacer != nullptr)
        pacer->removeComponentListener (this);
    pacer = nullptr;
    updateTimer();
}

void FrameClock::componentParentHierarchyChanged (juce::Component&)
{
    // Put on a screen or taken off one: the blanks start or stop.
    updateTimer();
}

void FrameClock::componentBeingDeleted (juce::Component&)
{
    stopPacing();
}

bool FrameClock::pacedByBlanks() const
{
    return pacer != nullptr && pacer->getPeer() != nullptr;
}

void FrameClock::updateTimer()
{
    const bool needed = ! followers.empty() && ! pacedByBlanks();
    if (needed && ! isTimerRunning())
        startTimerHz (framesPerSecond);
    else if (! needed && isTimerRunning())
        stopTimer();
}

void FrameClock::timerCallback()
{
    tick();
}

void FrameClock::verticalBlank (double nowMs)
{
    constexpr double periodMs = 1000.0 / framesPerSecond;
    // A blank a third of a frame early still makes the frame: a 60 Hz display's blanks are paced
    // by a timer that jitters, and a faster display's nearest blank may come a little early.
    constexpr double earlyMs = periodMs / 3.0;

    if (followers.empty() || nowMs < nextFrameMs - earlyMs)
        return;

    // Behind by more than a frame (a slower display, a stall): the frames start afresh from now
    // rather than catching up on every blank.
    nextFrameMs = nowMs - nextFrameMs > periodMs ? nowMs + periodMs : nextFrameMs + periodMs;
    tick();
}

void FrameClock::tick()
{
    ++frame;
    ticking = true;

    // By index, up to the count at the start: a callback may add followers (they start on the
    // next frame) or remove any, itself included.
    for (size_t i = 0, n = followers.size(); i < n; ++i)
        if (auto* display = followers[i].display; display != nullptr && frame % (juce::uint64) followers[i].everyNthFrame == 0)
            display->timerCallback();

    ticking = false;
    sweep();
}

void FrameClock::sweep()
{
    followers.erase (std::remove_if (followers.begin(), followers.end(), [] (const Follower& f) { return f.display == nullptr; }),
                     followers.end());
    updateTimer();
}
