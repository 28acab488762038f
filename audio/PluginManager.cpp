#include "audio/PluginManager.h"

PluginManager::PluginManager()
{
    // Only VST3 hosting is compiled in, so this registers exactly one format, "VST3".
    formatManager.addDefaultFormats();
}

PluginManager::~PluginManager() = default;

void PluginManager::loadPluginList (juce::PropertiesFile* settings)
{
    if (settings == nullptr)
        return;

    if (auto xml = settings->getXmlValue (pluginListXmlTag))
        knownPluginList.recreateFromXml (*xml);
}

void PluginManager::savePluginList (juce::PropertiesFile* settings)
{
    if (settings == nullptr)
        return;

    if (auto xml = knownPluginList.createXml())
        settings->setValue (pluginListXmlTag, xml.get());
}
