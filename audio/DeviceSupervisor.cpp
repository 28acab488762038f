#include "audio/DeviceSupervisor.h"

#include "audio/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
/** A device with what is known of its thread. Once open, the device runs this as its callback
    at every block, whoever it is started for (without anyone, it is given silence), so the time
    of its last call and the thread that made it are known at any moment. */
class Relayed : private juce::AudioIODeviceCallback
{
public:
    Relayed (std::unique_ptr<juce::AudioIODevice> d, std::shared_ptr<const void> m, juce::AudioIODevice& shownAs)
        : maker (std::move (m)), device (std::move (d)), owner (shownAs)
    {
    }

    ~Relayed() override
    {
        device->stop();
        device.reset(); // closed by its destructor, before this callback goes
    }

    juce::AudioIODevice& get() const noexcept { return *device; }
    int getThread() const noexcept { return thread.load (std::memory_order_relaxed); }

    /** The device calls back `callback` (none: silence) from now on; the one before is told it
        stopped. The device's own start and stop hand its callback over under its lock, so
        `target` changes only while nothing is relayed. */
    void relayTo (juce::AudioIODeviceCallback* callback)
    {
        detach();
        target = callback;
        if (device->isOpen())
            device->start (this);
    }

    /** The device calls nothing back any more. A stop only hands the callback over, outside
        any write, so it never waits on one. A callback whose device stopped itself hears of it
        here, on this thread. */
    void detach()
    {
        device->stop();
        if (auto* told = tellable(); stopUntold.exchange (false) && told != nullptr)
            told->audioDeviceStopped();
        target = nullptr;
    }

    /** Whether the device stopped itself since it was opened (JUCE's JACK device does when its
        server goes away): it calls nothing back and says it is closed. */
    bool hasStoppedItself() const noexcept { return stoppedItself.load(); }

