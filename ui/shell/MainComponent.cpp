#include "ui/shell/MainComponent.h"

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "audio/RecordingManager.h"
#include "model/IDs.h"
#include "ui/canvas/SpatialCanvas.h"
#include "ui/inspector/ObjectInspector.h"
#include "ui/shell/CommandIDs.h"
#include "ui/shell/DesktopOpener.h"
#include "ui/shell/DialogLauncher.h"
#include "ui/shell/MainToolbar.h"
#include "ui/shell/PlacedFileChooser.h"
#include "ui/shell/RecordingDiskNotice.h"
#include "ui/shell/SpaceSwitcher.h"
#include "ui/shell/TransportBar.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include "ui/shell/AboutDialog.h"
#include "ui/shell/KeyboardShortcutsDialog.h"
#include "ui/shell/SettingsPanel.h"

namespace
{
struct CommandRow
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
    const char* category;
    int key; // 0: no default key press
    int modifiers;
};

constexpr int cmd = juce::ModifierKeys::commandModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;

// In the order getAllCommands reports them.
const CommandRow commandTable[] = {
    { CommandIDs::newSession, "New Session", "Create a new empty session", "File", 'n', cmd },
    { CommandIDs::openSession, "Open Session...", "Open an existing session", "File", 'o', cmd },
    { CommandIDs::saveSession, "Save Session", "Save the current session", "File", 's', cmd },
    { CommandIDs::saveSessionAs, "Save Session As...", "Save the current session to a new location", "File", 's', cmd | shift },
    { CommandIDs::undo, "Undo", "Undo the last action", "Edit", 'z', cmd },
    { CommandIDs::redo, "Redo", "Redo the last undone action", "Edit", 'z', cmd | shift },
    { CommandIDs::copy, "Copy", "Copy selected objects", "Edit", 'c', cmd },
    { CommandIDs::paste, "Paste", "Paste copied objects", "Edit", 'v', cmd },
    { CommandIDs::deleteSelected, "Delete", "Delete selected objects", "Edit", juce::KeyPress::backspaceKey, 0 },
    { CommandIDs::selectAllObjects, "Select All", "Select all objects in the current space", "Edit", 'a', cmd },
    { CommandIDs::zoomIn, "Zoom In", "Zoom into the canvas", "View", '=', cmd },
    { CommandIDs::zoomOut, "Zoom Out", "Zoom out of the canvas", "View", '-', cmd },
    { CommandIDs::fitToWindow, "Fit to Window", "Fit the canvas to the window", "View", '0', cmd },
    { CommandIDs::toggleInspector, "Toggle Inspector", "Show or hide the inspector panel", "View", 'i', cmd },
    { CommandIDs::toggleGrid, "Toggle Grid", "Show or hide the canvas grid", "View", 'g', cmd },
    { CommandIDs::showAbout, "About Tolvo", "Show information about Tolvo", "App", 0, 0 },
    { CommandIDs::showPreferences, "Preferences...", "Open application preferences", "App", ',', cmd },
    { CommandIDs::openHelp, "Tolvo Help", "Open the Tolvo documentation", "Help", 0, 0 },
    { CommandIDs::openGettingStarted, "Getting Started", "Open the getting started guide", "Help", 0, 0 },
    { CommandIDs::showKeyboardShortcuts, "Keyboard Shortcuts", "Show keyboard shortcuts reference", "Help", 0, 0 },
    { CommandIDs::reportBug, "Report a Bug...", "Report a bug or issue", "Help", 0, 0 },
    { CommandIDs::visitWebsite, "Visit Website", "Open the Tolvo website", "Help", 0, 0 },
    { CommandIDs::quit, "Quit", "Quit Tolvo", "App", 'q', cmd },
};

