/*
 * Describes the outputs from their count alone: names run from "Output 1" upwards, and a device
 * with two outputs reports channels 0 and 1 as active.
 */
#include "support/OfflineAudioDevice.h"

OfflineAudioDevice::OfflineAudioDevice (double rate, int size, int outputs)
    : juce::AudioIODevice ("Offline", "Offline"), sampleRate (rate), blockSize (size), numOutputs (outputs)
{
}

juce::StringArray OfflineAudioDevice::getOutputChannelNames()
{
    juce::StringArray names;
    for (int i = 0; i < numOutputs; ++i)
        names.add ("Output " + juce::String (i + 1));
    return names;
}

juce::BigInteger OfflineAudioDevice::getActiveOutputChannels() const
{
    juce::BigInteger channels;
    channels.setRange (0, numOutputs, true);
    return channels;
}