    /** The device is about to open: a new thread calls from now on, and has not yet. */
    void opening()
    {
        stoppedItself.store (false);
        stopUntold.store (false);
        thread.store (0, std::memory_order_relaxed);
        lastCall.store (juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    }

    juce::uint32 getCalls() const noexcept { return calls.load (std::memory_order_relaxed); }

    /** Whether the device's thread has been inside the callback it relays to for
        `stuckAfterMs`: the callback (a plug-in it runs) does not return. That thread holds the
        locks the device and its manager keep their callbacks under, so stopping or starting a
        device (the manager's start calls back under its lock) would wait on it for good. */
    bool isStuckInCallback() const noexcept
    {
        const auto since = callbackSince.load (std::memory_order_relaxed);
        return since != 0 && juce::Time::getMillisecondCounter() - since >= DeviceSupervisor::stuckAfterMs;
    }

    /** Left as it is, stuck in the callback: should the callback return after all, the device
        is given silence from then on and calls no one back. */
    void orphan() noexcept { orphaned.store (true); }

    /** The callback, unless the device was orphaned: it may be gone by then. */
    juce::AudioIODeviceCallback* tellable() const noexcept { return orphaned.load() ? nullptr : target; }

    /** Whether closing the device now waits on nothing: it has called since `callsSeen`, or its
        thread has ended. */
    bool closableSince (juce::uint32 callsSeen) const
    {
        // One that closed itself on a library's thread is deleted only once that thread ended:
        // JUCE's JACK device leaves its callbacks with the library, which may still call them.
        if (hasStoppedItself())
            return DeviceSupervisor::lookAtThread (stoppedBy.load()) == DeviceSupervisor::ThreadState::ended;
        return getCalls() != callsSeen || DeviceSupervisor::lookAtThread (getThread()) == DeviceSupervisor::ThreadState::ended;
    }

    /** Whether the device can be closed without waiting on its thread, waiting for it to call
        once more for at most `stuckAfterMs` from its last call: a device that runs calls within
        a block, one that stopped long ago is given no time at all. False for a device whose
        thread lives on without calling, or cannot be looked at. */
    bool stillCalls() const
    {
        const auto seen = getCalls();
        for (;;)
        {
            if (closableSince (seen))
                return true;
            if (juce::Time::getMillisecondCounter() - lastCall.load (std::memory_order_relaxed) >= DeviceSupervisor::stuckAfterMs)
                return false;
            juce::Thread::sleep (2);
        }
    }

private:
    // juce::AudioIODeviceCallback, from the device: its thread for the blocks, the message thread
    // for the rest.
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override
    {
        if (thread.load (std::memory_order_relaxed) == 0)
            thread.store ((int) ::gettid(), std::memory_order_relaxed);
        const auto now = juce::Time::getMillisecondCounter();
        lastCall.store (now, std::memory_order_relaxed);
        calls.fetch_add (1, std::memory_order_relaxed);

        if (target != nullptr && ! orphaned.load())
        {
            callbackSince.store (now == 0 ? 1 : now, std::memory_order_relaxed);
            target->audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
            callbackSince.store (0, std::memory_order_relaxed);
            return;
        }

        for (int i = 0; i < numOutputs; ++i)
            if (outputs[i] != nullptr)
                juce::FloatVectorOperations::clear (outputs[i], numSamples);
    }

    void audioDeviceAboutToStart (juce::AudioIODevice*) override
    {
        if (auto* told = tellable())
            told->audioDeviceAboutToStart (&owner);
    }

    void audioDeviceStopped() override
    {
        // JUCE's JACK device closes itself on a thread of the JACK library when its server goes
        // away. What the callback does at a stop (the engine takes its lock and frees what it
        // played) belongs to the message thread: it is told there, when the device is closed.
        if (! juce::MessageManager::existsAndIsCurrentThread())
        {
            stoppedBy.store ((int) ::gettid());
            stopUntold.store (true);
            stoppedItself.store (true);
            return;
        }

        if (auto* told = tellable())
            told->audioDeviceStopped();
    }

    void audioDeviceError (const juce::String& message) override
    {
        if (auto* told = tellable())
            told->audioDeviceError (message);
    }

    std::shared_ptr<const void> maker; // the type that made the device, which it may call
    std::unique_ptr<juce::AudioIODevice> device;
    juce::AudioIODevice& owner;                    // the device the callbacks are told about
    juce::AudioIODeviceCallback* target = nullptr; // changed only while the device relays nothing
    std::atomic<int> thread { 0 };                 // the thread calling back since the device opened
    std::atomic<juce::uint32> lastCall { 0 };      // when it last did, or the device opened
    std::atomic<juce::uint32> calls { 0 };         // counts on past the largest value to 0
    std::atomic<bool> stoppedItself { false };     // since it was opened
    std::atomic<int> stoppedBy { 0 };              // the thread it stopped itself on
    std::atomic<bool> stopUntold { false };        // that stop, not yet told to the callback
    std::atomic<juce::uint32> callbackSince { 0 }; // when the thread went into the callback; 0: not in it
    std::atomic<bool> orphaned { false };          // left behind while in the callback
};

/** A device whose thread was stuck when it was to close, kept running on silence until closing it
    waits on nothing. */
class LeftBehind : public ProcessEnd::Remnant
{
public:
    explicit LeftBehind (std::unique_ptr<Relayed> d) : device (std::move (d)), callsWhenLeft (device->getCalls()) {}

    ~LeftBehind() override
    {
        juce::Logger::writeToLog ("The audio device \"" + device->get().getName() + "\" that was left open lets go and is closed");
    }

    // Its thread gone, or calling again, the device's close waits on nothing.
    bool hasLetGo() override { return device->closableSince (callsWhenLeft); }

    bool isStuckInCallback() const noexcept { return device->isStuckInCallback(); }

private:
    std::unique_ptr<Relayed> device;
    const juce::uint32 callsWhenLeft;
};

/** Whether some device's thread is stuck in the callback it relays to (see isStuckInCallback). */
bool anyStuckInCallback (const Relayed* current, const ProcessEnd& end)
{
    if (current != nullptr && current->isStuckInCallback())
        return true;
    return end.anyLeft<LeftBehind> ([] (const LeftBehind& left) { return left.isStuckInCallback(); });
}
} // namespace

