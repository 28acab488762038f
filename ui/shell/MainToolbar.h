#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class AudioEngine;
class Composition;
class SelectionManager;

/** The bar above the canvas: adds objects and shows or hides the inspector. */
class MainToolbar : public juce::Component
{
public:
    MainToolbar (Composition&, AudioEngine&, juce::AudioDeviceManager&, SelectionManager*);
    ~MainToolbar() override;

    std::function<void()> onToggleInspector;

    void paint (juce::Graphics&) override;

private:
    Composition& composition;
    AudioEngine& audioEngine;
    juce::AudioDeviceManager& deviceManager;
    SelectionManager* selectionManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbar)
};