const CommandRow* findCommand (juce::CommandID id)
{
    for (const auto& row : commandTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

/** An asynchronous warning with one "OK" button. */
void showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

constexpr int toolbarHeight = 40;
constexpr int spaceTabsHeight = 36;
constexpr int transportBarHeight = 40;
constexpr int inspectorWidth = 280;
} // namespace

class MainComponent::TooltipsWhileHovered : public juce::MouseListener
{
public:
    explicit TooltipsWhileHovered (MainComponent& m) : main (m) { main.addMouseListener (this, true); }
    ~TooltipsWhileHovered() override { main.removeMouseListener (this); }

    void mouseEnter (const juce::MouseEvent&) override
    {
        if (main.tooltipWindow == nullptr)
            main.tooltipWindow = std::make_unique<juce::TooltipWindow> (&main, 400);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        // By now the source has moved on, to another of this window's components or away. The
        // tooltip window goes after the event: it may be the component the event is for.
        if (! isWithin (main, e.source.getComponentUnderMouse()))
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (&main)] {
                if (safe != nullptr && ! isWithin (*safe, juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()))
                    safe->tooltipWindow.reset();
            });
    }

private:
    static bool isWithin (const MainComponent& m, const juce::Component* c) { return c == &m || m.isParentOf (c); }

    MainComponent& main;
};

//==============================================================================================
/** A quit that waits until the files of every take that stopped are complete and what they lost
    is read. It looks at the disk's progress four times a second: while the disk takes nothing of
    the files for `RecordingManager::noProgressMs`, the user chooses to wait on or to quit anyway,
    and is asked again after as long a stall once more. */
class MainComponent::QuitWait : private juce::Timer
{
public:
    QuitWait (MainComponent& m, std::function<void (bool)> done) : main (m), onDone (std::move (done))
    {
        noteProgress (main.recordingManager->getUnfinishedTakes());
        startTimer (250);
    }

    ~QuitWait() override { withdraw(); }

    /** A take's losses are shown: the quit goes on once the user has read them. */
    std::function<void()> lossToBeRead()
    {
        ++alertsOpen;
        return [self = juce::WeakReference<QuitWait> (this)] {
            if (self != nullptr)
                --self->alertsOpen;
        };
    }

    /** Asked to quit again while it waits: the choice comes at once. */
    void askNow()
    {
        if (! asking)
            ask (main.recordingManager->getUnfinishedTakes());
    }

private:
    void timerCallback() override
    {
        // A take begun while the quit waits ends too.
        if (main.transportBar->isRecording)
            main.endTakeForQuit();

        const auto left = main.recordingManager->getUnfinishedTakes();
        if (left.folders.isEmpty())
        {
            if (alertsOpen == 0)
                finish();
            return;
        }

        if (left.bytesWritten != written || left.folders.size() != takes)
            noteProgress (left);
        else if (! asking && juce::Time::getMillisecondCounter() - progressAt >= RecordingManager::noProgressMs)
            ask (left);
    }

    void noteProgress (const RecordingManager::UnfinishedTakes& left)
    {
        written = left.bytesWritten;
        takes = left.folders.size();
        progressAt = juce::Time::getMillisecondCounter();
    }

    void ask (const RecordingManager::UnfinishedTakes& left)
    {
        if (left.folders.isEmpty() || main.askAboutUnwrittenTakes == nullptr)
            return;

        asking = true;
        withdrawQuestion = main.askAboutUnwrittenTakes (unwrittenTakesMessage (left, juce::Time::getMillisecondCounter() - progressAt),
                                                        [self = juce::WeakReference<QuitWait> (this)] (bool quitAnyway) {
                                                            if (self != nullptr)
                                                                self->answered (quitAnyway);
                                                        });
    }

    void answered (bool quitAnyway)
    {
        asking = false;
        withdrawQuestion = nullptr;
        if (! quitAnyway)
        {
            progressAt = juce::Time::getMillisecondCounter(); // asked again after as long a stall
            return;
        }

        main.recordingManager->abandonUnfinishedTakes();
        finish();
    }

    void withdraw()
    {
        asking = false;
        if (auto question = std::exchange (withdrawQuestion, nullptr))
            question();
    }

    void finish()
    {
        withdraw();
        auto done = std::move (onDone);
        auto& sessions = *main.sessionManager;
        main.quitWait.reset(); // this goes
        // The window stayed usable while the quit waited: an edit made meanwhile is asked about.
        sessions.checkDirtyAndProceed (std::move (done));
    }

