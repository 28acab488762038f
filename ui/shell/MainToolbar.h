#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "model/Composition.h"
#include "model/SpaceObject.h"

#include <functional>

class AudioEngine;
class RecordingManager;
class SelectionManager;

/** The strip above the canvas: four buttons that add an object of each kind near the middle of
    the room, the audio settings and the inspector toggle. Draws its icons as vector paths. */
class MainToolbar : public juce::Component,
                    public juce::Button::Listener,
                    public Composition::Listener
{
public:
    /** The engine is accepted for symmetry with the other views; the toolbar does not use it. */
    MainToolbar (Composition&, AudioEngine&, juce::AudioDeviceManager&, SelectionManager*);
    ~MainToolbar() override;

    std::function<void()> onToggleInspector;

    /** The recorder whose recording locks the device in the settings dialog; null for none. */
    void setRecordingManager (const RecordingManager* recorder) noexcept { recordingManager = recorder; }

    /** Adds an object of that kind under that name to the active space as one undo step and
        selects it; nothing without an active space. */
    void addObject (const juce::String& name, SpaceObjectType kind);

    void buttonClicked (juce::Button*) override;
    void outputModeChanged (Composition&, int) override {}

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int buttonWidth = 40;
    static constexpr int buttonGap = 6;
    static constexpr int margin = 4;

private:
    void showSettings();

    Composition& composition;
    juce::AudioDeviceManager& deviceManager;
    SelectionManager* selectionManager;
    const RecordingManager* recordingManager = nullptr;

    juce::DrawableButton waveLooperButton { "Wave Looper", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton stepSequencerButton { "Step Seq", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton grainCloudButton { "Granular", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton pathButton { "Path", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton settingsButton { "Settings", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton inspectorButton { "Inspector", juce::DrawableButton::ImageOnButtonBackground };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainToolbar)
};
