/*
 * Builds the main window's content and wires the document, the audio and MIDI engines, the
 * recorder and the views to one another. The constructor creates the parts in dependency order;
 * afterwards events arrive through session and composition listeners, the frame clock's callback
 * and the command manager. A command is described by one row of a table and carried out in
 * perform, which passes the work to the canvas, the session manager, the undo manager or a method
 * of this class. When the active space changes, the selection is cleared and both engines are
 * pointed at the new space. The destructor undoes the wiring before the members go.
 */
#include "ui/shell/MainComponent.h"

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "ui/canvas/SpatialCanvas.h"
#include "ui/inspector/ObjectInspector.h"
#include "ui/shell/CommandIDs.h"
#include "ui/shell/DesktopOpener.h"
#include "ui/shell/DialogLauncher.h"
#include "ui/shell/MainToolbar.h"
#include "ui/shell/OutputStatus.h"
#include "ui/shell/PlacedFileChooser.h"
#include "ui/shell/RecordingFlow.h"
#include "ui/shell/RecordingDiskNotice.h"
#include "ui/shell/SpaceSwitcher.h"
#include "ui/shell/TransportBar.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include "ui/shell/AboutDialog.h"
#include "ui/shell/KeyboardShortcutsDialog.h"
#include "ui/shell/SettingsPanel.h"

namespace
{
// One command with its texts and default key. getAllCommands and getCommandInfo both read these
// rows, so a new command needs a row here, a case in perform and, to be seen in a menu, a place in
// getMenuForIndex.
struct CommandRow
{
    juce::CommandID id;
    const char* shortName;
    const char* description;
    const char* category;
    int key; // 0: no default key press
    int modifiers;
};

// commandModifier is Ctrl on Linux and Windows and Cmd on macOS.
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

// Searches the table row by row; null when the id is not in it.
const CommandRow* findCommand (juce::CommandID id)
{
    for (const auto& row : commandTable)
        if (row.id == id)
            return &row;
    return nullptr;
}

using DialogLauncher::showWarning;

constexpr int toolbarHeight = 40;
constexpr int spaceTabsHeight = 36;
constexpr int transportBarHeight = 40;
constexpr int inspectorWidth = 280;
} // namespace

// Keeps a tooltip window only while the mouse is over the main component or something inside it.
// Entering creates the window, leaving deletes it, and both are seen through a mouse listener that
// also hears the nested components.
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
                // Looked up again, because the mouse may have come back before this message ran;
                // the component may also be gone by then.
                if (safe != nullptr && ! isWithin (*safe, juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse()))
                    safe->tooltipWindow.reset();
            });
    }

private:
    // A null component, when the mouse is over nothing of this program, counts as outside.
    static bool isWithin (const MainComponent& m, const juce::Component* c) { return c == &m || m.isParentOf (c); }

    MainComponent& main;
};

