/*
 * Turns the state of the output device and of the plug-in render into alerts, and stops the sound
 * when either fails. Trouble arrives by the supervisor's onStopped callback, by look(), or by
 * confirm(), which refuses while no output runs. The text in pluginNotAnswering doubles as a
 * latch: once checkRenderAnswers() fills it, nothing here empties it, and confirm() answers false
 * from then on.
 */
#include "ui/shell/OutputStatus.h"

#include "audio/AudioEngine.h"

OutputStatus::OutputStatus (DeviceSupervisor& s, juce::AudioDeviceManager& dm, AudioEngine& engine, Alerts a, std::function<void()> stop)
    : supervisor (s), deviceManager (dm), audioEngine (engine), alerts (a), stopSound (std::move (stop))
{
    // The callback captures this, so the destructor clears it; the supervisor must therefore
    // outlive this object.
    supervisor.onStopped = [this] (const juce::String& reason) {
        tell (alerts.noAudioOutput, reason);
        stopSound();
    };
}

void OutputStatus::tell (const std::function<void (const juce::String&)>& alert, const juce::String& text) const
{
    // An alert that is not set is skipped; the caller's other steps, such as stopping the sound,
    // still run.
    if (alert != nullptr)
        alert (text);
}

void OutputStatus::look()
{
    checkRenderAnswers();
    supervisor.look();
}

void OutputStatus::checkRenderAnswers()
{
    // Already given up: returning here keeps the timer from repeating the alert at each look.
    if (pluginNotAnswering.isNotEmpty())
        return;

    const auto stuck = audioEngine.giveUpStuckRender();
    if (! stuck.has_value())
        return;

    // Set before the alert runs, so a confirm() called while it shows already refuses.
    pluginNotAnswering = pluginNotAnsweringMessage (stuck->pluginName, stuck->ownerName);
    juce::Logger::writeToLog ("The render was given up: " + pluginNotAnswering);
    tell (alerts.pluginNotAnswering, pluginNotAnswering);

    // The engine no longer waits for the render, so neither waits on it.
    stopSound();
}

bool OutputStatus::tellIfRenderGivenUp()
{
    if (pluginNotAnswering.isEmpty())
        return false;

    tell (alerts.pluginNotAnswering, pluginNotAnswering);
    return true;
}

bool OutputStatus::confirm()
{
    // Nothing plays again in this run once the render was given up.
    if (tellIfRenderGivenUp())
        return false;

    // A device that stopped itself since the last look (a JACK server gone) is told now, once,
    // with why.
    if (supervisor.look())
        return false;

    // An empty reason means that an output runs.
    const auto reason = whyNoOutput();
    if (reason.isEmpty())
        return true;

    tell (alerts.noAudioOutput, reason);
    return false;
}

void OutputStatus::failedToOpen (const juce::String& deviceManagerError)
{
    // The supervisor takes the error first, because the reason told next is asked from it.
    supervisor.failedToOpen (deviceManagerError);
    tell (alerts.noAudioOutput, whyNoOutput());
}

void OutputStatus::chosenNotReopened (const juce::String& reason)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    // The message names the device that plays instead, so without a current device there is
    // nothing to say here.
    if (device == nullptr || alerts.chosenOutputNotReopened == nullptr)
        return;
    alerts.chosenOutputNotReopened (chosenOutputNotReopenedMessage (reason, DeviceSupervisor::nameOf (device->getName(), device->getTypeName())));
}

juce::String OutputStatus::pluginNotAnsweringMessage (const juce::String& plugin, const juce::String& owner)
{
    // Plug-in "Verb" with owner "Pad" gives: The plug-in "Verb" on "Pad" stopped answering. An
    // empty owner drops the "on" part together with its quotes.
    return "The plug-in \"" + plugin + "\"" + (owner.isNotEmpty() ? " on \"" + owner + "\"" : juce::String())
           + " stopped answering: the sound has stopped. Save your session, then restart Tolvo.";
}

juce::String OutputStatus::noAudioOutputMessage (const juce::String& reason)
{
    return reason
           + "\n\nNothing can be heard or recorded until an output device runs. Choose one under File > Preferences... "
             "or with the Audio Settings button (the gear at the right of the toolbar).";
}

juce::String OutputStatus::chosenOutputNotReopenedMessage (const juce::String& reason, const juce::String& playing)
{
    return reason + "\n\nTolvo plays through " + playing
           + " instead. Once the other device can be used again, choose it under File > Preferences... or with the Audio "
             "Settings button (the gear at the right of the toolbar).";
}
