#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "model/Composition.h"
#include "model/SelectionManager.h"
#include "model/SessionManager.h"

#include <memory>

class AudioEngine;
class MidiEngine;
class RecordingManager;

/** Content of the main window: owns the document and everything that works on it, keeps the
    window title, and answers the application's quit request. */
class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public Composition::Listener,
                      public SessionManager::Listener
{
public:
    explicit MainComponent (juce::AudioDeviceManager&);
    ~MainComponent() override;

    /** Asks whether the session may be discarded; `onDone` gets true to go on, false to stay. */
    void tryToQuit (std::function<void (bool)> onDone);

    // SessionManager::Listener
    void sessionLoaded() override;
    void sessionDirtyStateChanged (bool isDirty) override;

    void updateTitleBar();

    Composition& getComposition() noexcept { return composition; }
    SelectionManager& getSelectionManager() noexcept { return selection; }
    AudioEngine& getAudioEngine() noexcept { return *audioEngine; }
    MidiEngine& getMidiEngine() noexcept { return *midiEngine; }
    RecordingManager& getRecordingManager() noexcept { return *recordingManager; }
    SessionManager& getSessionManager() noexcept { return *sessionManager; }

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
    juce::AudioDeviceManager& deviceManager;
    juce::UndoManager undoManager { 30000, 30 };
    Composition composition { undoManager };
    std::unique_ptr<AudioEngine> audioEngine;
    std::unique_ptr<MidiEngine> midiEngine;
    std::unique_ptr<RecordingManager> recordingManager;
    std::unique_ptr<SessionManager> sessionManager;
    SelectionManager selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
