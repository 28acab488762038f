#include <gtest/gtest.h>

#include "audio/DeviceSupervisor.h"
#include "audio/ProcessEnd.h"
#include "support/OfflineDeviceType.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace
{
/** Counts the blocks a device calls it with. */
struct CountingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const*, int, int,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        ++calls;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::atomic<int> calls { 0 };
};

/** A home of the test's own whose ALSA configuration offers an output that needs no sound card,
    for JUCE's own ALSA device; the process's home is back when it goes. */
struct AlsaHome
{
    AlsaHome()
    {
        ok = home.getFile().createDirectory()
             && home.getFile().getChildFile (".asoundrc").replaceWithText (RunningApp::audioOutputConfiguration());
        ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
    }

    ~AlsaHome() { ::setenv ("HOME", savedHome.toRawUTF8(), 1); }

    const juce::TemporaryFile home;
    const juce::String savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    bool ok = false;
};
} // namespace

TEST (DeviceSupervisor, LooksAtThreadsAndCannotTellWhereTheirListCannotBeRead)
{
    std::atomic<int> ended { 0 };
    std::thread ([&] { ended = (int) ::gettid(); }).join();
    const juce::TemporaryFile empty;
    ASSERT_TRUE (empty.getFile().createDirectory());

    using State = DeviceSupervisor::ThreadState;
    struct Case
    {
        const char* what;
        int thread;
        juce::File tasks;
        State expected;
    };
    const juce::File tasks ("/proc/self/task");
    const Case cases[] {
        { "this thread", (int) ::gettid(), tasks, State::lives },
        { "a thread that has ended", ended, tasks, State::ended },
        { "no thread known yet", 0, tasks, State::unknown },
        { "a list that is not there", (int) ::gettid(), juce::File ("/nonexistent/task"), State::unknown },
        { "a list that shows nothing (this thread not even)", ended, empty.getFile(), State::unknown },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceSupervisor::lookAtThread (c.thread, c.tasks), c.expected) << c.what;
}

TEST (DeviceSupervisor, FollowsTheThreadOfARealAlsaDevice)
{
    // JUCE's own ALSA device, on an output of ALSA's plug-ins that needs no sound card, found
    // through a home of the test's own.
    const AlsaHome home;
    ASSERT_TRUE (home.ok);

    ProcessEnd end;
    std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE (alsa, nullptr);
    alsa->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (DeviceSupervisor::supervise (alsa->createDevice ("Test output without a sound card", {}), end));
    ASSERT_NE (device, nullptr) << alsa->getDeviceNames (false).joinIntoString (", ");
    ASSERT_EQ (device->open ({}, juce::BigInteger (3), 48000.0, 512), "");

    CountingCallback callback;
    device->start (&callback);
    ASSERT_TRUE (x11test::waitFor ([&] { return callback.calls > 10; }, 10000));

    // The thread that calls back is JUCE's own, not this one, and it lives while the device runs.
    const int thread = DeviceSupervisor::callingThreadOf (device.get());
    EXPECT_NE (thread, 0);
    EXPECT_NE (thread, (int) ::gettid());
    EXPECT_EQ (DeviceSupervisor::lookAtThread (thread), DeviceSupervisor::ThreadState::lives);

    // A device that runs is closed as JUCE closes it; its thread is gone a moment later.
    device->close();
    EXPECT_EQ (DeviceSupervisor::getNumLeftBehind (end), 0);
    EXPECT_TRUE (x11test::waitFor ([&] { return DeviceSupervisor::lookAtThread (thread) == DeviceSupervisor::ThreadState::ended; }, 5000));

    device.reset();
    alsa.reset();
}

TEST (DeviceSupervisor, ADeviceStuckInAWriteIsLeftBehindWithoutWaitingAndClosedOnceItsThreadEnds)
{
    struct Case
    {
        const char* what;
        int blocksBeforeStuck; // below 0: never stuck
        bool writeFailsAtLast; // else the write returns and the device runs on
    };
    const Case cases[] {
        { "a device that runs: closed as it is", -1, false },
        { "stuck after some blocks (its thread is known), until the write fails and the thread ends", 5, true },
        { "stuck after some blocks, until the write returns and the device calls again", 5, false },
        { "stuck before its first block (its thread is not known, so the look cannot tell), until it calls", 0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ProcessEnd end;
        auto* offline = new OfflineDeviceType::Device();
        std::unique_ptr<juce::AudioIODevice> device (DeviceSupervisor::supervise (offline, end));
        if (c.blocksBeforeStuck >= 0)
            offline->stickAfter (c.blocksBeforeStuck);

        ASSERT_EQ (device->open ({}, juce::BigInteger (3), 48000.0, 512), "");
        CountingCallback callback;
        device->start (&callback);
        const bool stuck = c.blocksBeforeStuck >= 0;
        ASSERT_TRUE (x11test::waitFor ([&] { return stuck ? offline->isInStuckWrite() : offline->getBlocksCalled() > 5; }, 5000));

        // The close would wait on the write for good; the rescue ends such a wait after 3 s.
        const auto before = juce::Time::getMillisecondCounter();
        {
            const OfflineDeviceType::Rescue rescue (*offline, 3000);
            device->stop();
            device->close();
        }
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2 * DeviceSupervisor::stuckAfterMs) << "the close waited";
        EXPECT_FALSE (device->isOpen());
        EXPECT_EQ (DeviceSupervisor::getNumLeftBehind (end), stuck ? 1 : 0);

        // Left behind, it is closed once that waits on nothing (its thread has ended, or it
        // calls again), and not before; the device that ran it goes at once.
        device.reset();
        if (stuck)
        {
            EXPECT_EQ (DeviceSupervisor::closeLeftBehind (end), 1) << "its thread still waits";
            offline->releaseStuckWrite (c.writeFailsAtLast);
        }
        EXPECT_TRUE (x11test::waitFor ([&end] { return DeviceSupervisor::closeLeftBehind (end) == 0; }, 5000));
    }
}

