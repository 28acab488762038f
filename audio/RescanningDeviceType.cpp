#include "audio/RescanningDeviceType.h"

#include "audio/DeviceSupervisor.h"

RescanningDeviceType::RescanningDeviceType (const juce::String& typeName, Factory factory)
    : juce::AudioIODeviceType (typeName), create (std::move (factory))
{
}

RescanningDeviceType::~RescanningDeviceType() = default;

void RescanningDeviceType::installInto (juce::AudioDeviceManager& manager)
{
    juce::OwnedArray<juce::AudioIODeviceType> defaults;
    manager.createAudioDeviceTypes (defaults);

    for (auto* type : defaults)
    {
        const auto name = type->getTypeName();
        manager.addAudioDeviceType (std::make_unique<RescanningDeviceType> (name, [&manager, name] {
            juce::OwnedArray<juce::AudioIODeviceType> fresh;
            manager.createAudioDeviceTypes (fresh);
            for (int i = 0; i < fresh.size(); ++i)
                if (fresh[i]->getTypeName() == name)
                    return std::unique_ptr<juce::AudioIODeviceType> (fresh.removeAndReturn (i));
            return std::unique_ptr<juce::AudioIODeviceType>();
        }));
    }
}

void RescanningDeviceType::scanForDevices()
{
    // The old instance goes first: JUCE's ALSA type resets the library's error handler when it
    // goes, and the new one sets it again.
    scanned.reset();
    scanned = create();

    if (scanned != nullptr)
        scanned->scanForDevices();
}

juce::StringArray RescanningDeviceType::getDeviceNames (bool wantInputNames) const
{
    return scanned != nullptr ? scanned->getDeviceNames (wantInputNames) : juce::StringArray();
}

int RescanningDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return scanned != nullptr ? scanned->getDefaultDeviceIndex (forInput) : 0;
}

int RescanningDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return scanned != nullptr ? scanned->getIndexOfDevice (DeviceSupervisor::unwrap (device), asInput) : -1;
}

bool RescanningDeviceType::hasSeparateInputsAndOutputs() const
{
    return scanned == nullptr || scanned->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* RescanningDeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    return scanned != nullptr ? DeviceSupervisor::supervise (scanned->createDevice (outputDeviceName, inputDeviceName)) : nullptr;
}
