#pragma once

#include "support/OfflineAudioDevice.h"

#include <atomic>
#include <memory>
#include <thread>

class ProcessEnd;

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
        bool isOpen() override { return opened.load(); }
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

        /** Its thread calls back `blocks` more times and then waits in a write that does not
            return until `releaseStuckWrite`, as JUCE's ALSA thread does when a pipe's reader
            stops reading or a sound server is suspended. Closing the device meanwhile waits
            for that thread. Any thread. */
        void stickAfter (int blocks)
        {
            sticks.store (true);
            blocksLeft.store (blocks);
        }
        /** Whether its thread waits in that write now. Any thread. */
        bool isInStuckWrite() const noexcept { return inStuckWrite.load(); }

        /** The stuck write returns: failing (the reader has gone), and the thread ends; or
            written (the reader reads again), and the device runs on. Any thread. */
        void releaseStuckWrite (bool fails = true)
        {
            releasedWriteFails.store (fails);
            released.signal();
        }

        /** Its thread calls back `blocks` more times and then closes the device, telling its
            callback that it stopped, and ends, as JUCE's JACK device does on a thread of the JACK
            library when its server goes away: the device then says it is closed. Any thread. */
        void closeItselfAfter (int blocks)
        {
            closesItself.store (true);
            blocksLeft.store (blocks);
        }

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
        std::atomic<bool> sticks { false }, releasedWriteFails { true }, inStuckWrite { false }, closesItself { false };
        juce::WaitableEvent released { true };
        juce::String error;
        std::atomic<bool> opened { false };
    };

    /** Lets a device's stuck write go after `ms`, unless this goes first: a close that waits
        on that write then ends the test rather than holding it for good. */
    class Rescue
    {
    public:
        Rescue (Device& device, int ms);
        ~Rescue();

    private:
        juce::WaitableEvent done;
        std::thread helper;
    };

    OfflineDeviceType() : juce::AudioIODeviceType ("Offline") {}

    /** Gives the manager this type only, as the application gives it its types (each device
        supervised, left behind to `end` when stuck), and opens its device (0 inputs, 2 outputs). */
    static bool install (juce::AudioDeviceManager& manager, ProcessEnd& end);
    /** The manager's current device, when it is (or runs) one of these. */
    static Device* currentDevice (juce::AudioDeviceManager& manager);

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override;
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override;
};
