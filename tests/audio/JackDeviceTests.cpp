#include <gtest/gtest.h>

#include "audio/RescanningDeviceType.h"
#include "support/JackServer.h"

namespace
{
juce::StringArray typeNames (juce::AudioDeviceManager& manager)
{
    juce::StringArray names;
    for (auto* type : manager.getAvailableDeviceTypes())
        names.add (type->getTypeName());
    return names;
}
} // namespace

TEST (JackDevice, OfferedBesideAlsaOnlyWhileAServerRuns)
{
    if (const auto why = JackServer::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    juce::AudioDeviceManager manager;
    RescanningDeviceType::installInto (manager);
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
