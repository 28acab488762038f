#pragma once

#include "support/OfflineAudioDevice.h"

#include <atomic>
#include <memory>

/** A device manager's only device type: one offline output device that runs as a sound card
    does: from its opening a thread of its own calls back with a block of 512 samples at 48 kHz,
    paced at about the real-time rate, and its start and stop hand the callback over under the
    thread's lock. It can fail like a sound card. */
class OfflineDeviceType : public juce::AudioIODeviceType
{
public:
    class Device : public OfflineAudioDevice
    {
    public:
        Device();
        ~Device() override;

        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override;
        void close() override;
        bool isOpen() override { return opened; }
        void start (juce::AudioIODeviceCallback*) override;
        void stop() override;
        bool isPlaying() override;
        juce::String getLastError() override { return error; }

        /** Reports an error from now on and plays on, as JUCE's ALSA device does after an underrun
            it recovers from. */
        void fail (const juce::String& reason) { error = reason; }

        /** Its thread calls back `blocks` more times and then ends, calling nothing more, as JUCE's
            ALSA thread does after a write it cannot recover from (an interface pulled out): the
            device still says it is open and playing, with no error. Any thread. */
        void stopCallingAfter (int blocks) { blocksLeft.store (blocks); }

        /** Blocks its thread has called back with since the device opened. Any thread. */
        int getBlocksCalled() const noexcept { return blocksCalled.load(); }

    private:
        class Caller;
        void callOnce();

        std::unique_ptr<Caller> caller;
        juce::CriticalSection callbackLock;
        juce::AudioIODeviceCallback* callback = nullptr; // under callbackLock
        juce::AudioBuffer<float> outputs { 2, 512 };
        std::atomic<int> blocksLeft { -1 }; // below 0: no end
        std::atomic<int> blocksCalled { 0 };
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
