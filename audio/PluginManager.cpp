/*
 * Keeps the list of known plug-ins, loads and saves it with the custom search folders, and runs
 * scans that fill it in the background. scanForPlugins hands a PluginScanThread references to the
 * list, the progress and the current name; nameLock guards the name and the list's blacklist.
 * While it runs, a timer passes progress to the listeners, and a completion on the message thread
 * ends the scan. The scanning flag admits one scan at a time and is cleared only by that
 * completion.
 */
#include "audio/PluginManager.h"

#include <utility>

void PluginManager::Listener::pluginScanProgress (const juce::String&, float) {}
void PluginManager::Listener::pluginScanFinished() {}

PluginManager::PluginManager (juce::FileSearchPath searchPaths_, juce::File scanWorkerExecutable_)
    : searchPaths (std::move (searchPaths_)), scanWorkerExecutable (std::move (scanWorkerExecutable_))
{
    addDefaultFormatsToManager (formatManager);
}

PluginManager::~PluginManager()
{
    // Comes first so that no progress callback runs while the scan thread and the members are
    // being taken down.
    stopTimer();

    if (scanThread != nullptr)
    {
        scanThread->signalThreadShouldExit();
        scanThread->waitForThreadToExit (5000);

        // Waits on if five seconds were not enough: the thread uses members released below.
        scanThread.reset();
    }
}

void PluginManager::addDefaultFormatsToManager (juce::AudioPluginFormatManager& manager)
{
    // The manager takes ownership of the format.
    manager.addFormat (new juce::VST3PluginFormat());
}

juce::FileSearchPath PluginManager::getDefaultSearchPaths()
{
    // A temporary manager gives the same formats as a real instance, so the default folders can be
    // had before a PluginManager exists.
    juce::AudioPluginFormatManager formats;
    addDefaultFormatsToManager (formats);

    juce::FileSearchPath paths;
    for (auto* format : formats.getFormats())
        paths.addPath (format->getDefaultLocationsToSearch());
    return paths;
}

juce::FileSearchPath PluginManager::getFoldersToSearch() const
{
    // Works on a copy, so searchPaths keeps only the folders given at construction and custom ones
    // do not pile up from scan to scan.
    auto folders = searchPaths;
    folders.addPath (customSearchPaths);
    return folders;
}

PluginProblem PluginManager::findProblem (const juce::String& pluginId) const
{
    // An id missing from the list counts as not found, even if its file is on disk; only a listed
    // type gets the file check.
    if (const auto type = knownPluginList.getTypeForIdentifierString (pluginId))
        return findProblem (*type);

    return { PluginProblem::Kind::notFound, {} };
}

PluginProblem PluginManager::findProblem (const juce::PluginDescription& type) const
{
    // A type whose format is not registered here falls through to notFound, while a registered
    // format whose file has gone gives fileNotFound with the path or identifier.
    for (auto* format : formatManager.getFormats())
        if (format->getName() == type.pluginFormatName)
            return format->doesPluginStillExist (type) ? PluginProblem()
                                                       : PluginProblem { PluginProblem::Kind::fileNotFound, type.fileOrIdentifier };

    return { PluginProblem::Kind::notFound, {} };
}

void PluginManager::loadPluginList (juce::PropertiesFile* settings)
{
    if (settings == nullptr)
        return;

    // Without a stored list the present one stays, whereas the custom folders below are replaced
    // even when their key is missing, and are then empty.
    if (auto xml = settings->getXmlValue (pluginListXmlTag))
    {
        const juce::ScopedLock lock (nameLock);
        knownPluginList.recreateFromXml (*xml);
    }

    customSearchPaths = juce::FileSearchPath (settings->getValue (pluginSearchPathsKey, {}));
}

void PluginManager::savePluginList (juce::PropertiesFile* settings)
{
    if (settings == nullptr)
        return;

    std::unique_ptr<juce::XmlElement> xml;

    {
        // The scan thread writes the blacklist under this lock, and the list does not guard it.
        const juce::ScopedLock lock (nameLock);
        // Built into a local, so the lock is released before the settings are touched.
        xml = knownPluginList.createXml();
    }

    settings->setValue (pluginListXmlTag, xml.get());
}

juce::FileSearchPath PluginManager::getCustomSearchPaths (juce::PropertiesFile* settings) const
{
    if (settings == nullptr)
        return {};

    // Reads the stored setting, not the customSearchPaths member that scans use.
    return juce::FileSearchPath (settings->getValue (pluginSearchPathsKey, {}));
}

void PluginManager::setCustomSearchPaths (const juce::FileSearchPath& paths, juce::PropertiesFile* settings)
{
    if (settings == nullptr)
        return;

    settings->setValue (pluginSearchPathsKey, paths.toString());
    // Written out at once, unlike the plug-in list, which savePluginList only places in the
    // settings.
    settings->saveIfNeeded();
    customSearchPaths = paths;
}

void PluginManager::scanForPlugins (std::function<void()> onComplete)
{
    // A request during a scan is dropped together with its onComplete, which is then never called.
    if (scanning)
        return;

    scanning = true;
    scanProgress = 0.0f;

    {
        // Every scan tries again what earlier scans blacklisted.
        const juce::ScopedLock lock (nameLock);
        knownPluginList.clearBlacklistedFiles();
    }

    // Runs on the message thread; dropped when the manager has gone before it was delivered.
    auto completion = [manager = juce::WeakReference<PluginManager> (this), onComplete = std::move (onComplete)] {
        if (manager == nullptr)
            return;

        manager->stopTimer();
        // Cleared before the callbacks, so a listener or onComplete that asks for another scan is
        // not turned away by the guard.
        manager->scanning = false;
        manager->listeners.call ([] (Listener& listener) { listener.pluginScanFinished(); });

        if (onComplete != nullptr)
            onComplete();
    };

    // The previous thread has posted its completion already; its deletion waits for its end.
    auto previousThread = std::exchange (scanThread,
                                         std::make_unique<PluginScanThread> (formatManager,
                                                                             knownPluginList,
                                                                             getFoldersToSearch(),
                                                                             scanWorkerExecutable,
                                                                             scanProgress,
                                                                             currentPluginName,
                                                                             nameLock,
                                                                             std::move (completion)));
    // Must come before startThread: both threads work on the same list, progress and name, so the
    // old one has to be gone before the new one runs.
    previousThread.reset();

    // Listeners hear of progress about ten times a second, however fast the scan moves.
    startTimer (100);
    scanThread->startThread();
}

void PluginManager::stopScan()
{
    // Only asks the thread to stop and does not wait. The scanning flag stays set until the
    // completion has run, so a new scan is refused until then.
    if (scanThread != nullptr)
        scanThread->signalThreadShouldExit();
}

void PluginManager::timerCallback()
{
    const auto progress = scanProgress.load();
    juce::String name;

    {
        const juce::ScopedLock lock (nameLock);
        // Copied under the lock so that the listeners are called without it and cannot hold up the
        // scan thread.
        name = currentPluginName;
    }

    listeners.call ([&] (Listener& listener) { listener.pluginScanProgress (name, progress); });
}
