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
    mutable PluginManager manager { juce::FileSearchPath (folder.getFullPathName()), PluginFixtures::app };
};
