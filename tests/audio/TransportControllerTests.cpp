/*
 * Drives a transport through play, stop, record and tempo changes and checks its state, its
 * position and the callbacks it sends. Time moves only through advanceSamples, which the tests
 * call in place of an audio device, so expected positions follow from sample counts and rates.
 * Listeners write what they receive into vectors, and comparing whole vectors catches missing,
 * extra and reordered callbacks alike. One test runs the advances on a second thread to race them
 * against stop and the position setter.
 */
#include "audio/TransportController.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace
{
/** Records every callback as text, in order. */
struct RecordingListener : TransportController::Listener
{
    std::vector<std::string> events;
    // Put in front of each event, so that the logs of two listeners on one transport differ.
    std::string name;

    explicit RecordingListener (std::string n = {}) : name (std::move (n)) {}

    // The state is logged as its enum number: the tests expect 0 for Stopped, 1 for Playing and 2
    // for Recording. Doubles go through std::to_string, which writes six decimals, hence "position
    // 0.000000".
    void transportStateChanged (TransportController::State s) override { events.push_back (name + "state " + std::to_string ((int) s)); }
    void transportPositionChanged (double p) override { events.push_back (name + "position " + std::to_string (p)); }
    void transportTempoChanged (double bpm) override { events.push_back (name + "tempo " + std::to_string (bpm)); }
};

using Events = std::vector<std::string>;
} // namespace

TEST (TransportController, StartsStoppedAtZero)
{
    TransportController transport;
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    EXPECT_EQ (transport.getPositionInSeconds(), 0.0);
    EXPECT_EQ (transport.getPositionInBeats(), 0.0);
}

TEST (TransportController, AdvancesWhilePlayingAndStopResetsWithBothCallbacks)
{
    TransportController transport;
    RecordingListener listener;
    transport.addListener (&listener);

    transport.play();
    for (int i = 0; i < 94; ++i)
        transport.advanceSamples (512, 48000.0);

    // 94 blocks of 512 frames are 48128 frames, about 1.0027 s at 48 kHz. The factor 2 for beats
    // is the tempo the transport starts with, 120 bpm, or two beats a second.
    EXPECT_NEAR (transport.getPositionInSeconds(), 94.0 * 512.0 / 48000.0, 1.0e-12);
    EXPECT_NEAR (transport.getPositionInBeats(), 94.0 * 512.0 / 48000.0 * 2.0, 1.0e-12);

    transport.stop();
    EXPECT_EQ (transport.getState(), TransportController::Stopped);
    EXPECT_EQ (transport.getPositionInSeconds(), 0.0);
    // The 94 advances add no event: the one position callback comes from stop.
    EXPECT_EQ (listener.events, (Events { "state 1", "state 0", "position 0.000000" }));

    // The listener is declared after the transport and so destroyed before it; unregistering keeps
    // the transport from holding a pointer to a dead object.
    transport.removeListener (&listener);
}

TEST (TransportController, AdvanceIgnoredWhileStoppedOrWithoutAValidRate)
{
    TransportController transport;
    transport.advanceSamples (512, 48000.0);
    EXPECT_EQ (transport.getPositionInSeconds(), 0.0) << "stopped";

    transport.play();
    transport.advanceSamples (480, 48000.0);
    const double before = transport.getPositionInSeconds();
    EXPECT_DOUBLE_EQ (before, 0.01);

    // A NaN that got into the position would show too, since it compares unequal to everything.
    for (double rate : { 0.0, -48000.0, std::nan ("") })
        transport.advanceSamples (512, rate);
    transport.advanceSamples (-512, 48000.0);
    transport.advanceSamples (0, 48000.0);
    EXPECT_EQ (transport.getPositionInSeconds(), before);
}

TEST (TransportController, RepeatedPlayAndStopNotifyAgain)
{
    TransportController transport;
    RecordingListener listener;
    transport.addListener (&listener);

    // Stopping a stopped transport still sends both callbacks, and the second play below sends its
    // state again.
    transport.stop();
    transport.play();
    transport.advanceSamples (4800, 48000.0);
    transport.play();

    EXPECT_EQ (listener.events, (Events { "state 0", "position 0.000000", "state 1", "state 1" }));
    EXPECT_DOUBLE_EQ (transport.getPositionInSeconds(), 0.1) << "play keeps the position";
    transport.removeListener (&listener);
}

TEST (TransportController, TempoClampsAndPositionSetter)
{
    TransportController transport;
    RecordingListener listener;
    transport.addListener (&listener);
    transport.setPositionInSeconds (30.0);

    struct Case
    {
        double requested, stored;
    };

    for (auto c : { Case { 10.0, 20.0 }, Case { 1000.0, 300.0 }, Case { 90.0, 90.0 }, Case { 20.0, 20.0 } })
    {
        // Drops the events of the setup and of earlier cases, so exactly one tempo callback must
        // remain, carrying the clamped value.
        listener.events.clear();
        transport.setTempo (c.requested);
        EXPECT_EQ (listener.events, (Events { "tempo " + std::to_string (c.stored) }));
        // A tempo change keeps the seconds and rescales the beats: at 30 s, a request for 10 bpm
        // is stored as 20 and gives 10 beats, and 1000 is stored as 300 and gives 150.
        EXPECT_DOUBLE_EQ (transport.getPositionInBeats(), 30.0 * c.stored / 60.0);
    }

    for (double bad : { -3.0, std::nan ("") })
    {
        transport.setPositionInSeconds (bad);
        EXPECT_EQ (transport.getPositionInSeconds(), 0.0) << bad;
    }

    transport.removeListener (&listener);
}