    MainComponent& main;
    std::function<void (bool)> onDone;
    std::function<void()> withdrawQuestion;
    bool asking = false;
    int alertsOpen = 0;
    juce::int64 written = 0;
    int takes = 0;
    juce::uint32 progressAt = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuitWait)
};

MainComponent::MainComponent (juce::AudioDeviceManager& dm, juce::PropertiesFile* settings, PluginManager* plugins, ProcessEnd* processEnd)
    : deviceManager (dm),
      audioEngine (std::make_unique<AudioEngine> (composition, plugins)),
      midiEngine (std::make_unique<MidiEngine> (composition)),
      recordingManager (std::make_unique<RecordingManager> (settings, processEnd)),
      sessionManager (std::make_unique<SessionManager> (composition, *audioEngine, settings, PlacedFileChooser::oneAtATime())),
      outputSupervisor (
          deviceManager, [this] { return audioEngine->getDeviceCallbackCount(); }, processEnd)
{
    showRecordingError = [] (const juce::String& message) { showWarning ("Recording Error", message); };
    showRecordingLoss = [] (const juce::String& message, std::function<void()> read) {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Recording Incomplete")
                                          .withMessage (message)
                                          .withButton ("OK"),
                                      [read] (int) {
                                          if (read != nullptr)
                                              read();
                                      });
    };
    askAboutUnwrittenTakes = [] (const juce::String& message, std::function<void (bool)> answer) -> std::function<void()> {
        auto* alert = new juce::AlertWindow ("Recording Not Yet Written", message, juce::MessageBoxIconType::WarningIcon);
        // Waiting is the answer that loses nothing: Return and Escape give it.
        alert->addButton ("Wait", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        alert->addButton ("Quit Anyway", 2, juce::KeyPress ('q'));
        DialogLauncher::placeAlert (*alert);
        alert->enterModalState (true, juce::ModalCallbackFunction::create ([answer] (int chosen) {
                                    if (chosen != 0) // 0: withdrawn
                                        answer (chosen == 2);
                                }),
                                true);
        return [safe = juce::Component::SafePointer<juce::AlertWindow> (alert)] {
            if (safe != nullptr)
                safe->exitModalState (0);
        };
    };
    showRecordingDiskNotice = [] (const juce::String& notice) { RecordingDiskNotice::show (notice); };
    showNoAudioOutput = [] (const juce::String& reason) { showWarning ("No Audio Output", noAudioOutputMessage (reason)); };
    showChosenOutputNotReopened = [] (const juce::String& message) { showWarning ("Audio Device Unavailable", message); };
    showPluginNotAnswering = [] (const juce::String& message) { showWarning ("Plug-in Not Answering", message); };
    showUnreadableImage = [] (const juce::String& path) {
        showWarning ("Unreadable Image", "This image could not be read, so it is not shown. The file may be damaged or "
                                         "incomplete, or not a PNG, JPEG or GIF image:\n\n"
                                             + path);
    };
    openOnDesktop = [] (const juce::String& target) { return DesktopOpener::open (target); };

    canvas = std::make_unique<SpatialCanvas> (composition, *audioEngine, *sessionManager);
    toolbar = std::make_unique<MainToolbar> (composition, *audioEngine, deviceManager, &canvas->getSelectionManager());
    transportBar = std::make_unique<TransportBar> (audioEngine->getTransport(), composition);
    inspector = std::make_unique<ObjectInspector> (composition, canvas->getSelectionManager(), *audioEngine, *midiEngine);
    spaceTabs = std::make_unique<SpaceSwitcher> (composition, *audioEngine);

    for (juce::Component* view : { static_cast<juce::Component*> (toolbar.get()),
                                   static_cast<juce::Component*> (transportBar.get()),
                                   static_cast<juce::Component*> (canvas.get()),
                                   static_cast<juce::Component*> (inspector.get()),
                                   static_cast<juce::Component*> (spaceTabs.get()) })
        addAndMakeVisible (view);

    tooltipsWhileHovered = std::make_unique<TooltipsWhileHovered> (*this);

    // The canvas options name an image that cannot be shown as such, once the check knows.
    auto& imageCheck = sessionManager->getImageCheck();
    inspector->isImageUnreadable = [&imageCheck] (const juce::String& path) { return imageCheck.isUnreadable (path); };
    inspector->onBackgroundImageChosen = [this] (const juce::String& path) { checkChosenImage (path); };
    imageCheck.onChecked = [this] { inspector->refreshBackgroundImageName(); };

    toolbar->onToggleInspector = [this] { toggleInspectorVisible(); };

    // The recorder is handed over before the first block can be rendered.
    audioEngine->setRecordingManager (recordingManager.get());
    toolbar->setRecordingManager (recordingManager.get());
    transportBar->onRecordStart = [this] { startRecording(); };
    transportBar->onRecordStop = [this] { stopRecording(); };
    recordingManager->onTakeFinished = [this] (const RecordingManager::FinishedTake& take) { takeFinished (take); };
    recordingManager->onDiskNotice = [this] (const juce::String& notice) {
        if (showRecordingDiskNotice != nullptr)
            showRecordingDiskNotice (notice);
    };
    transportBar->mayPlay = [this] { return confirmAudioOutput(); };
    outputSupervisor.onStopped = [this] (const juce::String& reason) { audioOutputStopped (reason); };
    outputSupervisor.renderHeldUp = [this] { return audioEngine->isRenderInPluginCall(); };

    // The callback first: with a running device the first space then fades in.
    deviceManager.addAudioCallback (audioEngine.get());
    playedSpace = composition.getActiveSpaceState();
    audioEngine->observeSpace (playedSpace);

    midiEngine->openAllMidiInputs();
    midiEngine->observeSpace (playedSpace);

    composition.addListener (this);
    sessionManager->addListener (this);

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    addKeyListener (commandManager.getKeyMappings());

    // Every 15th frame is every 250 ms. The window's refresh paces the frames once it is shown.
    frameClock->follow (*this, FrameClock::framesPerSecond / 4);
    frameClock->paceBy (*this);
    setSize (1280, 800);
}

