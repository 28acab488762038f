#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

/** The MIDI outputs the engine may send to: the system's ALSA outputs in the application
    (SystemMidiOutputDevices), a recorder in tests. Message thread only. */
class MidiOutputDevices
{
public:
    /** One open output. */
    class Port
    {
    public:
        virtual ~Port() = default;

        /** Sends at once, without scheduling. */
        virtual void sendMessageNow (const juce::MidiMessage&) = 0;
    };

    virtual ~MidiOutputDevices() = default;

    /** The outputs present now, in the system's order. */
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const = 0;

    /** Opens the output with this identifier; null when it cannot be opened. */
    virtual std::unique_ptr<Port> openDevice (const juce::String& identifier) = 0;
};
