#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The VST3 plug-in types the system knows, and the blacklist of files that failed to scan.
    Message thread. */
class PluginManager
{
public:
    PluginManager();
    ~PluginManager();

    /** Restores the known list (types and blacklist) from the settings; null does nothing. */
    void loadPluginList (juce::PropertiesFile* settings);

    /** Stores the known list under "pluginList"; the settings file saves itself. */
    void savePluginList (juce::PropertiesFile* settings);

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }

    static inline const juce::String pluginListXmlTag { "pluginList" };

private:
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginManager)
};
