#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "model/Composition.h"
#include "model/SelectionManager.h"

#include <memory>

class AudioEngine;

/** Content of the main window: owns the document and everything that works on it, keeps the
    window title, and answers the application's quit request. */
class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public Composition::Listener
{
public:
    explicit MainComponent (juce::AudioDeviceManager&);
    ~MainComponent() override;

    /** Asks whether the session may be discarded; `onDone` gets true to go on, false to stay. */
    void tryToQuit (std::function<void (bool)> onDone);

    /** The whole document was replaced (load or new session). */
    void sessionLoaded();
    void sessionDirtyStateChanged (bool isDirty);
    void updateTitleBar();

    Composition& getComposition() noexcept { return composition; }
    SelectionManager& getSelectionManager() noexcept { return selection; }
    AudioEngine& getAudioEngine() noexcept { return *audioEngine; }

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

    // Composition::Listener
    void activeSpaceChanged (Composition&, int newIndex) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void parentHierarchyChanged() override;

private:
    juce::String getSessionName() const { return "Untitled"; }
    bool isSessionDirty() const noexcept { return sessionDirty; }

    juce::AudioDeviceManager& deviceManager;
    juce::UndoManager undoManager { 30000, 30 };
    Composition composition { undoManager };
    SelectionManager selection;
    std::unique_ptr<AudioEngine> audioEngine;
    bool sessionDirty = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