//==============================================================================================
/** The device a type made, as the device manager has it. At its close, a device whose thread
    lives on without calling is left behind instead of closed, since its own close would wait
    on that thread. */
class DeviceSupervisor::Device : public juce::AudioIODevice
{
public:
    Device (std::unique_ptr<juce::AudioIODevice> device, ProcessEnd& end, std::shared_ptr<const void> maker)
        : juce::AudioIODevice (device->getName(), device->getTypeName()),
          processEnd (end),
          relayed (std::make_unique<Relayed> (std::move (device), std::move (maker), *this))
    {
    }

    ~Device() override { close(); }

    juce::AudioIODevice* getInner() const noexcept { return relayed != nullptr ? &relayed->get() : nullptr; }
    int getCallingThread() const noexcept { return relayed != nullptr ? relayed->getThread() : 0; }
    bool isStuckInCallback() const noexcept { return relayed != nullptr && relayed->isStuckInCallback(); }
    /** Whether the device stopped itself and has finished closing: JUCE's JACK device clears its
        open flag last, on the library's thread, after it told its callback of the stop, and is
        not to be closed or deleted here before. */
    bool hasStoppedItself() const { return relayed != nullptr && relayed->hasStoppedItself() && ! relayed->get().isOpen(); }

    juce::StringArray getOutputChannelNames() override { return inner() ? inner()->getOutputChannelNames() : juce::StringArray(); }
    juce::StringArray getInputChannelNames() override { return inner() ? inner()->getInputChannelNames() : juce::StringArray(); }
    juce::Array<double> getAvailableSampleRates() override { return inner() ? inner()->getAvailableSampleRates() : juce::Array<double>(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner() ? inner()->getAvailableBufferSizes() : juce::Array<int>(); }
    int getDefaultBufferSize() override { return inner() ? inner()->getDefaultBufferSize() : 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int blockSize) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        // A device opens again by closing first, which would wait on a stuck thread.
        if (inner() && closingMayWait())
            leaveBehind();
        if (! inner())
            return leftBehindError();

        relayed->detach();
        relayed->opening();
        refusal.clear();
        auto error = inner()->open (inputs, outputs, rate, blockSize);
        if (error.isEmpty())
            relayed->relayTo (nullptr); // silence until the manager starts it
        return error;
    }

    void close() override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (! inner())
            return;

        if (relayed->hasStoppedItself())
        {
            leaveBehind ("it closed itself on a thread that may still call it");
            return;
        }

        if (closingMayWait())
        {
            leaveBehind();
            return;
        }

