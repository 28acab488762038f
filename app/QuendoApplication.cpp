#include "app/QuendoApplication.h"

#include "app/CrashReport.h"
#include "audio/DeviceSupervisor.h"
#include "audio/PluginManager.h"
#include "audio/ProcessEnd.h"
#include "audio/RescanningDeviceType.h"
#include "audio/SavedDeviceSetup.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SessionRecovery.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
void doNothing (int) {}

const char* const settingsLost = ". Plug-in folders, the recording location and the plug-in list chosen now are lost when it quits.";
} // namespace

QuendoApplication::QuendoApplication (ProcessEnd& end) : processEnd (end) {}
QuendoApplication::~QuendoApplication() = default;

void QuendoApplication::ignoreBrokenPipes()
{
    // Output to a pipe whose reader has gone (a launcher's log, `tolvo | tee` after tee ended)
    // must not take unsaved work with it. A handler that does nothing, not SIG_IGN: exec keeps
    // an ignored signal ignored but resets a handled one, so scan workers, openers and file
    // choosers started from here behave as they would from a shell.
    // clang-format off
    struct sigaction action {};
    // clang-format on
    action.sa_handler = doNothing;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGPIPE, &action, nullptr);
}

QuendoApplication* QuendoApplication::getRunningInstance() noexcept
{
    return dynamic_cast<QuendoApplication*> (juce::JUCEApplication::getInstance());
}

const juce::String QuendoApplication::getApplicationVersion()
{
    return TOLVO_VERSION;
}

bool QuendoApplication::isScanWorkerCommandLine (const juce::StringArray& args)
{
    return args.contains ("--scan-plugin");
}

bool QuendoApplication::moreThanOneInstanceAllowed()
{
    // JUCE's own lock is one file for the whole machine (one user's instance would keep every
    // other user out), and on Linux it tells the running instance nothing. The per-user lock
    // and channel are set up in initialise instead.
    return true;
}

juce::File QuendoApplication::getInstanceFolder()
{
    return getSettingsOptions().getDefaultFile().getParentDirectory();
}

juce::PropertiesFile::Options QuendoApplication::getSettingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Tolvo";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

void QuendoApplication::initialise (const juce::String&)
{
    const auto args = getCommandLineParameterArray();
    if (isScanWorkerCommandLine (args))
    {
        isScanWorker = true;
        runPluginScanWorker (args);
        return;
    }

    const auto instanceFolder = getInstanceFolder();
    const auto channelFile = instanceFolder.getChildFile ("Tolvo.socket");
    instanceLock = std::make_unique<SingleInstanceLock> (instanceFolder, "Tolvo");
    if (instanceLock->getState() == SingleInstanceLock::State::heldByAnother)
    {
        // This user's instance runs already: it comes to the front, and this start ends
        // without a window.
        juce::Logger::writeToLog ("Tolvo is already running");
        if (! InstanceChannel::send (channelFile, getCommandLineParameters()))
            juce::Logger::writeToLog ("The running Tolvo did not answer: its window was not brought to the front");
        quit();
        return;
    }

    // A lock that could not even be tried says nothing about another instance: this one starts,
    // unguarded, and says why. It does not listen either: only the lock holder may replace what
    // lies at the channel's path. Settings that cannot be written are said to be lost whatever
    // the lock did: a lock file can be used in a folder that takes no new file.
    const auto settingsProblem = whySettingsCannotBeKept (getSettingsOptions().getDefaultFile());
    juce::String warningTitle, warning;
    if (instanceLock->isHeld())
    {
        instanceChannel = std::make_unique<InstanceChannel> (channelFile, [this] (const juce::String& commandLine) { anotherInstanceStarted (commandLine); });
        if (settingsProblem.isNotEmpty())
        {
            warningTitle = settingsNotKeptTitle;
            warning = settingsNotKeptMessage (settingsProblem);
        }
    }
    else
    {
        warningTitle = instanceLockFailureTitle;
        warning = instanceLockFailureMessage (instanceLock->getFailedPath(), instanceLock->getFailureReason(), settingsProblem);
    }
    if (warning.isNotEmpty())
        juce::Logger::writeToLog (warning.replace ("\n\n", " "));

    // What the last run left is read before this one marks itself running. Only the lock's
    // holder keeps a recovery copy: two instances would take each other's.
    const RecoveryStore recoveryStore (instanceFolder.getChildFile ("Recovery"));
    bool endedAbnormally = false;
    CrashReport::Report crash;
    if (instanceLock->isHeld())
    {
        endedAbnormally = recoveryStore.wasRunning();
        crash = CrashReport::read (recoveryStore.getCrashFile());
        recoveryStore.markRunning();
        CrashReport::install (recoveryStore.getCrashFile());
    }

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    appProperties.setStorageParameters (getSettingsOptions());

    pluginManager = createPluginManager (appProperties.getUserSettings());

    // Devices that turn up later are listed when the preferences open. The device chosen last
    // time opens again, or the default one in its place; every choice is kept from now on.
    RescanningDeviceType::installInto (deviceManager, processEnd);
    const auto opened = SavedDeviceSetup::open (deviceManager, appProperties.getUserSettings());
    if (opened.noOutput.isNotEmpty())
        juce::Logger::writeToLog ("Audio device init error: " + opened.noOutput);
    savedDeviceSetup = std::make_unique<SavedDeviceSetup> (deviceManager, appProperties.getUserSettings());

    windowRefresh = std::make_unique<WindowRefresh>();
    createMainWindow();

    // Silence is never left unexplained: the window says why, once, and where to choose a device;
    // nor is a device other than the one chosen.
    if (auto* main = getMainComponent())
    {
        if (opened.noOutput.isNotEmpty())
            main->audioOutputFailedToOpen (opened.notReopened.isNotEmpty() ? opened.notReopened + "\n\nNo other device could be opened either: " + opened.noOutput
                                                                           : opened.noOutput);
        else if (opened.notReopened.isNotEmpty())
            main->chosenAudioOutputNotReopened (opened.notReopened);
    }

    if (auto* main = getMainComponent(); main != nullptr && instanceLock->isHeld())
    {
        sessionRecovery = std::make_unique<SessionRecovery> (main->getComposition(), main->getSessionManager(), recoveryStore.getFolder());
        sessionRecovery->start (endedAbnormally, crash);
    }

    if (warning.isNotEmpty())
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (warningTitle)
                                          .withMessage (warning)
                                          .withButton ("OK"),
                                      nullptr);
}