TEST (DeviceSupervisor, ADeviceWhoseCallbackDoesNotReturnIsLeftBehindWithoutWaitingAndNoDeviceStartsMeanwhile)
{
    // JUCE's own ALSA device, which holds its lock around the callback as JUCE's device manager
    // holds its own: a callback that does not return (a plug-in it runs) keeps both.
    const AlsaHome home;
    ASSERT_TRUE (home.ok);

    struct HoldingCallback : CountingCallback
    {
        void audioDeviceIOCallbackWithContext (const float* const* in, int numIn, float* const* out, int numOut, int n,
                                               const juce::AudioIODeviceCallbackContext& context) override
        {
            CountingCallback::audioDeviceIOCallbackWithContext (in, numIn, out, numOut, n, context);
            while (hold.load())
                juce::Thread::sleep (1);
        }
        std::atomic<bool> hold { false };
    };

    ProcessEnd end;
    std::unique_ptr<juce::AudioIODeviceType> alsa (juce::AudioIODeviceType::createAudioIODeviceType_ALSA());
    ASSERT_NE (alsa, nullptr);
    alsa->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (DeviceSupervisor::supervise (alsa->createDevice ("Test output without a sound card", {}), end));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open ({}, juce::BigInteger (3), 48000.0, 512), "");
    HoldingCallback held;
    device->start (&held);
    ASSERT_TRUE (x11test::waitFor ([&] { return held.calls > 10; }, 10000));

    held.hold = true;
    const auto callsWhenHeld = held.calls.load();
    ASSERT_TRUE (x11test::waitFor ([&] { return DeviceSupervisor::isStuckInCallback (device.get()); }, 5000));
    EXPECT_LE (held.calls.load(), callsWhenHeld + 1);

    // Stopping and closing it would wait on the callback for good; the callback is let go after
    // 5 s so that a wait shows as one.
    std::thread rescue ([&held] {
        juce::Thread::sleep (5000);
        held.hold = false;
    });
    const auto before = juce::Time::getMillisecondCounter();
    device->stop();
    device->close();
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 2 * DeviceSupervisor::stuckAfterMs) << "the close waited";
    EXPECT_EQ (DeviceSupervisor::getNumLeftBehind (end), 1);

    // Meanwhile no device starts (the manager's start would call back under the held lock); it
    // says why.
    auto* offline = new OfflineDeviceType::Device();
    std::unique_ptr<juce::AudioIODevice> other (DeviceSupervisor::supervise (offline, end));
    ASSERT_EQ (other->open ({}, juce::BigInteger (3), 48000.0, 512), "");
    CountingCallback second;
    other->start (&second);
    EXPECT_TRUE (other->getLastError().contains ("restart Tolvo")) << other->getLastError();
    EXPECT_FALSE (other->isPlaying());

    // The callback returns at last: the device left behind calls no one back any more, and is
    // closed; other devices start again.
    rescue.join();
    EXPECT_TRUE (x11test::waitFor ([&end] { return DeviceSupervisor::closeLeftBehind (end) == 0; }, 5000));
    EXPECT_FALSE (held.hold.load());
    other->start (&second);
    EXPECT_EQ (other->getLastError(), "");
    EXPECT_TRUE (x11test::waitFor ([&] { return second.calls > 5; }, 5000));

    other.reset();
    device.reset();
    alsa.reset();
}

TEST (DeviceSupervisor, ADeviceLeftBehindAtTheEndMakesTheProcessEndAtOnce)
{
    // In a child of its own: the end it tests ends the process.
    const auto scenario = [] {
        ProcessEnd end;
        auto* offline = new OfflineDeviceType::Device();
        std::unique_ptr<juce::AudioIODevice> device (DeviceSupervisor::supervise (offline, end));
        offline->stickAfter (3);
        CountingCallback callback;
        if (! device->open ({}, juce::BigInteger (3), 48000.0, 512).isEmpty())
            ::_exit (98);
        device->start (&callback);
        if (! x11test::waitFor ([&] { return offline->isInStuckWrite(); }, 5000))
            ::_exit (97);
        device->stop();
        device->close();
        device.reset();
        if (DeviceSupervisor::getNumLeftBehind (end) != 1)
            ::_exit (96);

        // The write stays stuck: the end neither waits for it nor closes the device.
        end.end (7);
        ::_exit (99); // not reached: the end did not end the process
    };

    const auto startedAt = std::chrono::steady_clock::now();
    EXPECT_EXIT (scenario(), ::testing::ExitedWithCode (7), "");
    // A device has nothing of the user's to write: the end gives it no moment for that.
    EXPECT_LT (std::chrono::steady_clock::now() - startedAt, std::chrono::milliseconds (ProcessEnd::finishWritingMs));
}