        relayed->detach();
        inner()->close();
    }

    bool isOpen() override { return inner() && inner()->isOpen(); }

    void start (juce::AudioIODeviceCallback* callback) override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        // The device manager's start calls its callbacks under the lock a thread stuck in one
        // of them holds: no device starts until the application does again.
        if (inner() && inner()->isOpen() && callback != nullptr && anyStuckInCallback (relayed.get(), processEnd))
        {
            refusal = "The sound is held by a plug-in that stopped answering. Save your session, then restart Tolvo.";
            return;
        }

        if (inner() && inner()->isOpen() && callback != nullptr)
        {
            refusal.clear();
            relayed->relayTo (callback);
            started = true;
        }
    }

    void stop() override
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (inner() && relayed->isStuckInCallback())
            leaveBehind ("its thread is stuck in what it calls back and stopping it would wait for good");
        else if (inner() && started)
            relayed->relayTo (nullptr);
        started = false;
    }

    bool isPlaying() override { return started && inner() && inner()->isPlaying(); }
    juce::String getLastError() override
    {
        if (refusal.isNotEmpty())
            return refusal;
        return inner() ? inner()->getLastError() : leftBehindError();
    }
    int getCurrentBufferSizeSamples() override { return inner() ? inner()->getCurrentBufferSizeSamples() : 0; }
    double getCurrentSampleRate() override { return inner() ? inner()->getCurrentSampleRate() : 0.0; }
    int getCurrentBitDepth() override { return inner() ? inner()->getCurrentBitDepth() : 0; }
    juce::BigInteger getActiveOutputChannels() const override { return inner() ? inner()->getActiveOutputChannels() : juce::BigInteger(); }
    juce::BigInteger getActiveInputChannels() const override { return inner() ? inner()->getActiveInputChannels() : juce::BigInteger(); }
    int getOutputLatencyInSamples() override { return inner() ? inner()->getOutputLatencyInSamples() : 0; }
    int getInputLatencyInSamples() override { return inner() ? inner()->getInputLatencyInSamples() : 0; }
    bool hasControlPanel() const override { return inner() && inner()->hasControlPanel(); }
    bool showControlPanel() override { return inner() && inner()->showControlPanel(); }
    bool setAudioPreprocessingEnabled (bool enabled) override { return inner() && inner()->setAudioPreprocessingEnabled (enabled); }
    int getXRunCount() const noexcept override { return inner() ? inner()->getXRunCount() : -1; }

private:
    juce::AudioIODevice* inner() const noexcept { return getInner(); }

    /** Whether closing the open device may wait on its thread stuck in a write: it calls back
        no more. A device with no channel in use is quiet by design, not stuck: JUCE's JACK device
        calls nothing back while a patchbay has taken its ports off every other, and its thread
        runs on in the library. */
    bool closingMayWait() const
    {
        if (! inner()->isOpen())
            return false;
        if (inner()->getActiveOutputChannels().isZero() && inner()->getActiveInputChannels().isZero())
            return false;
        return ! relayed->stillCalls();
    }

    /** Stopped and kept, running on silence, until closing it waits on nothing. */
    void leaveBehind (const juce::String& why = "its thread is stuck and closing it would wait for good")
    {
        // A thread inside the callback holds the lock a stop takes: it is not waited on.
        if (relayed->isStuckInCallback())
            relayed->orphan();
        else
            relayed->relayTo (nullptr);
        started = false;
        juce::Logger::writeToLog ("The audio device \"" + getName() + "\" is left open: " + why);
        processEnd.leave (std::make_unique<LeftBehind> (std::move (relayed)));
    }

    juce::String leftBehindError() const
    {
        return "The audio device \"" + getName() + "\" is stuck and cannot be opened again until it lets go.";
    }

    ProcessEnd& processEnd;           // where the device goes when it is left behind
    std::unique_ptr<Relayed> relayed; // null once left behind
    bool started = false;
    juce::String refusal; // why the last start was refused; empty once started or opened

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Device)
};

//==============================================================================================
DeviceSupervisor::DeviceSupervisor (juce::AudioDeviceManager& d, std::function<juce::uint32()> signs, ProcessEnd* end)
    : devices (d),
      signsOfLife (std::move (signs)),
      ownEnd (end == nullptr ? std::make_unique<ProcessEnd>() : nullptr),
      processEnd (end != nullptr ? *end : *ownEnd)
{
}

DeviceSupervisor::~DeviceSupervisor() = default;

bool DeviceSupervisor::look()
{
    JUCE_ASSERT_MESSAGE_THREAD
    closeLeftBehind (processEnd);

    auto* device = devices.getCurrentAudioDevice();
    if (auto* supervised = dynamic_cast<Device*> (device); supervised != nullptr && supervised->hasStoppedItself())
    {
        stopped (*device);
        return true;
    }

    const bool open = device != nullptr && device->isOpen();
    if (open)
        reason.clear(); // a device runs, or is being watched: an older reason is past

    // JUCE's JACK device calls back only while one of its ports is connected: one taken off
    // every port (in a patchbay) is quiet, not stopped.
    // A render held up in what it calls (a plug-in that does not return) keeps the device from
    // calling back: that is told by whoever tells the render's trouble, not as a stopped device.
    const bool heldUp = renderHeldUp != nullptr && renderHeldUp();
    const bool watched = open && ! device->getActiveOutputChannels().isZero() && ! heldUp;
    if (! watch.look (watched, signsOfLife(), juce::Time::getMillisecondCounter()))
        return false;

    stopped (*device);
    return true;
}

