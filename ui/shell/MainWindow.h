#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/WaitingInputWake.h"

class MainComponent;
class PluginManager;
class ProcessEnd;

/** The single top-level window. It owns the main component rather than handing it to the
    window, so the component's lifetime is explicit. */
class MainWindow : public juce::DocumentWindow
{
public:
    /** `settings`, `plugins` and `processEnd` go to the main component. */
    MainWindow (const juce::String& name, juce::AudioDeviceManager&, juce::PropertiesFile* settings = nullptr,
                PluginManager* plugins = nullptr, ProcessEnd* processEnd = nullptr);
    ~MainWindow() override;

    MainComponent* getMainComponent() const noexcept { return mainComponent.get(); }

    void closeButtonPressed() override;

private:
    std::unique_ptr<MainComponent> mainComponent;
    juce::ComponentBoundsConstrainer constrainer;
    WaitingInputWake inputWake { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