// The order of the body matters: views need the canvas's selection, callbacks need the parts they
// call, and the commands and the size come late because setting them calls back into this object.
// The device manager belongs to the caller and must outlive this component, whose destructor still
// uses it.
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
    // read runs once the user has dismissed the alert, whichever way it closes, and may be empty.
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
    askAboutUnwrittenTakes = RecordingFlow::askInAlertWindow;
    showRecordingDiskNotice = [] (const juce::String& notice) { RecordingDiskNotice::show (notice); };
    showNoAudioOutput = [] (const juce::String& reason) { showWarning ("No Audio Output", OutputStatus::noAudioOutputMessage (reason)); };
    showChosenOutputNotReopened = [] (const juce::String& message) { showWarning ("Audio Device Unavailable", message); };
    showPluginNotAnswering = [] (const juce::String& message) { showWarning ("Plug-in Not Answering", message); };
    showUnreadableImage = [] (const juce::String& path) {
        showWarning ("Unreadable Image", "This image could not be read, so it is not shown. The file may be damaged or "
                                         "incomplete, or not a PNG, JPEG or GIF image:\n\n"
                                             + path);
    };
    openOnDesktop = [] (const juce::String& target) { return DesktopOpener::open (target); };

    // The canvas comes first because the toolbar and the inspector are given its selection
    // manager.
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
    // The check belongs to the session manager, and this holds a reference to it, so the inspector
    // must go before the session manager does.
    inspector->isImageUnreadable = [&imageCheck] (const juce::String& path) { return imageCheck.isUnreadable (path); };
    inspector->onBackgroundImageChosen = [this] (const juce::String& path) { checkChosenImage (path); };
    imageCheck.onChecked = [this] { inspector->refreshBackgroundImageName(); };

    toolbar->onToggleInspector = [this] { toggleInspectorVisible(); };

    // The recorder is handed over before the first block can be rendered.
    audioEngine->setRecordingManager (recordingManager.get());
    toolbar->setRecordingManager (recordingManager.get());
    // The last argument calls recordingFlow, which is not built until the next statement, so it
    // must not run during this construction.
    outputStatus = std::make_unique<OutputStatus> (outputSupervisor, deviceManager, *audioEngine,
                                                   OutputStatus::Alerts { showNoAudioOutput, showChosenOutputNotReopened, showPluginNotAnswering },
                                                   [this] { recordingFlow->stopTransportAndTake(); });
    recordingFlow = std::make_unique<RecordingFlow> (*recordingManager, *audioEngine, *transportBar, composition, *sessionManager, *outputStatus,
                                                     RecordingFlow::Alerts { showRecordingError, showRecordingLoss, askAboutUnwrittenTakes,
                                                                             showRecordingDiskNotice, openOnDesktop });
    transportBar->mayPlay = [this] { return outputStatus->confirm(); };
    outputSupervisor.renderHeldUp = [this] { return audioEngine->isRenderInPluginCall(); };

    // The callback first: with a running device the first space then fades in.
    deviceManager.addAudioCallback (audioEngine.get());
    // The space both engines follow. activeSpaceChanged compares against it to tell a real change
    // from a repeated notice.
    playedSpace = composition.getActiveSpaceState();
    audioEngine->observeSpace (playedSpace);

    midiEngine->openAllMidiInputs();
    midiEngine->observeSpace (playedSpace);

    composition.addListener (this);
    sessionManager->addListener (this);

    // Registering calls getAllCommands and getCommandInfo straight away, and the latter reads the
    // canvas's selection, so the canvas must exist by now.
    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    // The mappings turn key presses that reach this component into commands, using the default
    // keys from the registration.
    addKeyListener (commandManager.getKeyMappings());

    // Every 15th frame is every 250 ms. The window's refresh paces the frames once it is shown.
    frameClock->follow (*this, FrameClock::framesPerSecond / 4);
    frameClock->paceBy (*this);
    // Calls resized, which uses every view, so it must follow their creation.
    setSize (1280, 800);
}

// Takes this object out of everything that could still call it, then deals with the engine, before
// the members are destroyed.
MainComponent::~MainComponent()
{
    sessionManager->getImageCheck().onChecked = nullptr; // the views go before the manager
    // The clock is shared with the other displays and may outlive this component, so it must keep
    // no pointer to it, neither as follower nor as pacer.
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
    recordingFlow->tryToQuit (std::move (onDone));
}

//==============================================================================================
void MainComponent::updateTitleBar()
{
    // Without an enclosing document window nothing happens. A session named Demo with unsaved
    // changes gives "Demo * - Tolvo".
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
    // The answer may come after this component is gone, hence the safe pointer and a copy of the
    // path. The alert appears only when the list of unreadable images is not empty.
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
    // ValueTree compares identity, not contents: two handles are equal when they refer to the same
    // node, so edits inside a space do not count as a change.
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
    // Runs about four times a second. The command manager's listeners are told to ask for command
    // states again, so Undo, Copy and Paste follow the undo history, the selection and the
    // clipboard without each of those reporting its changes here.
    commandManager.commandStatusChanged();
    outputStatus->look();
}

//==============================================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::mainBackgroundColourId));
}

void MainComponent::resized()
{
    // Strips are cut off the edges in turn and the canvas takes the rest, so the order decides who
    // gets the corners. At 1280 by 800 the toolbar takes y 0 to 40, the tabs 764 to 800, the
    // transport bar 724 to 764, the inspector the right 280 px, and the canvas is left with 1000
    // by 684.
    auto area = getLocalBounds();
    toolbar->setBounds (area.removeFromTop (toolbarHeight));
    spaceTabs->setBounds (area.removeFromBottom (spaceTabsHeight));
    transportBar->setBounds (area.removeFromBottom (transportBarHeight));

    if (inspectorVisible)
        inspector->setBounds (area.removeFromRight (inspectorWidth));

    canvas->setBounds (area);
    // The tabs run under the inspector as well, so they are told its width; a hidden one counts as
    // 0.
    spaceTabs->setInspectorWidth (inspectorVisible ? inspectorWidth : 0);
}

