#include "support/OfflineDeviceType.h"

juce::String OfflineDeviceType::Device::open (const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    opened = true;
    error.clear();
    return {};
}

void OfflineDeviceType::Device::close()
{
    stop();
    opened = false;
}

void OfflineDeviceType::Device::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened || newCallback == nullptr || callback != nullptr)
        return;

    newCallback->audioDeviceAboutToStart (this);
    callback = newCallback;
}

void OfflineDeviceType::Device::stop()
{
    if (auto* old = std::exchange (callback, nullptr))
        old->audioDeviceStopped();
}

bool OfflineDeviceType::install (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<OfflineDeviceType>());
    return manager.initialise (0, 2, nullptr, false).isEmpty() && currentDevice (manager) != nullptr;
}

OfflineDeviceType::Device* OfflineDeviceType::currentDevice (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<Device*> (manager.getCurrentAudioDevice());
}

juce::StringArray OfflineDeviceType::getDeviceNames (bool wantInputNames) const
{
    return wantInputNames ? juce::StringArray() : juce::StringArray { "Offline" };
}

int OfflineDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return ! asInput && dynamic_cast<Device*> (device) != nullptr ? 0 : -1;
}

juce::AudioIODevice* OfflineDeviceType::createDevice (const juce::String& outputName, const juce::String&)
{
    return outputName.isEmpty() || outputName == "Offline" ? new Device() : nullptr;
}
