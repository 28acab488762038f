#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>

/** A device type that lists the devices afresh on every scanForDevices, as JUCE's device types
    promise. JUCE's ALSA type lists them once in its life and then never again, so a device that
    turned up after the start (a USB interface plugged in, an ALSA configuration written) never
    showed in the device selector until a restart. This type hands every question to an instance
    of the wrapped type made at the latest scan. A device does not depend on the instance that
    listed it, so an open device keeps running across scans. The devices it makes are
    supervised (DeviceSupervisor::supervise), so that none can hold the window in its close.
    Message thread only. */
class RescanningDeviceType : public juce::AudioIODeviceType
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

    /** `typeName` must be the name of the type that `create` makes. */
    RescanningDeviceType (const juce::String& typeName, Factory create);
    ~RescanningDeviceType() override;

    /** Gives a device manager that has no device types yet the types it would make itself,
        each as a RescanningDeviceType. Call it before the manager is initialised. */
    static void installInto (juce::AudioDeviceManager&);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    Factory create;
    std::unique_ptr<juce::AudioIODeviceType> scanned; // null until the first scan

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RescanningDeviceType)
};