MainComponent::~MainComponent()
{
    sessionManager->getImageCheck().onChecked = nullptr; // the views go before the manager
    frameClock->unfollow (*this);
    frameClock->stopPacing();
    sessionManager->removeListener (this);
    composition.removeListener (this);

    if (audioEngine->isRenderGivenUp())
    {
        // The render may still come back from the plug-in it is stuck in, into the engine and
        // what the engine holds: the engine stays, idle, as the device's callback. Removing it
        // would wait on the lock that render holds; the process ends without it.
        audioEngine->stopFollowingDocument();
        (void) audioEngine.release();
    }
    else
    {
        // No block may be rendered from here on: everything the engine renders is about to go.
        deviceManager.removeAudioCallback (audioEngine.get());
    }
    removeKeyListener (commandManager.getKeyMappings());
}

SelectionManager& MainComponent::getSelectionManager() noexcept
{
    return canvas->getSelectionManager();
}

void MainComponent::tryToQuit (std::function<void (bool)> onDone)
{
    sessionManager->checkDirtyAndProceed ([safe = juce::Component::SafePointer<MainComponent> (this), onDone = std::move (onDone)] (bool mayQuit) {
        if (safe != nullptr && mayQuit)
            safe->quitOnceTakesAreWritten (onDone);
        else
            onDone (mayQuit);
    });
}

void MainComponent::quitOnceTakesAreWritten (std::function<void (bool)> onDone)
{
    // Asked again while the quit waits: it goes on as first asked, and the choice comes now.
    if (quitWait != nullptr)
    {
        quitWait->askNow();
        return;
    }

    if (transportBar->isRecording)
        endTakeForQuit();

    if (recordingManager->getUnfinishedTakes().folders.isEmpty())
        onDone (true);
    else
        quitWait = std::make_unique<QuitWait> (*this, std::move (onDone));
}

void MainComponent::endTakeForQuit()
{
    takeEndedByQuit = recordingManager->stopRecording();
    transportBar->isRecording = false;
}

//==============================================================================================
void MainComponent::updateTitleBar()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (sessionManager->getSessionName() + (sessionManager->isDirty() ? " *" : "") + " - Tolvo");
}

