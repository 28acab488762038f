#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "model/Composition.h"
#include "model/SelectionManager.h"
#include "audio/DeviceSupervisor.h"
#include "audio/RecordingManager.h"
#include "model/SessionManager.h"
#include "ui/shell/FrameClock.h"
#include "ui/shell/OutputStatus.h"
#include "ui/shell/RecordingFlow.h"

#include <functional>
#include <memory>

class AudioEngine;
class MidiEngine;
class PluginManager;
class MainToolbar;
class TransportBar;
class SpatialCanvas;
class ObjectInspector;
class SpaceSwitcher;

/** Content of the main window: owns the document, the engines, the managers and the views,
    wires them together, lays the views out, keeps the window title, shows what its record and
    quit flow (RecordingFlow) and its output's status (OutputStatus) tell, holds the object
    clipboard and is the first target of every menu command and key press. */
class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public juce::ApplicationCommandTarget,
                      public juce::Timer,
                      public Composition::Listener,
                      public SessionManager::Listener
{
public:
    /** `settings` (the user settings) and `plugins` are the application's, handed on to the
        managers and engines that use them (the recordings folder is read from `settings`); null
        where there are none. Takes the user could not wait for at a quit, and output devices
        whose thread is stuck, are left to `processEnd` (none: the recorder waits for its takes,
        and the output's supervisor keeps a process end of its own). */
    explicit MainComponent (juce::AudioDeviceManager&, juce::PropertiesFile* settings = nullptr, PluginManager* plugins = nullptr,
                            ProcessEnd* processEnd = nullptr);
    ~MainComponent() override;

    /** Asks whether the session may be discarded; `onDone` gets true to go on, false to stay.
        Going on ends a take that runs, and waits until the files of every take are complete:
        while the disk takes nothing of them, the user chooses to wait on or to quit anyway. */
    void tryToQuit (std::function<void (bool)> onDone);

    void updateTitleBar();

    // The three clipboard and selection commands.
    void performCopy();
    void performPaste();
    void performSelectAll();

    /** What a recording names: every object of every space, spaces and objects in order. */
    static std::vector<RecordingManager::ObjectInfo> listObjectsToRecord (const Composition& c)
    {
        return RecordingFlow::listObjectsToRecord (c);
    }

    void showPreferencesDialog();
    void showAboutDialog();
    void showKeyboardShortcutsDialog();

    /** Shows a failed recording start ("Recording Error"); replaceable so tests need no window. */
    std::function<void (const juce::String& message)> showRecordingError;
    /** Tells, once a take's files are complete, what it lost and where ("Recording Incomplete");
        `read` (may be empty) is called once the user has dismissed it. Replaceable so tests need
        no window. */
    std::function<void (const juce::String& message, std::function<void()> read)> showRecordingLoss;
    /** Asks, while a quit waits for takes whose files the disk takes nothing of, whether to wait
        on or to quit anyway ("Recording Not Yet Written"); `answer` gets true for "Quit Anyway".
        Gives what withdraws the question, once the files are complete after all. Replaceable so
        tests need no window. */
    std::function<std::function<void()> (const juce::String& message, std::function<void (bool quitAnyway)> answer)> askAboutUnwrittenTakes;
    /** Tells what the disk does while a take records, as it happens ("Recording Disk"), without
        blocking the window; replaceable so tests need no window. */
    std::function<void (const juce::String& notice)> showRecordingDiskNotice;
    /** Tells the user that nothing can be heard, and why ("No Audio Output"); replaceable so
        tests need no window. */
    std::function<void (const juce::String& reason)> showNoAudioOutput;
    /** Tells the user that the device chosen last time could not be opened and which one plays
        instead ("Audio Device Unavailable"); replaceable so tests need no window. */
    std::function<void (const juce::String& message)> showChosenOutputNotReopened;
    /** Tells the user that the image chosen as the background cannot be shown ("Unreadable
        Image"); replaceable so tests need no window. */
    std::function<void (const juce::String& path)> showUnreadableImage;
    /** Tells the user that a hosted plug-in stopped answering inside the render, and which one
        ("Plug-in Not Answering"); replaceable so tests need no window. */
    std::function<void (const juce::String& message)> showPluginNotAnswering;

    /** The text of the "Plug-in Not Answering" alert for a plug-in and its object or space. */
    static juce::String pluginNotAnsweringMessage (const juce::String& plugin, const juce::String& owner)
    {
        return OutputStatus::pluginNotAnsweringMessage (plugin, owner);
    }

    /** Why no sound can be heard: empty while an output device is open, else the reason in
        words (the device manager's at start, or which device stopped). */
    juce::String whyNoAudioOutput() const;

    /** The application could not open an output device at start: keeps the device manager's
        reason for later and tells the user once. */
    void audioOutputFailedToOpen (const juce::String& deviceManagerError);

    /** The text of the "No Audio Output" alert: the reason and where to choose a device. */
    static juce::String noAudioOutputMessage (const juce::String& reason) { return OutputStatus::noAudioOutputMessage (reason); }

    /** The application opened another device than the one chosen last time: tells the user
        which one could not be opened, why, and which one plays instead. */
    void chosenAudioOutputNotReopened (const juce::String& reason);

    /** The text of the "Audio Device Unavailable" alert: the reason, the device that plays
        instead (as DeviceSupervisor::nameOf gives it) and how to choose the other again. */
    static juce::String chosenOutputNotReopenedMessage (const juce::String& reason, const juce::String& playing)
    {
        return OutputStatus::chosenOutputNotReopenedMessage (reason, playing);
    }

    /** The question of a quit that waits for takes the disk has taken nothing of for `stalledMs`:
        which takes, and how much of them is still to be written. */
    static juce::String unwrittenTakesMessage (const RecordingManager::UnfinishedTakes& left, juce::uint32 stalledMs)
    {
        return RecordingFlow::unwrittenTakesMessage (left, stalledMs);
    }

    /** Hands a folder or an address to the desktop; replaceable so tests start no program. */
    std::function<bool (const juce::String& target)> openOnDesktop;

    static inline const juce::String productPage { "https://tolvo.app/tolvo.html" };
    static inline const juce::String supportMail { "mailto:support@tolvo.app" };

    Composition& getComposition() noexcept { return composition; }
    SelectionManager& getSelectionManager() noexcept;
    AudioEngine& getAudioEngine() noexcept { return *audioEngine; }
    MidiEngine& getMidiEngine() noexcept { return *midiEngine; }
    RecordingManager& getRecordingManager() noexcept { return *recordingManager; }
    SessionManager& getSessionManager() noexcept { return *sessionManager; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    MainToolbar& getToolbar() noexcept { return *toolbar; }
    TransportBar& getTransportBar() noexcept { return *transportBar; }
    SpatialCanvas& getCanvas() noexcept { return *canvas; }
    ObjectInspector& getInspector() noexcept { return *inspector; }
    SpaceSwitcher& getSpaceSwitcher() noexcept { return *spaceTabs; }
    const juce::ValueTree& getClipboard() const noexcept { return clipboard; }
    bool isInspectorVisible() const noexcept { return inspectorVisible; }
    bool isGridVisible() const noexcept { return gridVisible; }

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

    // juce::ApplicationCommandTarget
    juce::ApplicationCommandTarget* getNextCommandTarget() override;
    void getAllCommands (juce::Array<juce::CommandID>&) override;
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override;
    bool perform (const juce::ApplicationCommandTarget::InvocationInfo&) override;

    // Composition::Listener
    void activeSpaceChanged (Composition&, int newIndex) override;

    // SessionManager::Listener
    void sessionLoaded() override;
    void sessionDirtyStateChanged (bool isDirty) override;
    void sessionSaved() override;

    /** The tooltip window, while the pointer is over this window; else null. */
    juce::TooltipWindow* getTooltipWindow() const noexcept { return tooltipWindow.get(); }

    void timerCallback() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void toggleInspectorVisible();
    void toggleGridVisible();
    /** A background image was chosen: it is decoded off the message thread, and the user is
        told when it cannot be shown. */
    void checkChosenImage (const juce::String& path);

    /** The "objects" container of the active space; invalid when there is none. */
    juce::ValueTree getActiveObjects() const;

    juce::AudioDeviceManager& deviceManager;
    // Runs timerCallback (every 250 ms) with the window's live displays; this component's window
    // paces it.
    juce::SharedResourcePointer<FrameClock> frameClock;
    juce::UndoManager undoManager { 30000, 30 };
    Composition composition { undoManager };
    std::unique_ptr<AudioEngine> audioEngine;
    std::unique_ptr<MidiEngine> midiEngine;
    std::unique_ptr<RecordingManager> recordingManager;
    std::unique_ptr<SessionManager> sessionManager;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<MainToolbar> toolbar;
    std::unique_ptr<TransportBar> transportBar;
    std::unique_ptr<SpatialCanvas> canvas;
    std::unique_ptr<ObjectInspector> inspector;
    std::unique_ptr<SpaceSwitcher> spaceTabs;
    // JUCE's tooltip window asks the display where the pointer is about twenty times a second
    // (its own timer and the desktop's mouse timer): it exists only while the pointer is over
    // this window, where its tips show.
    class TooltipsWhileHovered;
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    std::unique_ptr<TooltipsWhileHovered> tooltipsWhileHovered;
    juce::ValueTree clipboard;
    bool inspectorVisible = true;
    bool gridVisible = true;
    // The output device's watch and close; this window only shows what it reports.
    DeviceSupervisor outputSupervisor;
    // What is told of the output, and the record and quit flow; this window shows what they tell.
    std::unique_ptr<OutputStatus> outputStatus;
    std::unique_ptr<RecordingFlow> recordingFlow;

    /** The space node both engines follow. When removing an earlier space only shifts the active
        index, the node stays the same and nothing audible is touched. */
    juce::ValueTree playedSpace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