void MainComponent::toggleInspectorVisible()
{
    inspectorVisible = ! inspectorVisible;
    inspector->setVisible (inspectorVisible);
    // The component's own size has not changed, so JUCE would not lay it out again by itself.
    resized();
}

void MainComponent::toggleGridVisible()
{
    // This flag also drives the tick in the View menu and in getCommandInfo.
    gridVisible = ! gridVisible;
    canvas->setGridVisible (gridVisible);
}

void MainComponent::chosenAudioOutputNotReopened (const juce::String& reason)
{
    outputStatus->chosenNotReopened (reason);
}

juce::String MainComponent::whyNoAudioOutput() const
{
    return outputStatus->whyNoOutput();
}

void MainComponent::audioOutputFailedToOpen (const juce::String& deviceManagerError)
{
    outputStatus->failedToOpen (deviceManagerError);
}

//==============================================================================================
juce::ValueTree MainComponent::getActiveObjects() const
{
    // An invalid tree when there is no active space or it has no container; callers check isValid.
    return composition.getActiveSpaceState().getChildWithName (IDs::objects);
}

// Replaces the clipboard with deep copies of the selected objects. With nothing selected, or no
// object container, the old clipboard stays.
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
        // The copy has no parent, so it can be appended here while the original stays in its
        // space, and later edits to the object do not reach it. No undo manager: copying is not an
        // undoable step.
        if (node.isValid())
            clipboard.appendChild (node.createCopy(), nullptr);
    }
}

// Adds fresh copies of the clipboard's objects to the active space as one undo step and leaves
// them selected. The clipboard is not changed, so pasting again puts the new copies at the same
// spot.
void MainComponent::performPaste()
{
    if (! clipboard.isValid() || clipboard.getNumChildren() == 0)
        return;

    auto space = composition.getActiveSpaceState();
    if (! space.isValid())
        return;

    auto& selection = getSelectionManager();
    selection.deselectAll();

    // Starts a new step, so that undoing the paste does not take back the edit before it.
    undoManager.beginNewTransaction ("Paste Objects");
    // A space without its container gets one in the same undo step.
    auto objects = space.getOrCreateChildWithName (IDs::objects, &undoManager);

    for (const auto& source : clipboard)
    {
        auto copy = source.createCopy();
        // A new id, because selection and lookup go by uuid and two objects sharing one could not
        // be told apart.
        const auto uuid = juce::Uuid().toString();
        copy.setProperty (IDs::uuid, uuid, nullptr);
        // Moved by 0.03 so the copy does not cover its source, and held within 0 to 1: 0.50
        // becomes 0.53, 0.98 becomes 1.0. No undo manager is needed until the copy is in the
        // document.
        copy.setProperty (IDs::posX, juce::jlimit (0.0f, 1.0f, static_cast<float> (source[IDs::posX]) + 0.03f), nullptr);
        copy.setProperty (IDs::posY, juce::jlimit (0.0f, 1.0f, static_cast<float> (source[IDs::posY]) + 0.03f), nullptr);

        const auto name = source[IDs::name].toString();
        // Added once only: Pad becomes "Pad copy", and a copy of that keeps its name.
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
    // The positions here are the case numbers in getMenuForIndex.
    return { "File", "Edit", "View", "Help" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    // Free to use as a marker, since no command has the id 0.
    constexpr juce::CommandID separator = 0;

    // Items take their text, tick and enabled state from the command manager at the time the menu
    // is built.
    auto addCommands = [&] (std::initializer_list<juce::CommandID> ids) {
        for (auto id : ids)
        {
            if (id == separator)
                menu.addSeparator();
            else
                menu.addCommandItem (&commandManager, id);
        }
    };

    // Builds the item by hand, with the tick taken from the current flag; the command manager is
    // set so that choosing the item still invokes the command.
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
    // A command that perform turns down is offered to the nearest parent that is a command target.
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
        // With the step "Paste Objects", Undo reads "Undo Paste Objects" and its description "Undo
        // the last action: Paste Objects". An unnamed step leaves both texts alone.
        if (step.isNotEmpty())
        {
            info.shortName << " " << step;
            info.description << ": " << step;
        }
    };

    // Only the commands listed here depend on state; the others keep the active, unticked state
    // set above.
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

// Returns true for a command handled here, even when there was nothing to do, such as a copy with
// no selection; false hands an unknown id on to the next target.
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
            // Asks the application to quit rather than ending it here, so the application decides
            // how and when it goes. Without a running JUCE application nothing happens.
            if (auto* app = juce::JUCEApplication::getInstance())
                app->systemRequestedQuit();
            break;
        default: return false;
    }
    return true;
}
