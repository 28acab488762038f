#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

/** The output device the user chose (type, device, sample rate, block size), kept in the user
    settings under `audioDeviceState` as the device manager's own state
    (juce::AudioDeviceManager::createStateXml), and opened again at the next start.

    Only a choice is kept: a start that opened the default device, or a device that stopped,
    leaves the saved choice as it is, so a JACK device chosen once is opened again at the first
    start that finds its server running. Message thread only. */
class SavedDeviceSetup : private juce::ChangeListener
{
public:
    static inline const juce::String settingsKey { "audioDeviceState" };

    /** What a start opened, in words for the user. */
    struct Opened
    {
        juce::String notReopened; // the saved device could not be opened: which, and why
        juce::String noOutput;    // why no output device opened at all; empty when one did
    };

    /** Opens the device saved in `settings` (null: none) with no inputs and two outputs; where
        none is saved or it cannot be opened, the default device. Saved text that is not a
        device setup this application wrote (not XML, another element, a value it cannot use)
        is ignored with a line in the log. */
    static Opened open (juce::AudioDeviceManager&, juce::PropertiesFile* settings);

    /** From now on, every device the user chooses is written to `settings` (null: none) at once,
        and once more when this goes. */
    SavedDeviceSetup (juce::AudioDeviceManager&, juce::PropertiesFile* settings);
    ~SavedDeviceSetup() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void keep();

    juce::AudioDeviceManager& devices;
    juce::PropertiesFile* settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavedDeviceSetup)
};