TEST (TransportController, ToggleRecordGoesToRecordingThenPlaying)
{
    TransportController transport;
    RecordingListener first ("a "), second ("b ");
    transport.addListener (&first);
    transport.addListener (&second);

    transport.toggleRecord();
    EXPECT_EQ (transport.getState(), TransportController::Recording);
    transport.toggleRecord();
    EXPECT_EQ (transport.getState(), TransportController::Playing);

    EXPECT_EQ (first.events, (Events { "a state 2", "a state 1" }));
    EXPECT_EQ (second.events, (Events { "b state 2", "b state 1" }));
    transport.removeListener (&first);
    transport.removeListener (&second);
}

TEST (TransportController, ListenersAreCalledInRegistrationOrder)
{
    struct OrderListener : TransportController::Listener
    {
        std::vector<int>& log;
        int id;
        OrderListener (std::vector<int>& l, int i) : log (l), id (i) {}
        // Only the state callback is overridden, so the position callback that stop also sends
        // adds no second entry to the log.
        void transportStateChanged (TransportController::State) override { log.push_back (id); }
    };

    std::vector<int> order;
    TransportController ordered;
    OrderListener one (order, 1), two (order, 2), three (order, 3);
    ordered.addListener (&one);
    ordered.addListener (&two);
    ordered.addListener (&three);
    ordered.play();
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 3 }));

    ordered.removeListener (&two);
    order.clear();
    ordered.stop();
    EXPECT_EQ (order, (std::vector<int> { 1, 3 }));

    for (auto* l : { &one, &three })
        ordered.removeListener (l);
}

TEST (TransportController, StopWhileTheAudioThreadAdvancesAlwaysLeavesZero)
{
    TransportController transport;
    std::atomic<bool> running { true };
    std::atomic<juce::uint64> advances { 0 };

    // The audio thread advances back to back, as fast as it can, to widen every window.
    std::thread audio ([&] {
        while (running.load())
        {
            transport.advanceSamples (512, 48000.0);
            // Counted after the call returns, so the count stands for finished advances.
            advances.fetch_add (1);
        }
    });

    const auto waitForAdvances = [&] (int count) {
        const auto target = advances.load() + (juce::uint64) count;
        while (advances.load() < target)
            std::this_thread::yield();
    };

    // Each round waits for the other thread. A loaded machine that runs both on one core hands
    // over between them only at its own pace, a round then taking tens of milliseconds: rounds
    // stop being made after 10 s (at least 100 are).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Both loops share the one deadline: if the first uses it up, the second still makes its 100
    // rounds.
    const auto moreRounds = [&] (int round, int most) { return round < most && (round < 100 || std::chrono::steady_clock::now() < end); };

    // Failures are counted and checked after the join. An ASSERT here would return with the thread
    // still joinable, and its destructor would end the whole program.
    int stopFailures = 0;
    for (int round = 0; moreRounds (round, 20000) && stopFailures == 0; ++round)
    {
        transport.play();
        waitForAdvances (round % 3); // sometimes stop right after play, while the position is still 0.0

        transport.stop();
        if (transport.getPositionInSeconds() != 0.0)
            ++stopFailures;

        // The first of the two may have begun before stop; the second surely began after it, so
        // both a late write and a fresh advance have had their chance to move the position.
        waitForAdvances (2);
        if (transport.getPositionInSeconds() != 0.0)
            ++stopFailures;
    }

    // Moving the position while playing is never lost under a racing advance either.
    int setFailures = 0;
    transport.play();
    for (int round = 0; moreRounds (round, 5000) && setFailures == 0; ++round)
    {
        transport.setPositionInSeconds (1000.0 * (round + 1));
        // Racing advances may already have added to the new position, so only a lower value is a
        // failure. Targets lie 1000 s apart, or 93750 advances of 512 frames, so a lost write
        // shows as a position near the previous target.
        if (transport.getPositionInSeconds() < 1000.0 * (round + 1))
            ++setFailures;
    }

    running = false;
    // The thread uses this function's locals by reference and must end before they do.
    audio.join();
    EXPECT_EQ (stopFailures, 0);
    EXPECT_EQ (setFailures, 0);
}

TEST (TransportController, AdvanceAllocatesNothing)
{
    TransportController transport;
    // Playing makes the advances really move the position, and starting before the counter exists
    // keeps play itself out of the count.
    transport.play();
    ScopedAllocationCounter counter;
    for (int i = 0; i < 10; ++i)
        transport.advanceSamples (512, 48000.0);
    EXPECT_EQ (counter.count(), 0);
}