void MainComponent::sessionLoaded()
{
    // The session manager has re-pointed the audio engine; the MIDI engine follows here.
    playedSpace = composition.getActiveSpaceState();
    midiEngine->observeSpace (playedSpace);

    getSelectionManager().deselectAll();
    inspector->selectionChanged();
    spaceTabs->refresh();
    updateTitleBar();
}

void MainComponent::sessionDirtyStateChanged (bool)
{
    updateTitleBar();
}

void MainComponent::sessionSaved()
{
    updateTitleBar(); // Save As of a session without changes names another folder all the same
}

void MainComponent::checkChosenImage (const juce::String& path)
{
    sessionManager->getImageCheck().check ({ path }, [safe = juce::Component::SafePointer<MainComponent> (this), path] (const juce::StringArray& unreadable) {
        if (safe != nullptr && ! unreadable.isEmpty() && safe->showUnreadableImage)
            safe->showUnreadableImage (path);
    });
}

void MainComponent::activeSpaceChanged (Composition&, int)
{
    getSelectionManager().deselectAll();
    inspector->selectionChanged();

    const auto space = composition.getActiveSpaceState();
    if (space != playedSpace)
    {
        playedSpace = space;
        audioEngine->observeSpace (space);
        midiEngine->observeSpace (space);
    }

    repaint();
    toolbar->repaint();
    transportBar->repaint();
    spaceTabs->repaint();
}

void MainComponent::timerCallback()
{
    commandManager.commandStatusChanged();
    checkRenderAnswers();
    outputSupervisor.look();
}

void MainComponent::checkRenderAnswers()
{
    if (pluginNotAnswering.isNotEmpty())
        return;

    const auto stuck = audioEngine->giveUpStuckRender();
    if (! stuck.has_value())
        return;

    pluginNotAnswering = pluginNotAnsweringMessage (stuck->pluginName, stuck->ownerName);
    juce::Logger::writeToLog ("The render was given up: " + pluginNotAnswering);

    if (showPluginNotAnswering != nullptr)
        showPluginNotAnswering (pluginNotAnswering);

    // The engine no longer waits for the render, so neither waits on it.
    stopTransportAndTake();
}

juce::String MainComponent::pluginNotAnsweringMessage (const juce::String& plugin, const juce::String& owner)
{
    return "The plug-in \"" + plugin + "\"" + (owner.isNotEmpty() ? " on \"" + owner + "\"" : juce::String())
           + " stopped answering: the sound has stopped. Save your session, then restart Tolvo.";
}

//==============================================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::mainBackgroundColourId));
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    toolbar->setBounds (area.removeFromTop (toolbarHeight));
    spaceTabs->setBounds (area.removeFromBottom (spaceTabsHeight));
    transportBar->setBounds (area.removeFromBottom (transportBarHeight));

    if (inspectorVisible)
        inspector->setBounds (area.removeFromRight (inspectorWidth));

    canvas->setBounds (area);
    spaceTabs->setInspectorWidth (inspectorVisible ? inspectorWidth : 0);
}

void MainComponent::toggleInspectorVisible()
{
    inspectorVisible = ! inspectorVisible;
    inspector->setVisible (inspectorVisible);
    resized();
}

void MainComponent::toggleGridVisible()
{
    gridVisible = ! gridVisible;
    canvas->setGridVisible (gridVisible);
}

//==============================================================================================
juce::String MainComponent::noAudioOutputMessage (const juce::String& reason)
{
    return reason
           + "\n\nNothing can be heard or recorded until an output device runs. Choose one under File > Preferences... "
             "or with the Audio Settings button (the gear at the right of the toolbar).";
}

juce::String MainComponent::chosenOutputNotReopenedMessage (const juce::String& reason, const juce::String& playing)
{
    return reason + "\n\nTolvo plays through " + playing
           + " instead. Once the other device can be used again, choose it under File > Preferences... or with the Audio "
             "Settings button (the gear at the right of the toolbar).";
}

void MainComponent::chosenAudioOutputNotReopened (const juce::String& reason)
{
    auto* device = deviceManager.getCurrentAudioDevice();
    if (device == nullptr || showChosenOutputNotReopened == nullptr)
        return;
    showChosenOutputNotReopened (chosenOutputNotReopenedMessage (reason, DeviceSupervisor::nameOf (device->getName(), device->getTypeName())));
}

