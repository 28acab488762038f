#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>

#include "audio/PluginProblem.h"
#include "audio/PluginScanThread.h"

/** The VST3 plug-in types the system knows, the blacklist of files that failed to scan, and the
    user's extra plug-in folders. Finds new plug-ins by scanning each file in a child process of
    the program's own executable (the scan worker), one at a time, on a "PluginScanner" thread.
    Every public operation runs on the message thread.

    It searches the folders its owner hands it, then the user's extra ones. The application hands
    the format's default folders (getDefaultSearchPaths); a test hands its fixture folders, so that
    what the machine has installed never reaches it. */
class PluginManager : private juce::Timer
{
public:
    /** Told about a scan on the message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pluginScanProgress (const juce::String& name, float progress);
        virtual void pluginScanFinished();
    };

    /** Every scan searches `searchPaths` (none by default), then the extra folders. The worker is
        the program's own executable; a host that is not the program (a test) names one that is. */
    explicit PluginManager (
        juce::FileSearchPath searchPaths = {},
        juce::File scanWorkerExecutable = juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    /** Stops the scan thread before anything it uses is released. */
    ~PluginManager() override;

    /** Registers the plug-in formats the system hosts: exactly one, "VST3". */
    static void addDefaultFormatsToManager (juce::AudioPluginFormatManager& manager);

    /** The folders those formats name for their plug-ins, in their order; for VST3 on Linux
        ~/.vst3, /usr/lib/vst3 and /usr/local/lib/vst3. */
    static juce::FileSearchPath getDefaultSearchPaths();

    /** What the next scan searches: the folders handed to the constructor, then each extra folder
        not among them. */
    juce::FileSearchPath getFoldersToSearch() const;

    /** What the known list and the disk tell against creating the plug-in this identifier
        (`juce::PluginDescription::createIdentifierString`) names, without loading it: not found
        when no known type has it, file not found when the type's file is gone; none otherwise. */
    PluginProblem findProblem (const juce::String& pluginId) const;

    /** The same for a type of the known list: file not found when its file is gone. */
    PluginProblem findProblem (const juce::PluginDescription& type) const;

    /** Restores the known list (types and blacklist) and the extra folders; null does nothing. */
    void loadPluginList (juce::PropertiesFile* settings);

    /** Stores the known list under "pluginList"; the settings file saves itself. Safe while a scan
        runs. Null does nothing. */
    void savePluginList (juce::PropertiesFile* settings);

    /** The extra folders as stored in the settings (not the ones in use); empty for null. */
    juce::FileSearchPath getCustomSearchPaths (juce::PropertiesFile* settings) const;

    /** Stores the extra folders, saves the settings and uses them from the next scan on; null does
        nothing. */
    void setCustomSearchPaths (const juce::FileSearchPath& paths, juce::PropertiesFile* settings);

    /** Starts a scan unless one runs; onComplete is called on the message thread when it ends. A
        request while a scan runs is ignored and its onComplete never called. */
    void scanForPlugins (std::function<void()> onComplete);

    /** Asks a running scan to end soon; it then completes as usual. */
    void stopScan();

    juce::AudioPluginFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::KnownPluginList& getKnownPluginList() noexcept { return knownPluginList; }
    const juce::KnownPluginList& getKnownPluginList() const noexcept { return knownPluginList; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    static inline const juce::String pluginListXmlTag { "pluginList" };
    static inline const juce::String pluginSearchPathsKey { "pluginSearchPaths" };

private:
    /** The 100 ms progress report of a running scan. */
    void timerCallback() override;

    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPluginList;
    std::atomic<bool> scanning { false };
    std::unique_ptr<PluginScanThread> scanThread;
    juce::ListenerList<Listener> listeners;
    juce::FileSearchPath customSearchPaths;
    std::atomic<float> scanProgress { 0.0f };
    juce::String currentPluginName;
    juce::CriticalSection nameLock;
    const juce::FileSearchPath searchPaths;
    const juce::File scanWorkerExecutable;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginManager)
};
