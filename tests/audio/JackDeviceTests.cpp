#include <gtest/gtest.h>

#include "audio/DeviceSupervisor.h"
#include "audio/ProcessEnd.h"
#include "audio/RescanningDeviceType.h"
#include "support/JackServer.h"
#include "support/MessagePump.h"

#include <thread>

namespace
{
juce::StringArray typeNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    return names;
}

/** Counts blocks, and the stops it hears of on the message thread and elsewhere. */
struct Listener : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext (const float* const*, int, float* const* outputs, int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        for (int i = 0; i < numOutputs; ++i)
            juce::FloatVectorOperations::fill (outputs[i], 0.25f, numSamples);
        ++blocks;
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
            ++stopsHere;
        else
            ++stopsElsewhere;
    }

    std::atomic<juce::uint32> blocks { 0 };
    std::atomic<int> stopsHere { 0 }, stopsElsewhere { 0 };
};

/** The application's device manager, with the types it gives it, playing the JACK server's
    "system" device as chosen in the preferences. */
struct PlayingThroughJack
{
    explicit PlayingThroughJack (const JackServer& server) : use (server)
    {
        RescanningDeviceType::installInto (manager, end);
        const auto setup = juce::parseXML (R"(<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>)");
        error = manager.initialise (0, 2, setup.get(), false);
        manager.addAudioCallback (&listener);
    }

    ~PlayingThroughJack() { manager.removeAudioCallback (&listener); }

    bool plays (int timeoutMs = 5000)
    {
        const auto before = listener.blocks.load();
        return pumpMessagesUntil ([&] { return listener.blocks.load() > before + 10; }, timeoutMs);
    }

    JackServer::UsedHere use;
    ProcessEnd end; // outlives the devices it may be left
    juce::AudioDeviceManager manager;
    Listener listener;
    juce::String error;
};

/** A patchbay takes the application's ports off the system's; true once the device manager
    knows its outputs are taken off. */
bool takeOffEveryPort (const JackServer& server, PlayingThroughJack& app)
{
    for (const auto* port : { "1", "2" })
        if (! server.connect (juce::String ("Tolvo:out_") + port, juce::String ("system:playback_") + port, false))
            return false;
    return pumpMessagesUntil ([&] { return app.manager.getAudioDeviceSetup().outputChannels.isZero(); }, 5000);
}
} // namespace

TEST (JackDevice, OfferedBesideAlsaOnlyWhileAServerRuns)
{
    if (const auto why = JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    ProcessEnd end;
    juce::AudioDeviceManager manager;
    RescanningDeviceType::installInto (manager, end);
    EXPECT_EQ (typeNames (manager), juce::StringArray ("ALSA")) << "no server runs";

    // A server started after the application is offered at the next look for devices.
    JackServer server;
    ASSERT_TRUE (server.isRunning());
    const JackServer::UsedHere use (server);
    RescanningDeviceType::rescan (manager);
    EXPECT_EQ (typeNames (manager), juce::StringArray ("ALSA", "JACK"));
    auto* jack = manager.getAvailableDeviceTypes()[1];
    ASSERT_NE (jack, nullptr);
    EXPECT_EQ (jack->getDeviceNames (false), juce::StringArray ("system"));

    ASSERT_TRUE (server.stop());
    RescanningDeviceType::rescan (manager);
    EXPECT_EQ (typeNames (manager), juce::StringArray ("ALSA")) << "the server has gone";
}

TEST (JackDevice, AServerThatGoesAwayIsToldAtTheNextLookAndTheStopReachesTheCallbackOnTheMessageThread)
{
    if (const auto why = JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    for (const bool killed : { false, true })
    {
        SCOPED_TRACE (killed ? "killed" : "stopped by its user");
        JackServer server;
        ASSERT_TRUE (server.isRunning());
        PlayingThroughJack app (server);
        ASSERT_EQ (app.error, "");
        ASSERT_TRUE (app.plays());
        EXPECT_EQ (server.portsOf ("Tolvo"), juce::StringArray ("Tolvo:out_1", "Tolvo:out_2")) << "named after the application";

        DeviceSupervisor supervisor (
            app.manager, [&] { return app.listener.blocks.load(); }, &app.end);
        juce::StringArray told;
        supervisor.onStopped = [&] (const juce::String& reason) { told.add (reason); };
        supervisor.look();

        // JUCE's device closes itself on a thread of the JACK library: the next look tells it,
        // without waiting for the watch.
        ASSERT_TRUE (server.stop (killed));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! app.manager.getCurrentAudioDevice()->isOpen(); }, 5000));
        supervisor.look();
        ASSERT_EQ (told.size(), 1);
        EXPECT_EQ (told[0], "The audio device \"system\" (JACK) stopped: its JACK server has gone away. Once it runs again, choose the device again.");
        EXPECT_EQ (app.manager.getCurrentAudioDevice(), nullptr) << "closed";
        EXPECT_EQ (supervisor.whyNoOutput(), told[0]);
        EXPECT_EQ (app.listener.stopsElsewhere.load(), 0);
        EXPECT_EQ (app.listener.stopsHere.load(), 1);
        // The library may still call the device on the thread it closed itself on: it is kept
        // until that thread has ended, then let go.
        EXPECT_TRUE (pumpMessagesUntil ([&app] { return DeviceSupervisor::closeLeftBehind (app.end) == 0; }, 5000));

        // The server back, the device chosen again plays.
        ASSERT_TRUE (server.start());
        RescanningDeviceType::rescan (app.manager);
        const auto setup = app.manager.createStateXml();
        ASSERT_NE (setup, nullptr);
        app.manager.initialise (0, 2, setup.get(), false);
        EXPECT_TRUE (app.plays());
        supervisor.look();
        EXPECT_EQ (told.size(), 1);
        EXPECT_EQ (supervisor.whyNoOutput(), "");
    }
}

