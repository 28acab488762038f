/*
 * Runs one thread for each opening of a device, which hands blocks to the current callback until
 * the device closes or its count of blocks runs out. start and stop swap that callback under the
 * lock held during each block, so the thread can run with none set. At a count of 0, flags set
 * from other threads decide whether it ends, closes the device or waits to be released.
 */
#include "support/OfflineDeviceType.h"

#include "audio/DeviceSupervisor.h"
#include "audio/RescanningDeviceType.h"

/** The device's thread: one block per block's worth of time, until told to stop or out of
    blocks. */
class OfflineDeviceType::Device::Caller : public juce::Thread
{
public:
    explicit Caller (Device& d) : juce::Thread ("Offline device"), device (d) {}
    ~Caller() override { stopThread (5000); }

    void run() override
    {
        const double blockMs = 1000.0 * device.getCurrentBufferSizeSamples() / device.getCurrentSampleRate();
        // Moves on by one block (512 samples at 48 kHz: about 10.67 ms) whatever the wait really
        // took, so the fraction cut from one wait is made up later and a late thread calls without
        // waiting until it has caught up.
        auto due = juce::Time::getMillisecondCounterHiRes();

        while (! threadShouldExit())
        {
            if (device.blocksLeft.load() == 0)
            {
                if (device.closesItself.load())
                {
                    // Cleared before stop, so a callback that asks during audioDeviceStopped finds
                    // the device closed. Calling close here would destroy this Caller from inside
                    // its own run.
                    device.opened.store (false);
                    device.stop();
                    return;
                }
                if (! device.sticks.load())
                    return;

                // A write that does not return until it is let go.
                device.inStuckWrite.store (true);
                device.released.wait (-1);
                device.inStuckWrite.store (false);
                if (device.releasedWriteFails.load())
                    return;
                device.sticks.store (false);
                device.blocksLeft.store (-1);
                continue;
            }

            device.callOnce();

            due += blockMs;
            if (const auto ms = due - juce::Time::getMillisecondCounterHiRes(); ms >= 1.0)
                wait ((int) ms);
        }
    }

private:
    Device& device;
};

OfflineDeviceType::Device::Device() : OfflineAudioDevice (48000.0, 512)
{
}

OfflineDeviceType::Device::~Device()
{
    // The thread uses the lock, the event and the flags, which are declared after caller and so
    // destroyed before it; it has to end while they still exist.
    close();
}

juce::String OfflineDeviceType::Device::open (const juce::BigInteger&, const juce::BigInteger&, double, int)
{
    close();
    opened.store (true);
    closesItself.store (false);
    error.clear();
    blocksCalled.store (0);
    caller = std::make_unique<Caller> (*this);
    caller->startThread();
    return {};
}

void OfflineDeviceType::Device::close()
{
    stop();
    caller.reset();
    opened.store (false);
}

void OfflineDeviceType::Device::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! opened.load() || newCallback == nullptr)
        return;

    stop();
    // Called before the callback is set, so no block reaches it until its preparation has
    // returned.
    newCallback->audioDeviceAboutToStart (this);
    const juce::ScopedLock lock (callbackLock);
    callback = newCallback;
}

void OfflineDeviceType::Device::stop()
{
    juce::AudioIODeviceCallback* old = nullptr;
    {
        const juce::ScopedLock lock (callbackLock);
        old = std::exchange (callback, nullptr);
    }

    // The exchange waited for a block in progress, so none can reach the old callback now. A
    // second stop finds null and tells nobody twice.
    if (old != nullptr)
        old->audioDeviceStopped();
}

bool OfflineDeviceType::Device::isPlaying()
{
    const juce::ScopedLock lock (callbackLock);
    return callback != nullptr && error.isEmpty();
}

void OfflineDeviceType::Device::callOnce()
{
    {
        const juce::ScopedLock lock (callbackLock);
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext (nullptr, 0, outputs.getArrayOfWritePointers(), outputs.getNumChannels(),
                                                        outputs.getNumSamples(), {});
    }

    blocksCalled.fetch_add (1);
    // Counts down only from above 0, so -1 stays endless. After stopCallingAfter (2), two blocks
    // take it to 1 and 0; a count stored meanwhile makes the exchange fail and is read again.
    for (auto left = blocksLeft.load(); left > 0 && ! blocksLeft.compare_exchange_weak (left, left - 1);)
    {
    }
}

bool OfflineDeviceType::install (juce::AudioDeviceManager& manager, ProcessEnd& end)
{
    manager.addAudioDeviceType (std::make_unique<RescanningDeviceType> (
        "Offline", [] { return std::make_unique<OfflineDeviceType>(); }, end));
    return manager.initialise (0, 2, nullptr, false).isEmpty() && currentDevice (manager) != nullptr;
}

OfflineDeviceType::Device* OfflineDeviceType::currentDevice (juce::AudioDeviceManager& manager)
{
    return dynamic_cast<Device*> (DeviceSupervisor::unwrap (manager.getCurrentAudioDevice()));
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

OfflineDeviceType::Rescue::Rescue (Device& device, int ms)
    : helper ([this, &device, ms] {
          // False means the time ran out before done was signalled; the write is then released as
          // failed, which ends the device's thread.
          if (! done.wait (ms))
              device.releaseStuckWrite();
      })
{
}

OfflineDeviceType::Rescue::~Rescue()
{
    done.signal();
    helper.join();
}
