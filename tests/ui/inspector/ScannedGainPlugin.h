#pragma once

#include "audio/PluginManager.h"
#include "support/MessagePump.h"
#include "support/PluginFixtures.h"

/** A plug-in manager whose known list holds the test gain plug-in, found by a real scan with
    the real worker (the Tolvo executable). */
struct ScannedGainPlugin
{
    ScannedGainPlugin()
    {
        folder.createDirectory();
        PluginFixtures::linkBundles (folder, { PluginFixtures::gain });
        juce::PropertiesFile::Options options;
        options.applicationName = "Tolvo";
        options.filenameSuffix = ".settings";
        settings = std::make_unique<juce::PropertiesFile> (temp.getChildFile ("Tolvo.settings"), options);
        manager.setCustomSearchPaths (juce::FileSearchPath (folder.getFullPathName()), settings.get());

        bool done = false;
        manager.scanForPlugins ([&done] { done = true; });
        pumpMessagesUntil ([&done] { return done; }, 30000);
    }

    juce::PluginDescription description() const
    {
        const auto types = manager.getKnownPluginList().getTypes();
        return types.isEmpty() ? juce::PluginDescription() : types.getFirst();
    }

    PluginFixtures::TemporaryFolder temp;
    juce::File folder = temp.getChildFile ("plugins");
    std::unique_ptr<juce::PropertiesFile> settings;
    mutable PluginManager manager { PluginFixtures::app };
};