std::unique_ptr<PluginManager> QuendoApplication::createPluginManager (juce::PropertiesFile* settings,
                                                                       const juce::File& scanWorker)
{
    auto manager = std::make_unique<PluginManager> (PluginManager::getDefaultSearchPaths(), scanWorker);
    manager->loadPluginList (settings);
    return manager;
}

juce::String QuendoApplication::instanceLockFailureMessage (const juce::File& path, const juce::String& reason,
                                                            const juce::String& settingsProblem)
{
    auto message = "Tolvo could not use its instance lock \"" + path.getFullPathName() + "\": " + reason
                   + ".\n\nIt runs anyway, but cannot tell whether it was open already: starting it again opens another window.";
    if (settingsProblem.isNotEmpty())
        message << "\n\nIts settings will not be kept this run either: " << settingsProblem << settingsLost;
    return message;
}

juce::String QuendoApplication::settingsNotKeptMessage (const juce::String& settingsProblem)
{
    return "Tolvo's settings will not be kept this run: " + settingsProblem + settingsLost;
}

juce::String QuendoApplication::whySettingsCannotBeKept (const juce::File& settingsFile)
{
    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\" "; };
    const auto folder = settingsFile.getParentDirectory();

    if (folder.existsAsFile())
        return quoted (folder) + "is a file, not a folder";
    if (const auto made = folder.createDirectory(); made.failed())
        return quoted (folder) + "cannot be made: " + made.getErrorMessage();
    if (settingsFile.isDirectory())
        return quoted (settingsFile) + "is a folder";

    // Only trying tells: permissions, a read-only disk or the root user's rights all decide.
    auto probe = (folder.getFullPathName() + "/.settings-probe-XXXXXX").toStdString();
    const int fd = ::mkostemp (probe.data(), O_CLOEXEC);
    if (fd < 0)
        return quoted (folder) + "cannot be written to: " + juce::String (std::strerror (errno));

    ::close (fd);
    ::unlink (probe.c_str());
    return {};
}

void QuendoApplication::createMainWindow()
{
    auto newWindow = std::make_unique<MainWindow> (getApplicationName(), deviceManager, appProperties.getUserSettings(), pluginManager.get(), &processEnd);
    std::swap (mainWindow, newWindow);
    newWindow.reset();

    updateChecker.checkForUpdate (appProperties.getUserSettings());
}

MainComponent* QuendoApplication::getMainComponent() const
{
    return mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
}

void QuendoApplication::shutdown()
{
    if (isScanWorker)
        return;

    instanceChannel.reset();

    // Only an answered quit comes here: the changes were saved or discarded.
    if (sessionRecovery != nullptr)
    {
        sessionRecovery->endCleanly();
        sessionRecovery.reset();
    }

    std::unique_ptr<MainWindow> window;
    std::swap (window, mainWindow);
    window.reset();
    windowRefresh.reset();
    savedDeviceSetup.reset(); // the last choice written before the settings are

    if (pluginManager != nullptr)
    {
        pluginManager->savePluginList (appProperties.getUserSettings());
        pluginManager.reset();
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // A device thread stuck in a plug-in's process call would wake into the plug-in's code
    // while JUCE unloads it after this: with everything written, the process ends now, the
    // device left behind unclosed, as at the end of main.
    if (DeviceSupervisor::isStuckInCallback (deviceManager.getCurrentAudioDevice()))
    {
        deviceManager.closeAudioDevice();
        appProperties.closeFiles();
        processEnd.end (getApplicationReturnValue());
    }
}

void QuendoApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);
    mainWindow->toFront (true);
}

void QuendoApplication::systemRequestedQuit()
{
    if (auto* component = getMainComponent())
    {
        component->tryToQuit ([] (bool mayQuit) {
            if (mayQuit)
                juce::JUCEApplicationBase::quit();
        });
        return;
    }

    juce::JUCEApplicationBase::quit();
}
