#include <gtest/gtest.h>

#include "audio/DeviceSupervisor.h"
#include "audio/ProcessEnd.h"
#include "audio/RescanningDeviceType.h"
#include "support/OfflineAudioDevice.h"

namespace
{
/** A type whose device tells it when the device's channels change, as JUCE's JACK device tells
    its type when its ports are connected or taken off. */
struct TypeCalledBack : juce::AudioIODeviceType
{
    struct Device : OfflineAudioDevice
    {
        explicit Device (TypeCalledBack& t) : OfflineAudioDevice (48000.0, 512), type (t) {}
        bool isOpen() override { return false; } // closed as it is, never left behind
        void channelsChanged() { type.callDeviceChangeListeners(); }
        TypeCalledBack& type;
    };

    TypeCalledBack() : juce::AudioIODeviceType ("CalledBack") { ++alive; }
    ~TypeCalledBack() override { --alive; }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool input) const override { return input ? juce::StringArray() : juce::StringArray ("Device"); }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice*, bool) const override { return 0; }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new Device (*this); }

    static inline int alive = 0;
};

struct ListChanges : juce::AudioIODeviceType::Listener
{
    void audioDeviceListChanged() override { ++count; }
    int count = 0;
};
} // namespace

TEST (RescanningDeviceType, ATypeItsDevicesCallBackLivesWhileTheyDoAndWhatTheyTellItReachesTheListeners)
{
    {
        ProcessEnd end;
        RescanningDeviceType type (
            "CalledBack", [] { return std::make_unique<TypeCalledBack>(); }, end, true);
        ListChanges listener;
        type.addListener (&listener);
        type.scanForDevices();
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("Device", {}));
        ASSERT_NE (device, nullptr);

        // Scanned anew (the preferences opened): the device still has the instance that made it.
        type.scanForDevices();
        ASSERT_EQ (TypeCalledBack::alive, 2);
        auto* made = dynamic_cast<TypeCalledBack::Device*> (DeviceSupervisor::unwrap (device.get()));
        ASSERT_NE (made, nullptr);
        made->channelsChanged();
        EXPECT_EQ (listener.count, 1) << "the device manager hears of it";

        device.reset();
        EXPECT_EQ (TypeCalledBack::alive, 1) << "it goes with its last device";
        type.removeListener (&listener);
    }
    EXPECT_EQ (TypeCalledBack::alive, 0);
}