juce::String MainComponent::whyNoAudioOutput() const
{
    return outputSupervisor.whyNoOutput();
}

void MainComponent::audioOutputFailedToOpen (const juce::String& deviceManagerError)
{
    outputSupervisor.failedToOpen (deviceManagerError);
    if (showNoAudioOutput != nullptr)
        showNoAudioOutput (whyNoAudioOutput());
}

bool MainComponent::confirmAudioOutput()
{
    // Nothing plays again in this run once the render was given up.
    if (pluginNotAnswering.isNotEmpty())
    {
        if (showPluginNotAnswering != nullptr)
            showPluginNotAnswering (pluginNotAnswering);
        return false;
    }

    // A device that stopped itself since the last look (a JACK server gone) is told now, once,
    // with why.
    if (outputSupervisor.look())
        return false;

    const auto reason = whyNoAudioOutput();
    if (reason.isEmpty())
        return true;

    if (showNoAudioOutput != nullptr)
        showNoAudioOutput (reason);
    return false;
}

void MainComponent::audioOutputStopped (const juce::String& reason)
{
    if (showNoAudioOutput != nullptr)
        showNoAudioOutput (reason);

    stopTransportAndTake();
}

void MainComponent::stopTransportAndTake()
{
    if (auto& transport = audioEngine->getTransport(); transport.getState() != TransportController::Stopped)
        transport.stop();

    // As Stop ends it: its files are completed off this thread, and their folder shows then.
    if (transportBar->isRecording)
        stopRecording();
}

void MainComponent::startRecording()
{
    const auto mode = transportBar->getRecordingMode() == 2 ? RecordingManager::Multitrack : RecordingManager::Mix;

    // Without a running device no block would reach the recorder: no folder, no empty take. One
    // that stopped since the last look is told as it is.
    if (pluginNotAnswering.isNotEmpty())
    {
        if (showPluginNotAnswering != nullptr)
            showPluginNotAnswering (pluginNotAnswering);
        return;
    }
    if (outputSupervisor.look())
        return;
    if (const auto reason = whyNoAudioOutput(); reason.isNotEmpty())
    {
        if (showRecordingError != nullptr)
            showRecordingError (noAudioOutputMessage (reason));
        return;
    }

    juce::String error;
    if (! recordingManager->prepareRecording (mode, audioEngine->getSampleRate(), listObjectsToRecord (composition), error))
    {
        if (showRecordingError != nullptr)
            showRecordingError (error);
        return;
    }

    transportBar->isRecording = true;
    auto& transport = audioEngine->getTransport();
    if (transport.getState() == TransportController::Stopped)
        transport.play();
}

std::vector<RecordingManager::ObjectInfo> MainComponent::listObjectsToRecord (const Composition& composition)
{
    std::vector<RecordingManager::ObjectInfo> objects;
    for (int i = 0; i < composition.getNumSpaces(); ++i)
        for (const auto& node : composition.getSpaceState (i).getChildWithName (IDs::objects))
            if (node.hasType (IDs::spaceObject))
                objects.push_back ({ node[IDs::uuid].toString(), node[IDs::name].toString() });
    return objects;
}

void MainComponent::stopRecording()
{
    // Returns at once: the take's files are completed off this thread (takeFinished).
    recordingManager->stopRecording();
    transportBar->isRecording = false;
}

void MainComponent::takeFinished (const RecordingManager::FinishedTake& take)
{
    // The take the quit ended is not shown: the application goes.
    if (take.folder != takeEndedByQuit && openOnDesktop != nullptr)
        openOnDesktop (take.folder.getFullPathName());

    if (const auto lost = take.describeLostAudio(); lost.isNotEmpty() && showRecordingLoss != nullptr)
        showRecordingLoss (lost, quitWait != nullptr ? quitWait->lossToBeRead() : std::function<void()>());
}

