#pragma once

#include <juce_core/juce_core.h>

/** Tells an output device that has stopped for good from one that is only quiet for a moment.

    A device that fails may say so only by calling no more: JUCE's ALSA device ends its thread
    after a write it cannot recover from (an interface unplugged) and still reports itself open
    and playing. The audio engine counts the device's callbacks and starts
    (`AudioEngine::getDeviceCallbackCount`); this watch, looked at from a message-thread timer,
    reports the device once that count has stood still for `stallMs` of looks.

    Time counts only between looks less than `stallMs` apart: a longer gap means the process was
    held as a whole (suspended, or this thread busy), the audio thread with it, so the wait starts
    over instead of blaming the device for the pause. A device that is not open, or one that
    starts (which the count shows), starts the wait over as well.

    One thread only (the message thread). */
class DeviceStallWatch
{
public:
    /** About a second without a callback: a device that runs calls every few tens of
        milliseconds, and a block the engine cannot render (its lock busy) is still a call. */
    static constexpr juce::uint32 stallMs = 1000;

    /** One look at `nowMs` (a millisecond counter): whether a device claims to be open, and the
        engine's callback count. True once, at the first look that finds the count unchanged for
        `stallMs`; false otherwise. */
    bool look (bool deviceOpen, juce::uint32 callbacks, juce::uint32 nowMs) noexcept;

private:
    bool watching = false; // a device was open at the last look
    bool reported = false; // the current stillness has been reported
    juce::uint32 lastCount = 0;
    juce::uint32 lastLook = 0;
    juce::uint32 stillSince = 0;
};
