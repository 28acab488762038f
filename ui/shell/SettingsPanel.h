#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include "ui/shell/PlacedFileChooser.h"

#include <functional>
#include <memory>

class PluginManager;
class RecordingManager;

/** Content of the "Preferences" and "Settings" dialogs: the audio device, the recordings folder
    and, in the preferences, the extra plug-in folders. It keeps nothing of its own: every change
    goes at once to the device manager, the user settings or the plug-in manager. */
class SettingsPanel : public juce::Component,
                      public juce::ListBoxModel,
                      private juce::Timer,
                      private juce::ChangeListener,
                      private juce::AsyncUpdater
{
public:
    /** Asks the user for a folder and calls back with it (the empty file when cancelled). The
        chooser it opens lives in `slot` until the next choice or the panel's end. */
    using FolderChoice = std::function<void (const juce::String& title, std::unique_ptr<PlacedFileChooser>& slot,
                                             std::function<void (const juce::File&)> onChosen)>;

    /** `settings` and `plugins` may be null (no settings file; no plug-in part). While
        `recorder` records, the device cannot be changed: the file being written carries the
        rate taken when recording began. */
    SettingsPanel (juce::AudioDeviceManager& devices, juce::PropertiesFile* settings, PluginManager* plugins,
                   const RecordingManager* recorder, bool withPluginFolders);
    ~SettingsPanel() override;

    /** Launchers of the two dialogs, through the running application's settings and plug-in
        manager. "Preferences" has the plug-in folders; "Settings" has not. */
    static void showPreferences (juce::AudioDeviceManager& devices, const RecordingManager* recorder);
    static void showSettings (juce::AudioDeviceManager& devices, const RecordingManager* recorder);

    /** The recordings folder: "recordingDir", or "Tolvo Recordings" in the documents folder. */
    static juce::File currentRecordingFolder (juce::PropertiesFile* settings);

    void browseRecordingFolder();
    void resetRecordingFolder();
    void addPluginFolder();
    void removeSelectedPluginFolder();

    void resized() override;
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;

    FolderChoice chooseFolder;

    // For tests.
    juce::String getRecordingPathText() const { return recordingPath.getText(); }
    const juce::StringArray& getPluginPaths() const noexcept { return pluginPaths; }
    juce::ListBox& getPluginList() noexcept { return pluginList; }
    juce::AudioDeviceSelectorComponent& getDeviceSelector() noexcept { return deviceSelector; }

private:
    void refreshRecordingPath();
    void storePluginPaths();
    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;

    juce::AudioDeviceSelectorComponent deviceSelector;
    juce::Label recordingHeading;
    juce::Label recordingPath;
    juce::TextButton browseButton { "Browse..." };
    juce::TextButton resetButton { "Reset" };
    std::unique_ptr<PlacedFileChooser> recordingChooser;
    juce::Label pluginHeading;
    juce::ListBox pluginList { "PluginPaths", this };
    juce::TextButton addButton { "Add..." };
    juce::TextButton removeButton { "Remove" };
    juce::StringArray pluginPaths;
    std::unique_ptr<PlacedFileChooser> pluginChooser;

    juce::AudioDeviceManager& devices;
    juce::PropertiesFile* settings;
    PluginManager* plugins;
    const RecordingManager* recorder;
    const bool withPluginFolders;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsPanel)
};
