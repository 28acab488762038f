#pragma once

#include "audio/MidiOutputDevices.h"

/** The system's MIDI outputs, reached through juce::MidiOutput. */
class SystemMidiOutputDevices final : public MidiOutputDevices
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const override;
    std::unique_ptr<Port> openDevice (const juce::String& identifier) override;
};
