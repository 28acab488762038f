#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "audio/EngineScene.h"
#include "audio/PluginManager.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "support/PluginFixtures.h"
#include "ui/shell/MainComponent.h"

// The application hands its user settings and its plug-in manager to the main component, which
// hands them on: an opened session is remembered in those settings and its plug-ins are made by
// that manager, with no application object running (as in every test).
TEST (MainComponentServices, TheSettingsAndPluginManagerItIsGivenReachTheSessionsAndTheEngine)
{
    const PluginFixtures::TemporaryFolder temp;
    juce::PropertiesFile::Options options;
    options.applicationName = "TolvoServicesTest";
    juce::PropertiesFile settings (temp.getChildFile ("test.settings"), options);
    PluginManager plugins;
    const auto gain = enginetest::gainFixtureDescription();
    ASSERT_TRUE (gain.name.isNotEmpty());
    plugins.getKnownPluginList().addType (gain);

    auto root = Composition::createDefault();
    root.getChildWithName (IDs::spaces).getChild (0).getOrCreateChildWithName (IDs::fxChain, nullptr).appendChild (enginetest::makePluginEffect ("gain-slot", gain, {}), nullptr);
    const auto folder = temp.getChildFile ("Song.quendo");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile (SessionManager::sessionFileName).replaceWithText (ProjectSerializer::toJSON (root)));

    juce::AudioDeviceManager devices; // no device: nothing renders
    MainComponent main (devices, &settings, &plugins);
    bool opened = false;
    main.getSessionManager().loadSession (folder, [&] (bool ok) { opened = ok; });
    ASSERT_TRUE (opened);

    EXPECT_EQ (settings.getValue (SessionManager::lastSessionDirectoryKey), temp.get().getFullPathName());
    auto* plugin = main.getAudioEngine().getPluginProcessor ({}, true, "gain-slot");
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), gain.name);
}
