#include <gtest/gtest.h>

#include "support/JackServer.h"
#include "support/MessagePump.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <thread>

// What ThreadSanitizer is told to leave out inside JUCE's JACK device (scripts/tsan.supp) never
// hides a race of ours that the device reaches: the probe makes two, and is run alone in a child
// process of this program, under the options this run was given; the test reads what the child
// reported.

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TOLVO_UNDER_THREAD_SANITIZER 1
 #endif
#endif

namespace
{
// What the probe races on, on purpose: written by the device's callbacks, read by a thread of
// ours with nothing between. Apart, so that ThreadSanitizer keeps the accesses of each.
alignas (64) int startsSeen = 0;
alignas (64) int stopsSeenElsewhere = 0;

/** Told of its start by the device when a port is taken off (within updateActivePorts), and of
    its stop on the JACK library's thread when the server goes away (within the shutdown). */
struct RaceProbeCallback : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::clear (outputs[i], numSamples);
    }

    __attribute__ ((noinline)) void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        ++startsSeen;
        starts.fetch_add (1);
    }

    __attribute__ ((noinline)) void audioDeviceStopped() override
    {
        if (! juce::MessageManager::existsAndIsCurrentThread())
            stoppedOnTheLibraryThread();
    }

    __attribute__ ((noinline)) void stoppedOnTheLibraryThread()
    {
        ++stopsSeenElsewhere;
        stopsElsewhere.fetch_add (1);
    }

    std::atomic<int> starts { 0 }, stopsElsewhere { 0 };
};
} // namespace

// The probe: run only by the test below, in a process of its own.
TEST (DISABLED_RaceProbe, OursReachedThroughJucesJackDevice)
{
    JackServer server;
    ASSERT_TRUE (server.isRunning());
    const JackServer::UsedHere use (server);
    std::unique_ptr<juce::AudioIODeviceType> type (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    type->scanForDevices();
    std::unique_ptr<juce::AudioIODevice> device (type->createDevice ("system", {}));
    ASSERT_NE (device, nullptr);
    ASSERT_EQ (device->open ({}, 3, 48000.0, 512), "");
    RaceProbeCallback callback;
    device->start (&callback);

    std::atomic<bool> done { false };
    std::thread reader ([&] {
        while (! done.load())
        {
            [[maybe_unused]] volatile int seen = startsSeen + stopsSeenElsewhere;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // A patchbay takes one port off: JUCE's device stops and starts its callback again.
    ASSERT_TRUE (server.connect ("Tolvo:out_1", "system:playback_1", false));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return callback.starts.load() >= 2; }, 5000));
    // The server goes away: the device closes itself on the library's thread.
    ASSERT_TRUE (server.stop());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return callback.stopsElsewhere.load() > 0 && ! device->isOpen(); }, 5000));
    pumpMessagesFor (200); // the reader reads on after the write
    done.store (true);
    reader.join();
}

TEST (ThreadSanitizerSuppressions, ARaceOfOursThatJucesJackDeviceReachesIsStillReported)
{
#ifndef TOLVO_UNDER_THREAD_SANITIZER
    GTEST_SKIP() << "built without ThreadSanitizer (scripts/sanitize thread)";
#else
    if (! juce::SystemStats::getEnvironmentVariable ("TSAN_OPTIONS", {}).contains ("suppressions="))
        GTEST_SKIP() << "run without the suppressions (scripts/sanitize thread gives them)";
    if (const auto why = JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                  "--gtest_also_run_disabled_tests",
                                                  "--gtest_filter=DISABLED_RaceProbe.OursReachedThroughJucesJackDevice" }));
    const auto output = child.readAllProcessOutput();
    ASSERT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    EXPECT_TRUE (output.contains ("WARNING: ThreadSanitizer: data race")) << output;
    EXPECT_TRUE (output.contains ("RaceProbeCallback::audioDeviceAboutToStart")) << "through updateActivePorts\n"
                                                                                 << output;
    EXPECT_TRUE (output.contains ("RaceProbeCallback::stoppedOnTheLibraryThread")) << "through the shutdown\n"
                                                                                   << output;
#endif
}
