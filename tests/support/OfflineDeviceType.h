#pragma once

#include "support/OfflineAudioDevice.h"

/** A device manager's only device type: one offline output device that starts and stops its
    callbacks as a sound card does (no blocks are rendered: tests call the callback themselves)
    and can fail like one that is unplugged. */
class OfflineDeviceType : public juce::AudioIODeviceType
{
public:
    /** The device the type makes: stops playing, with an error, when told to fail. */
    class Device : public OfflineAudioDevice
    {
    public:
        Device() : OfflineAudioDevice (48000.0, 512) {}
        ~Device() override { close(); }

        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override;
        void close() override;
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override { return callback != nullptr && error.isEmpty(); }
        juce::String getLastError() override { return error; }

        /** Reports an error from now on, as JUCE's ALSA device does after an underrun it
            recovers from as well as after one it does not: it has stopped only when no blocks
            follow (this device renders none by itself). */
        void fail (const juce::String& reason) { error = reason; }

    private:
        juce::AudioIODeviceCallback* callback = nullptr;
        juce::String error;
        bool opened = false;
    };

    OfflineDeviceType() : juce::AudioIODeviceType ("Offline") {}

    /** Gives the manager this type only and opens its device (0 inputs, 2 outputs). */
    static bool install (juce::AudioDeviceManager& manager);
    /** The manager's current device, when it is one of these. */
    static Device* currentDevice (juce::AudioDeviceManager& manager);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;
};
