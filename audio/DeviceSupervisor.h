#pragma once

#include "audio/DeviceStallWatch.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>

class ProcessEnd;

/** The life of the output device after it is opened: the watch for one that stops, what is done
    with one that does, and its close, which never waits on it.

    A device may stop by calling no more (JUCE's ALSA device ends its thread after a write it
    cannot recover from), or by waiting in a write that never returns (a pipe's reader that
    stopped reading, a suspended sound server, a JACK server that hangs). Closing it in the second
    case would wait on that write for good: JUCE's close waits for the device's thread and then
    closes the stream under the lock the write holds. So every device made by a device type goes
    through `supervise`, which knows the thread that calls back and when it last did; a device
    whose thread lives on without calling is not closed but left behind, stopped, and closed once
    its thread has ended: the device goes to the `ProcessEnd` its type was given, which closes it
    then and ends the process without waiting for those that never end.

    A device may also stop itself: JUCE's JACK device closes itself when its server goes away,
    telling its callback so on a thread of the JACK library. The callback hears of it on the
    message thread instead, when the device is closed.

    The supervisor looks at the device manager's device on a message-thread timer, reports one
    that has stopped calling, or stopped itself, once (`onStopped`, with the reason in words),
    and closes it. Until a device is chosen again, `whyNoOutput` says why nothing can be heard.

    Message thread only (asserted), apart from what the devices' own threads do in `Device`. */
class DeviceSupervisor
{
public:
    /** `signsOfLife`: a count that moves at every callback and start of the device (the audio
        engine's `getDeviceCallbackCount`). `processEnd`: where the manager's device types leave
        their devices behind, closed here as they let go (none: one of its own). */
    DeviceSupervisor (juce::AudioDeviceManager& devices, std::function<juce::uint32()> signsOfLife, ProcessEnd* processEnd = nullptr);
    ~DeviceSupervisor();

    /** The one word to the window: the output has stopped, and why. Called once per stop,
        before the device is closed, so the window can end a take as Stop ends it. */
    std::function<void (const juce::String& reason)> onStopped;

    /** Whether the render is held up in something it calls (a plug-in) rather than by the
        device: a device that does not call back meanwhile is not reported. */
    std::function<bool()> renderHeldUp;

    /** One look, from a message-thread timer (a quarter of a second apart or so) and before the
        output is used: a device that has stopped calling, or stopped itself, is reported and
        closed, and devices left behind whose thread has ended are closed. True when it reported
        a device now. */
    bool look();

    /** Why nothing can be heard: empty while an output device is open, else the reason in words
        (the device manager's at start, which device stopped, or that none is open). */
    juce::String whyNoOutput() const;

    /** The device manager could not open an output: its reason, kept until a device runs. */
    void failedToOpen (const juce::String& reason);

    //==========================================================================================
    /** What the look at a thread can tell. */
    enum class ThreadState
    {
        lives,
        ended,
        unknown // the thread is not known, or the process's threads cannot be read
    };

    /** Whether this process's thread `tid` still lives, from the kernel's list of the process's
        threads in `tasks`. Unknown when `tasks` cannot be read (not mounted, no right to it). */
    static ThreadState lookAtThread (int tid, const juce::File& tasks = juce::File ("/proc/self/task"));

    /** A device that has not called back for this long while its thread lives (or cannot be
        looked at) is taken for one stuck in a write: longer than any block a device asks for,
        shorter than the wait of JUCE's own close. */
    static constexpr juce::uint32 stuckAfterMs = 500;

    /** The device a device type made, as the device manager gets it: it runs `device` and
        closes it only where that cannot wait on a stuck thread. Takes ownership; null for null.
        A device that cannot be closed without waiting is left behind to `processEnd`.
        `maker` (the type that made it) is kept until the device is gone: JUCE's JACK device
        calls its type back. */
    static juce::AudioIODevice* supervise (juce::AudioIODevice* device, ProcessEnd& processEnd, std::shared_ptr<const void> maker = {});

    /** The device `device` runs when it came from `supervise`, else `device` itself. */
    static juce::AudioIODevice* unwrap (juce::AudioIODevice* device);

    /** The thread that called `device` back last, when it came from `supervise`; 0 when none has
        since it was started. */
    static int callingThreadOf (juce::AudioIODevice* device);

    /** Whether the thread of `device` (from `supervise`) has been inside the callback it runs for
        `stuckAfterMs`: it holds the locks that stopping or starting a device take (see
        Device::stop). */
    static bool isStuckInCallback (juce::AudioIODevice* device);

    /** A device as the user knows it, in quotes: "Test output", "system" (JACK). */
    static juce::String nameOf (const juce::String& device, const juce::String& type);

    /** Devices left behind to `processEnd`, not closed, because their thread was stuck when they
        were to close. */
    static int getNumLeftBehind (const ProcessEnd& processEnd);

    /** Closes the devices left behind to `processEnd` whose thread has ended; how many are left. */
    static int closeLeftBehind (ProcessEnd& processEnd);

    class Device;

private:
    void stopped (juce::AudioIODevice& device);

    juce::AudioDeviceManager& devices;
    std::function<juce::uint32()> signsOfLife;
    std::unique_ptr<ProcessEnd> ownEnd; // without one given
    ProcessEnd& processEnd;
    DeviceStallWatch watch;
    juce::String reason; // why no device runs, while none does

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSupervisor)
};
