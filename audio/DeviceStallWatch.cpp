/*
 * Each look at an open device either restarts the wait, by moving stillSince to now, or measures
 * the stillness from it.
 */
#include "audio/DeviceStallWatch.h"

#include <juce_events/juce_events.h>

bool DeviceStallWatch::look (bool deviceOpen, juce::uint32 callbacks, juce::uint32 nowMs) noexcept
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (! deviceOpen)
    {
        watching = false;
        return false;
    }

    // Unsigned differences: the counter and the clock may wrap.
    const bool moved = ! watching || callbacks != lastCount;
    const bool held = watching && nowMs - lastLook >= stallMs;
    watching = true;
    lastLook = nowMs;

    if (moved)
    {
        lastCount = callbacks;
        stillSince = nowMs;
        reported = false;
        return false;
    }

    if (held)
    {
        // reported stays set, so a stall already told is not told again after the gap.
        stillSince = nowMs;
        return false;
    }

    // With the count last moved at 0 and looks every 300 ms, 900 is too early and 1200 reports.
    if (reported || nowMs - stillSince < stallMs)
        return false;

    reported = true;
    return true;
}
