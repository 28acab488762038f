#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

class ProcessEnd;

/** A device type that lists the devices afresh on every scanForDevices, as JUCE's device types
    promise. JUCE's ALSA type lists them once in its life and then never again, so a device that
    turned up after the start (a USB interface plugged in, an ALSA configuration written) never
    showed in the device selector until a restart. This type hands every question to an instance
    of the wrapped type made at the latest scan. The devices it makes are supervised
    (DeviceSupervisor::supervise), so that none can hold the window in its close (one that would
    is left behind to the type's `ProcessEnd`), and each keeps
    the instance that made it: JUCE's JACK device calls its type back when its connections
    change, which this type passes on to its own listeners (the device manager).
    Message thread only. */
class RescanningDeviceType : public juce::AudioIODeviceType,
                             private juce::AudioIODeviceType::Listener
{
public:
    using Factory = std::function<std::unique_ptr<juce::AudioIODeviceType>()>;

    /** `typeName` must be the name of the type that `create` makes. With `devicesKeepTheirType`,
        an instance lives on after a scan until the last device it made is gone (a JACK device
        calls its type back); without, it goes at the next scan (JUCE's ALSA type resets the
        library's error handler when it goes, which the new instance then sets again). */
    RescanningDeviceType (const juce::String& typeName, Factory create, ProcessEnd& processEnd, bool devicesKeepTheirType = false);
    ~RescanningDeviceType() override;

    /** Gives a device manager that has no device types yet the types it would make itself,
        each as a RescanningDeviceType, and scans them (see rescan). Call it before the manager
        is initialised. Their devices that cannot be closed without waiting go to `processEnd`. */
    static void installInto (juce::AudioDeviceManager&, ProcessEnd& processEnd);

    /** Lists every device type's devices afresh, and offers only the types a device can be
        chosen from: a type after the first one (JACK, without a running server) is taken out of
        the manager while it lists no device and is not the type in use, and comes back once it
        lists one (a server started after the application), with the `ProcessEnd` of the types
        already there. */
    static void rescan (juce::AudioDeviceManager&);

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice*, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    void audioDeviceListChanged() override;
    static void offerTypesWithDevices (juce::AudioDeviceManager&);

    Factory create;
    ProcessEnd& processEnd;
    const bool devicesKeepTheirType;
    std::shared_ptr<juce::AudioIODeviceType> scanned;             // null until the first scan
    std::vector<std::weak_ptr<juce::AudioIODeviceType>> listened; // instances this type listens to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RescanningDeviceType)
};