juce::String DeviceSupervisor::nameOf (const juce::String& device, const juce::String& type)
{
    // A JACK device is named after the server's client it plays to ("system"): the type tells.
    return "\"" + device + "\"" + (type == "JACK" ? " (JACK)" : "");
}

void DeviceSupervisor::stopped (juce::AudioIODevice& device)
{
    // JUCE's ALSA device keeps no error from the write that ended it, but a device may have one.
    // One that stopped itself closed with its JACK server.
    auto error = device.getLastError();
    if (auto* supervised = dynamic_cast<Device*> (&device); error.isEmpty() && supervised != nullptr && supervised->hasStoppedItself())
        error = device.getTypeName() == "JACK" ? "its JACK server has gone away. Once it runs again, choose the device again."
                                               : "it closed itself.";
    reason = "The audio device " + nameOf (device.getName(), device.getTypeName()) + " stopped"
             + (error.isNotEmpty() ? ": " + error : juce::String ("."));
    juce::Logger::writeToLog ("Audio device stopped: " + reason);

    // The window first: a take ends as Stop ends it, while the device is still there.
    if (onStopped != nullptr)
        onStopped (reason);

    // Closed, so that choosing it (or another) in the preferences opens it afresh; a selector
    // that is open shows that none runs. A device stuck in a write is left behind here.
    devices.closeAudioDevice();
    devices.sendChangeMessage();
}

juce::String DeviceSupervisor::whyNoOutput() const
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto* device = devices.getCurrentAudioDevice(); device != nullptr && device->isOpen())
        return {};

    return reason.isNotEmpty() ? reason : juce::String ("No audio output device is open.");
}

void DeviceSupervisor::failedToOpen (const juce::String& why)
{
    JUCE_ASSERT_MESSAGE_THREAD
    reason = why;
}

//==============================================================================================
DeviceSupervisor::ThreadState DeviceSupervisor::lookAtThread (int tid, const juce::File& tasks)
{
    if (tid <= 0)
        return ThreadState::unknown;

    // The caller's own thread is listed wherever the list can be read at all: where it is not,
    // the list says nothing either way.
    if (! tasks.getChildFile (juce::String ((int) ::gettid())).isDirectory())
        return ThreadState::unknown;

    return tasks.getChildFile (juce::String (tid)).isDirectory() ? ThreadState::lives : ThreadState::ended;
}

juce::AudioIODevice* DeviceSupervisor::supervise (juce::AudioIODevice* device, ProcessEnd& end, std::shared_ptr<const void> maker)
{
    return device != nullptr ? new Device (std::unique_ptr<juce::AudioIODevice> (device), end, std::move (maker)) : nullptr;
}

juce::AudioIODevice* DeviceSupervisor::unwrap (juce::AudioIODevice* device)
{
    if (auto* supervised = dynamic_cast<Device*> (device))
        return supervised->getInner();
    return device;
}

bool DeviceSupervisor::isStuckInCallback (juce::AudioIODevice* device)
{
    if (auto* supervised = dynamic_cast<Device*> (device))
        return supervised->isStuckInCallback();
    return false;
}

int DeviceSupervisor::callingThreadOf (juce::AudioIODevice* device)
{
    if (auto* supervised = dynamic_cast<Device*> (device))
        return supervised->getCallingThread();
    return 0;
}

int DeviceSupervisor::getNumLeftBehind (const ProcessEnd& end)
{
    return end.getNumLeft<LeftBehind>();
}

int DeviceSupervisor::closeLeftBehind (ProcessEnd& end)
{
    return end.closeWhatLetGo<LeftBehind>();
}