juce::String MainComponent::unwrittenTakesMessage (const RecordingManager::UnfinishedTakes& left, juce::uint32 stalledMs)
{
    juce::StringArray quoted;
    for (const auto& folder : left.folders)
        quoted.add ("\"" + folder.getFullPathName() + "\"");
    const auto takes = quoted.size() > 1 ? quoted.joinIntoString (", ", 0, quoted.size() - 1) + " and " + quoted[quoted.size() - 1]
                                         : quoted[0];

    const bool several = quoted.size() > 1;
    auto message = juce::String ("The recording") + (several ? "s in " : " in ") + takes + (several ? " are" : " is")
                   + " not yet complete on the disk";
    // Nothing left in memory: the files' headers and their close are.
    if (left.bytesToWrite > 0)
        message << ": " << juce::File::descriptionOfSizeInBytes (left.bytesToWrite) << " of " << (several ? "them" : "it")
                << " is still to be written";
    if (const auto seconds = juce::roundToInt (stalledMs / 1000.0); seconds > 0)
        message << ", and the disk has taken nothing of " << (several ? "them" : "it") << " for " << seconds
                << (seconds == 1 ? " second" : " seconds");

    return message + ".\n\nWait, and Tolvo quits once the files are complete; or quit anyway, and the files keep only what "
                     "reached the disk.";
}

//==============================================================================================
juce::ValueTree MainComponent::getActiveObjects() const
{
    return composition.getActiveSpaceState().getChildWithName (IDs::objects);
}

void MainComponent::performCopy()
{
    auto& selection = getSelectionManager();
    if (selection.getNumSelected() == 0)
        return;

    const auto objects = getActiveObjects();
    if (! objects.isValid())
        return;

    clipboard = juce::ValueTree ("clipboard");
    for (const auto& uuid : selection.getSelectedUUIDs())
    {
        const auto node = objects.getChildWithProperty (IDs::uuid, uuid);
        if (node.isValid())
            clipboard.appendChild (node.createCopy(), nullptr);
    }
}

void MainComponent::performPaste()
{
    if (! clipboard.isValid() || clipboard.getNumChildren() == 0)
        return;

    auto space = composition.getActiveSpaceState();
    if (! space.isValid())
        return;

    auto& selection = getSelectionManager();
    selection.deselectAll();

    undoManager.beginNewTransaction ("Paste Objects");
    // A space without its container gets one in the same undo step.
    auto objects = space.getOrCreateChildWithName (IDs::objects, &undoManager);

    for (const auto& source : clipboard)
    {
        auto copy = source.createCopy();
        const auto uuid = juce::Uuid().toString();
        copy.setProperty (IDs::uuid, uuid, nullptr);
        copy.setProperty (IDs::posX, juce::jlimit (0.0f, 1.0f, static_cast<float> (source[IDs::posX]) + 0.03f), nullptr);
        copy.setProperty (IDs::posY, juce::jlimit (0.0f, 1.0f, static_cast<float> (source[IDs::posY]) + 0.03f), nullptr);

        const auto name = source[IDs::name].toString();
        if (! name.endsWith (" copy"))
            copy.setProperty (IDs::name, name + " copy", nullptr);

        objects.appendChild (copy, &undoManager);
        selection.select (uuid);
    }
}

void MainComponent::performSelectAll()
{
    const auto objects = getActiveObjects();
    if (! objects.isValid())
        return;

    std::vector<juce::String> uuids;
    for (const auto& node : objects)
        if (node.hasType (IDs::spaceObject))
            uuids.push_back (node[IDs::uuid].toString());

    getSelectionManager().selectAll (uuids);
}

//==============================================================================================
void MainComponent::showPreferencesDialog()
{
    SettingsPanel::showPreferences (deviceManager, recordingManager.get());
}

void MainComponent::showAboutDialog()
{
    AboutDialog::show();
}

void MainComponent::showKeyboardShortcutsDialog()
{
    KeyboardShortcutsDialog::show();
}

