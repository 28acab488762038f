#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/InstanceChannel.h"
#include "app/SingleInstanceLock.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/UpdateChecker.h"
#include "ui/shell/WindowRefresh.h"

class MainComponent;
class MainWindow;
class PluginManager;
class ProcessEnd;
class SavedDeviceSetup;
class SessionRecovery;

/** The application object: owns the process-wide services and puts start-up and shut-down in
    order. The same executable also runs as a plug-in scan worker ("--scan-plugin"). */
class QuendoApplication : public juce::JUCEApplication
{
public:
    /** What the application leaves running when it ends goes to `processEnd`, made in main. */
    explicit QuendoApplication (ProcessEnd& processEnd);
    ~QuendoApplication() override;

    const juce::String getApplicationName() override { return "Tolvo"; }
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void createMainWindow();
    MainComponent* getMainComponent() const;
    PluginManager* getPluginManager() const noexcept { return pluginManager.get(); }
    juce::ApplicationProperties& getApplicationProperties() noexcept { return appProperties; }

    /** The running instance, or null when none (tests, tools). */
    static QuendoApplication* getRunningInstance() noexcept;

    /** True when the argument list selects worker mode: an element exactly "--scan-plugin". */
    static bool isScanWorkerCommandLine (const juce::StringArray& args);

    /** The plug-in manager as the application runs it: it searches the plug-in formats' default
        folders, then the user's extra ones, and knows the plug-ins listed in `settings` (null
        for none). Scans run `scanWorker`, this program unless told otherwise. */
    static std::unique_ptr<PluginManager> createPluginManager (
        juce::PropertiesFile* settings,
        const juce::File& scanWorker = juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    /** The options of the per-user settings file. */
    static juce::PropertiesFile::Options getSettingsOptions();

    /** Where the single-instance lock and the channel to the running instance live: the
        settings folder, which belongs to one user whatever the environment says. */
    static juce::File getInstanceFolder();

    /** The title and text of the alert shown when the single-instance lock could not be used at
        all (not taken by another instance): the path, the reason, and what it means for this run.
        With `settingsProblem` (from whySettingsCannotBeKept), it also says that the settings
        chosen in this run are lost. */
    static inline const juce::String instanceLockFailureTitle { "Instance Lock Failed" };
    static juce::String instanceLockFailureMessage (const juce::File& path, const juce::String& reason,
                                                    const juce::String& settingsProblem = {});

    /** The title and text of the alert shown when the lock was taken but the settings cannot
        be written (`settingsProblem` from whySettingsCannotBeKept): the settings chosen in this
        run are lost. */
    static inline const juce::String settingsNotKeptTitle { "Settings Will Not Be Kept" };
    static juce::String settingsNotKeptMessage (const juce::String& settingsProblem);

    /** Why settings could not be written to `settingsFile`, naming the path in the way; empty
        when they can. Settings are written to a new file in the file's folder (made when
        missing), which then replaces the old one: a folder that is not one, cannot be made or
        cannot be written to keeps nothing. */
    static juce::String whySettingsCannotBeKept (const juce::File& settingsFile);

    /** Makes a write to a pipe or socket whose reader has gone fail with EPIPE instead of ending
        the process; programs started from this one still get the usual SIGPIPE. Called once at
        start, before anything writes and before any thread starts. */
    static void ignoreBrokenPipes();

private:
    /** Worker mode: scans the one plug-in named on the command line and quits. */
    void runPluginScanWorker (const juce::StringArray& args);

    ProcessEnd& processEnd;
    bool isScanWorker = false;
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<InstanceChannel> instanceChannel;
    std::unique_ptr<juce::AudioPluginFormatManager> scanFormatManager;
    std::unique_ptr<WindowRefresh> windowRefresh; // outlives the windows
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<SessionRecovery> sessionRecovery; // follows the main window's session
    std::unique_ptr<PluginManager> pluginManager;
    juce::AudioDeviceManager deviceManager;
    juce::ApplicationProperties appProperties;
    std::unique_ptr<SavedDeviceSetup> savedDeviceSetup; // keeps the device chosen in the settings
    QuendoLookAndFeel lookAndFeel;
    UpdateChecker updateChecker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuendoApplication)
};
