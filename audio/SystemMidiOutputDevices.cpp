/*
 * Wraps each juce::MidiOutput it opens in a port that owns it, so destroying the port closes the
 * device.
 */
#include "audio/SystemMidiOutputDevices.h"

namespace
{
class SystemPort final : public MidiOutputDevices::Port
{
public:
    explicit SystemPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
} // namespace

juce::Array<juce::MidiDeviceInfo> SystemMidiOutputDevices::getAvailableDevices() const
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiOutputDevices::Port> SystemMidiOutputDevices::openDevice (const juce::String& identifier)
{
    // A failed open comes back as null and is passed on as null, so no SystemPort is made around
    // an empty output, which sendMessageNow would dereference.
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<SystemPort> (std::move (output));

    return nullptr;
}