//==============================================================================================
juce::StringArray MainComponent::getMenuBarNames()
{
    return { "File", "Edit", "View", "Help" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    constexpr juce::CommandID separator = 0;

    auto addCommands = [&] (std::initializer_list<juce::CommandID> ids) {
        for (auto id : ids)
        {
            if (id == separator)
                menu.addSeparator();
            else
                menu.addCommandItem (&commandManager, id);
        }
    };

    auto addToggle = [&] (juce::CommandID id, const juce::String& text, bool ticked) {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.commandManager = &commandManager;
        item.isTicked = ticked;
        menu.addItem (std::move (item));
    };

    using namespace CommandIDs;
    switch (topLevelMenuIndex)
    {
        case 0:
            addCommands ({ newSession, openSession, separator, saveSession, saveSessionAs, separator, showPreferences, separator, quit });
            break;
        case 1:
            addCommands ({ undo, redo, separator, copy, paste, separator, deleteSelected, selectAllObjects });
            break;
        case 2:
            addCommands ({ zoomIn, zoomOut, fitToWindow, separator });
            addToggle (toggleInspector, "Toggle Inspector", inspectorVisible);
            addToggle (toggleGrid, "Toggle Grid", gridVisible);
            break;
        case 3:
            addCommands ({ openHelp, openGettingStarted, separator, showKeyboardShortcuts, separator, reportBug, visitWebsite, separator, showAbout });
            break;
        default:
            break;
    }

    return menu;
}

//==============================================================================================
juce::ApplicationCommandTarget* MainComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& row : commandTable)
        commands.add (row.id);
}

void MainComponent::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info)
{
    const auto* row = findCommand (id);
    if (row == nullptr)
        return;

    info.setInfo (row->shortName, row->description, row->category, 0);
    if (row->key != 0)
        info.addDefaultKeypress (row->key, juce::ModifierKeys (row->modifiers));

    // Undo and Redo carry the name of the step they would take back or do again.
    const auto nameStep = [&info] (const juce::String& step) {
        if (step.isNotEmpty())
        {
            info.shortName << " " << step;
            info.description << ": " << step;
        }
    };

    switch (id)
    {
        case CommandIDs::undo:
            info.setActive (undoManager.canUndo());
            nameStep (undoManager.canUndo() ? undoManager.getUndoDescription() : juce::String());
            break;
        case CommandIDs::redo:
            info.setActive (undoManager.canRedo());
            nameStep (undoManager.canRedo() ? undoManager.getRedoDescription() : juce::String());
            break;
        case CommandIDs::copy:
        case CommandIDs::deleteSelected: info.setActive (getSelectionManager().getNumSelected() > 0); break;
        case CommandIDs::paste: info.setActive (clipboard.isValid() && clipboard.getNumChildren() > 0); break;
        case CommandIDs::toggleInspector: info.setTicked (inspectorVisible); break;
        case CommandIDs::toggleGrid: info.setTicked (gridVisible); break;
        default: break;
    }
}

bool MainComponent::perform (const juce::ApplicationCommandTarget::InvocationInfo& invocation)
{
    using namespace CommandIDs;
    switch (invocation.commandID)
    {
        case newSession: sessionManager->newSession ({}); break;
        case openSession: sessionManager->openSession ({}); break;
        case saveSession: sessionManager->saveSession ({}); break;
        case saveSessionAs: sessionManager->saveSessionAs ({}); break;
        case undo: undoManager.undo(); break;
        case redo: undoManager.redo(); break;
        case copy: performCopy(); break;
        case paste: performPaste(); break;
        case deleteSelected: canvas->deleteSelectedObjects(); break;
        case selectAllObjects: performSelectAll(); break;
        case zoomIn: canvas->zoomIn(); break;
        case zoomOut: canvas->zoomOut(); break;
        case fitToWindow: canvas->fitToWindow(); break;
        case toggleInspector: toggleInspectorVisible(); break;
        case toggleGrid: toggleGridVisible(); break;
        case showAbout: showAboutDialog(); break;
        case showPreferences: showPreferencesDialog(); break;
        case openHelp:
        case openGettingStarted:
        case visitWebsite:
            if (openOnDesktop != nullptr)
                openOnDesktop (productPage);
            break;
        case showKeyboardShortcuts: showKeyboardShortcutsDialog(); break;
        case reportBug:
            if (openOnDesktop != nullptr)
                openOnDesktop (supportMail);
            break;
        case quit:
            if (auto* app = juce::JUCEApplication::getInstance())
                app->systemRequestedQuit();
            break;
        default: return false;
    }
    return true;
}
