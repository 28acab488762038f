/*
 * Replays scripted looks at a device into a DeviceStallWatch and compares the times at which it
 * reports a stall with those expected. A script is made of runs of evenly spaced looks joined end
 * to end, and a fresh watch takes each script, so nothing carries over between cases. Times come
 * from the script, so no clock, thread or device is needed.
 */
#include <gtest/gtest.h>

#include "audio/DeviceStallWatch.h"

#include <vector>

namespace
{
struct Look
{
    juce::uint32 at;
    bool open;
    juce::uint32 callbacks;
};

/** Looks every `step` ms from `from` to `to` (inclusive of `from`), the count moving by
    `perLook` at each look from `startCount`. */
std::vector<Look> looks (juce::uint32 from, juce::uint32 to, juce::uint32 step, juce::uint32 startCount, juce::uint32 perLook,
                         bool open = true)
{
    std::vector<Look> result;
    juce::uint32 count = startCount;
    // Comparing distances from `from`, not t with `to`, keeps the loop right across the 32-bit
    // wrap: from 0xffffff00 to 1000 ms later `to` is 744, yet to - from is still 1000.
    for (juce::uint32 t = from; t - from <= to - from; t += step, count += perLook)
        result.push_back ({ t, open, count });
    return result;
}

std::vector<Look> operator+ (std::vector<Look> a, const std::vector<Look>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

std::vector<juce::uint32> reports (const std::vector<Look>& script)
{
    DeviceStallWatch watch;
    std::vector<juce::uint32> at;
    for (const auto& look : script)
        if (watch.look (look.open, look.callbacks, look.at))
            at.push_back (look.at);
    return at;
}
} // namespace

// The reported time counts from the look that first showed the final count: 100 is first seen at
// 1250, so 2250 is due. Gaps of 600 ms between looks add up (5 seen at 600, reported at 1800),
// while the gap of 5250 ms from 750 to 6000 must not.
TEST (DeviceStallWatch, ReportsOnlyADeviceThatHasStoppedCallingForASecondOfLooks)
{
    using Times = std::vector<juce::uint32>;
    // 256 ms before the clock wraps, so the report expected at nearWrap + 2250 comes at 1994.
    constexpr juce::uint32 nearWrap = 0xffffff00u;

    struct Case
    {
        const char* what;
        std::vector<Look> script;
        Times expected;
    };

    // The main component looks every 250 ms.
    const Case cases[] {
        { "a device that calls back", looks (0, 5000, 250, 7, 20), {} },
        { "one that stops: once, at the first look a second after the count first stood still",
          looks (0, 1000, 250, 0, 20) + looks (1250, 4000, 250, 100, 0),
          { 2250 } },
        { "blocks skipped while the engine was busy still count as calls", looks (0, 3000, 250, 0, 1), {} },
        { "no device open: nothing to report, however long", looks (0, 3000, 250, 0, 0, false), {} },
        { "a device opened after a long time without one is given its second from the opening",
          looks (0, 3000, 250, 0, 0, false) + looks (3250, 4000, 250, 0, 0) + looks (4250, 6000, 250, 5, 20),
          {} },
        { "a device changed in the preferences: its start counts",
          looks (0, 1000, 250, 0, 20) + looks (1250, 1250, 250, 0, 0, false) + looks (1500, 2000, 250, 81, 0)
              + looks (2250, 4000, 250, 90, 20),
          {} },
        { "the process held for seconds (the audio thread with it): the wait starts over",
          looks (0, 750, 250, 0, 20) + looks (6000, 6250, 250, 60, 0) + looks (6500, 8000, 250, 61, 20),
          {} },
        { "looks slowed by a busy message thread still count", looks (0, 600, 600, 0, 5) + looks (1200, 4800, 600, 5, 0), { 1800 } },
        { "stopped and left open: reported once, and again after it ran and stopped once more",
          looks (0, 3000, 250, 0, 0) + looks (3250, 4000, 250, 1, 20) + looks (4250, 6000, 250, 200, 0),
          { 1000, 5250 } },
        { "the clock and the count wrap", looks (nearWrap, nearWrap + 1000, 250, 0xfffffff0u, 20) + looks (nearWrap + 1250, nearWrap + 3000, 250, 4, 0), { nearWrap + 2250 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (reports (c.script), c.expected) << c.what;
}