TEST (JackDevice, ADeviceWhosePortsAreDisconnectedAfterARescanIsFollowedAndNotTakenForStopped)
{
    if (const auto why = JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JackServer server;
    ASSERT_TRUE (server.isRunning());
    PlayingThroughJack app (server);
    ASSERT_EQ (app.error, "");
    ASSERT_TRUE (app.plays());
    DeviceSupervisor supervisor (app.manager, [&] { return app.listener.blocks.load(); });
    int told = 0;
    supervisor.onStopped = [&] (const juce::String&) { ++told; };

    // The preferences opened (the type that made the device is made anew), then a patchbay
    // takes the application's ports off the system's: JUCE's device calls back no more, and
    // tells the type that made it.
    RescanningDeviceType::rescan (app.manager);
    ASSERT_TRUE (takeOffEveryPort (server, app));

    // Connected to nothing, it is not taken for a device that stopped.
    for (int i = 0; i < 15; ++i)
    {
        pumpMessagesFor (100);
        supervisor.look();
    }
    EXPECT_EQ (told, 0);

    // Connected again, it plays on.
    for (const auto* port : { "1", "2" })
        ASSERT_TRUE (server.connect (juce::String ("Tolvo:out_") + port, juce::String ("system:playback_") + port));
    EXPECT_TRUE (app.plays());
    supervisor.look();
    EXPECT_EQ (told, 0);
}

TEST (JackDevice, ADeviceTakenOffEveryPortIsClosedAsUsualAndChosenAgainIsTheSameClient)
{
    if (const auto why = JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    JackServer server;
    ASSERT_TRUE (server.isRunning());
    PlayingThroughJack app (server);
    ASSERT_EQ (app.error, "");
    ASSERT_TRUE (app.plays());
    ASSERT_TRUE (takeOffEveryPort (server, app));

    // Quiet because nothing listens, not stuck: another type chosen closes it, and its client
    // leaves the server.
    const auto setup = app.manager.createStateXml();
    ASSERT_NE (setup, nullptr);
    app.manager.closeAudioDevice();
    EXPECT_EQ (DeviceSupervisor::getNumLeftBehind (app.end), 0);
    EXPECT_EQ (server.clients().joinIntoString (", "), "system");

    // JACK chosen again is the client the patchbay knows, under the same name.
    app.manager.initialise (0, 2, setup.get(), false);
    EXPECT_EQ (server.clients().joinIntoString (", "), "system, Tolvo");
    EXPECT_EQ (server.portsOf ("Tolvo").joinIntoString (", "), "Tolvo:out_1, Tolvo:out_2");
    EXPECT_TRUE (app.plays());
}
