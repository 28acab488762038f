#include "ui/shell/FrameClock.h"

#include <algorithm>

FrameClock::~FrameClock()
{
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

    if (! isTimerRunning())
        startTimerHz (framesPerSecond);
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

void FrameClock::timerCallback()
{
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
    if (followers.empty())
        stopTimer();
}
