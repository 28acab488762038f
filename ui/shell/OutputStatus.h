#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include "audio/DeviceSupervisor.h"

#include <functional>

class AudioEngine;

/** What the main window tells of its sound: why no output device runs, the chosen device that
    could not be opened again, a device that stopped, and a render given up in a plug-in that no
    longer answers. It decides what is told and when; the window's replaceable alerts show it. */
class OutputStatus
{
public:
    /** The window's alerts, read each time one is due (a test may replace them at any time). */
    struct Alerts
    {
        const std::function<void (const juce::String& reason)>& noAudioOutput;
        const std::function<void (const juce::String& message)>& chosenOutputNotReopened;
        const std::function<void (const juce::String& message)>& pluginNotAnswering;
    };

    /** `stopSound` stops the transport and a take that runs, as the Stop button does: called
        when the device stops and when the render is given up. */
    OutputStatus (DeviceSupervisor&, juce::AudioDeviceManager&, AudioEngine&, Alerts, std::function<void()> stopSound);
    ~OutputStatus() { supervisor.onStopped = nullptr; }

    /** From the window's timer: gives up a render stuck in a plug-in, and looks at the device. */
    void look();

    /** Play and REC ask this first: true while an output device runs, else it says why. */
    bool confirm();

    /** Once the render was given up, nothing plays again in this run: true then, and the user
        is told again which plug-in stopped answering. */
    bool tellIfRenderGivenUp();

    /** See `DeviceSupervisor::look`. */
    bool lookAtDevice() { return supervisor.look(); }

    juce::String whyNoOutput() const { return supervisor.whyNoOutput(); }
    void failedToOpen (const juce::String& deviceManagerError);
    void chosenNotReopened (const juce::String& reason);

    static juce::String noAudioOutputMessage (const juce::String& reason);
    static juce::String chosenOutputNotReopenedMessage (const juce::String& reason, const juce::String& playing);
    static juce::String pluginNotAnsweringMessage (const juce::String& plugin, const juce::String& owner);

private:
    /** Gives the render up once it has not come back from a plug-in for a while: the user is
        told which plug-in, and the transport and the take stop as with the Stop button. Nothing
        waits for that render from then on. */
    void checkRenderAnswers();
    void tell (const std::function<void (const juce::String&)>& alert, const juce::String& text) const;

    DeviceSupervisor& supervisor;
    juce::AudioDeviceManager& deviceManager;
    AudioEngine& audioEngine;
    Alerts alerts;
    std::function<void()> stopSound;
    // The render was given up in this plug-in (see checkRenderAnswers); empty while it answers.
    juce::String pluginNotAnswering;
};
