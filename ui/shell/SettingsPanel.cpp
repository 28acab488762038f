/*
 * Shows the audio device, the recordings folder and, if asked for, the plug-in folders, and stores
 * each change as it is made. Folder choices come back through asynchronous callbacks, which update
 * the settings or the path list and then refresh what is shown. A timer follows the recorder to
 * lock the device selector during a recording. Changes of the device lead, one message later, to
 * resized, which places the rows below the selector's measured content and fits the panel's height
 * to it.
 */
#include "ui/shell/SettingsPanel.h"

#include "app/QuendoApplication.h"
#include "audio/PluginManager.h"
#include "audio/RecordingManager.h"
#include "audio/RescanningDeviceType.h"
#include "ui/shell/DialogLauncher.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
// These are ids, not colours: colourOf resolves them at the point of use, for the list rows at
// each paint and for the labels once in the constructor.
constexpr int panelBackground = QuendoLookAndFeel::panelBackgroundColourId;
constexpr int fieldBackground = QuendoLookAndFeel::fieldBackgroundColourId;
constexpr int evenRow = QuendoLookAndFeel::settingsEvenRowColourId;
constexpr int selectedRow = QuendoLookAndFeel::selectedRowColourId;
constexpr int rowText = QuendoLookAndFeel::rowNameTextColourId;
constexpr int pathText = QuendoLookAndFeel::settingsPathTextColourId;
constexpr int listOutline = QuendoLookAndFeel::settingsListOutlineColourId;
// Shared by reading, browsing and resetting. With another text, a folder users have already stored
// would no longer be found.
const juce::String recordingDirKey { "recordingDir" };

void setUpHeading (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f, juce::Font::bold));
    label.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (label, QuendoLookAndFeel::titleTextColourId));
}

/** The device list is read afresh whenever a dialog opens: an output that appeared since (a USB
    interface plugged in after a start without one, a JACK server started) can be chosen without
    a restart. */
juce::AudioDeviceManager& rescanned (juce::AudioDeviceManager& devices)
{
    // Giving back the same manager lets the rescan run within the constructor's initialiser list,
    // before the selector reads the devices.
    RescanningDeviceType::rescan (devices);
    return devices;
}

SettingsPanel::FolderChoice nativeFolderChoice()
{
    return [] (const juce::String& title, std::unique_ptr<PlacedFileChooser>& slot, std::function<void (const juce::File&)> onChosen) {
        // The chooser works on after this function returns, so it has to live in the caller's
        // slot. Filling the slot again destroys the chooser that was there.
        slot = std::make_unique<PlacedFileChooser> (title, juce::File(), juce::String());
        slot->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, onChosen);
    };
}
} // namespace

// The selector is built from the parameter `d`, as the member `devices` is declared after it and
// not yet bound. It offers no inputs, exactly two outputs shown as a stereo pair, and no MIDI.
// setSize comes last because it triggers resized, which needs the children in place.
SettingsPanel::SettingsPanel (juce::AudioDeviceManager& d, juce::PropertiesFile* s, PluginManager* p,
                              const RecordingManager* r, bool withPlugins)
    : chooseFolder (nativeFolderChoice()),
      deviceSelector (rescanned (d), 0, 0, 2, 2, false, false, true, false),
      devices (d), settings (s), plugins (p), recorder (r), withPluginFolders (withPlugins)
{
    addAndMakeVisible (deviceSelector);

    setUpHeading (recordingHeading, "Recording Location");
    addAndMakeVisible (recordingHeading);

    recordingPath.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, pathText));
    recordingPath.setColour (juce::Label::backgroundColourId, QuendoLookAndFeel::colourOf (*this, fieldBackground));
    recordingPath.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (recordingPath);
    refreshRecordingPath();

    browseButton.onClick = [this] { browseRecordingFolder(); };
    addAndMakeVisible (browseButton);
    resetButton.onClick = [this] { resetRecordingFolder(); };
    addAndMakeVisible (resetButton);

    if (withPluginFolders)
    {
        setUpHeading (pluginHeading, "Plugin Search Paths");
        addAndMakeVisible (pluginHeading);

        pluginList.setRowHeight (22);
        pluginList.setColour (juce::ListBox::backgroundColourId, QuendoLookAndFeel::colourOf (*this, fieldBackground));
        pluginList.setColour (juce::ListBox::outlineColourId, QuendoLookAndFeel::colourOf (*this, listOutline));
        pluginList.setOutlineThickness (1);
        addAndMakeVisible (pluginList);

        addButton.onClick = [this] { addPluginFolder(); };
        addAndMakeVisible (addButton);
        removeButton.onClick = [this] { removeSelectedPluginFolder(); };
        addAndMakeVisible (removeButton);

        // Without a plug-in manager the list starts empty, and folders added to it last only as
        // long as the panel.
        if (plugins != nullptr)
        {
            const auto stored = plugins->getCustomSearchPaths (settings);
            for (int i = 0; i < stored.getNumPaths(); ++i)
                pluginPaths.add (stored[i].getFullPathName());
        }
        pluginList.updateContent();
    }

    // Called once by hand so that a panel opened during a recording is locked from the start, not
    // only after the first 250 ms.
    timerCallback();
    startTimer (250);
    devices.addChangeListener (this);
    setSize (500, 400);
}

SettingsPanel::~SettingsPanel()
{
    // The device manager may outlive the panel and must not call it afterwards. The timer and a
    // waiting update end with their base classes.
    devices.removeChangeListener (this);
}

juce::File SettingsPanel::currentRecordingFolder (juce::PropertiesFile* settings)
{
    // With no settings file, or nothing stored under the key, getBaseFolder receives an empty
    // string and picks the folder itself.
    return RecordingManager::getBaseFolder (settings != nullptr ? settings->getValue (recordingDirKey) : juce::String());
}

void SettingsPanel::refreshRecordingPath()
{
    // Read back from the settings, not taken from the user's choice, so the label shows the folder
    // that is really in force. The tooltip gives the path in full when the label is too narrow.
    const auto path = currentRecordingFolder (settings).getFullPathName();
    recordingPath.setText (path, juce::dontSendNotification);
    recordingPath.setTooltip (path);
}

void SettingsPanel::timerCallback()
{
    // Polled, since a recording can begin or end while the dialog is open. With no recorder the
    // selector stays enabled.
    deviceSelector.setEnabled (recorder == nullptr || ! recorder->isRecordingActive());
}

void SettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The device selector grows or shrinks with the device (a device opened where there was
    // none brings its channel and rate rows): the rows below follow once it has laid itself out.
    triggerAsyncUpdate();
}

void SettingsPanel::handleAsyncUpdate()
{
    // Called directly: setSize with an unchanged size would not lay anything out.
    resized();
}

void SettingsPanel::browseRecordingFolder()
{
    chooseFolder ("Select Recording Folder", recordingChooser,
                  [safeThis = juce::Component::SafePointer<SettingsPanel> (this)] (const juce::File& folder) {
                      // The dialog can be closed while the chooser is open, which empties the
                      // SafePointer. An empty file means the user cancelled, and the stored folder
                      // stays.
                      if (safeThis == nullptr || folder == juce::File())
                          return;
                      if (safeThis->settings != nullptr)
                      {
                          safeThis->settings->setValue (recordingDirKey, folder.getFullPathName());
                          safeThis->settings->saveIfNeeded();
                      }
                      safeThis->refreshRecordingPath();
                  });
}

void SettingsPanel::resetRecordingFolder()
{
    if (settings != nullptr)
    {
        // The key is removed instead of a default being stored, so the choice of folder falls back
        // to getBaseFolder.
        settings->removeValue (recordingDirKey);
        settings->saveIfNeeded();
    }
    refreshRecordingPath();
}

void SettingsPanel::addPluginFolder()
{
    // Uses a slot of its own, so opening this chooser does not destroy one open for the recordings
    // folder.
    chooseFolder ("Select Plugin Search Directory", pluginChooser,
                  [safeThis = juce::Component::SafePointer<SettingsPanel> (this)] (const juce::File& folder) {
                      if (safeThis == nullptr || folder == juce::File())
                          return;
                      safeThis->pluginPaths.add (folder.getFullPathName());
                      safeThis->storePluginPaths();
                  });
}

void SettingsPanel::removeSelectedPluginFolder()
{
    const int row = pluginList.getSelectedRow();
    // With nothing selected the row is -1, which this test rejects as well.
    if (! juce::isPositiveAndBelow (row, pluginPaths.size()))
        return;
    pluginPaths.remove (row);
    storePluginPaths();
}

void SettingsPanel::storePluginPaths()
{
    // The whole list is handed over each time, so pluginPaths must already hold the change when
    // this is called.
    juce::FileSearchPath path;
    for (const auto& p : pluginPaths)
        path.add (juce::File (p));

    if (plugins != nullptr && settings != nullptr)
        plugins->setCustomSearchPaths (path, settings);

    // updateContent makes the list box ask for the number of rows again. The repaint is for rows
    // whose text changed: after the first of three is removed, rows 0 and 1 show other paths.
    pluginList.updateContent();
    pluginList.repaint();
}

int SettingsPanel::getNumRows()
{
    return pluginPaths.size();
}

void SettingsPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // A list box also asks for rows past the last one when it has room to fill; those keep its
    // background.
    if (! juce::isPositiveAndBelow (row, pluginPaths.size()))
        return;

    g.fillAll (rowIsSelected ? QuendoLookAndFeel::colourOf (*this, selectedRow) : (row % 2 == 1 ? QuendoLookAndFeel::colourOf (*this, fieldBackground) : QuendoLookAndFeel::colourOf (*this, evenRow)));
    g.setColour (QuendoLookAndFeel::colourOf (*this, rowText));
    g.setFont (12.0f);
    g.drawText (pluginPaths[row], 6, 0, width - 12, height, juce::Justification::centredLeft, true);
}

void SettingsPanel::resized()
{
    const int w = getWidth();
    deviceSelector.setBounds (0, 0, w, 300);

    // The lowest edge of the selector's children, not its own height of 300, decides where the
    // rows below begin.
    int y0 = 0;
    for (auto* child : deviceSelector.getChildren())
        y0 = juce::jmax (y0, child->getBottom());

    // A row from 8 to w - 8, filled from the right.
    auto layoutRow = [w] (int y, int height, juce::Component& right, int rightWidth, juce::Component& left, int leftWidth) {
        // With w = 500 the row runs from 8 to 492: Reset takes 432 to 492, Browse 348 to 428, and
        // 8 to 348 is returned for the path. The limits keep widths from going negative in a
        // narrow panel; the right-hand component gets what room there is first.
        juce::Rectangle<int> row (8, y, juce::jmax (0, w - 16), height);
        right.setBounds (row.removeFromRight (juce::jmin (rightWidth, row.getWidth())));
        row.removeFromRight (juce::jmin (4, row.getWidth()));
        left.setBounds (row.removeFromRight (juce::jmin (leftWidth, row.getWidth())));
        return row;
    };

    recordingHeading.setBounds (8, y0 + 12, w - 16, 22);
    auto rest = layoutRow (y0 + 38, 26, resetButton, 60, browseButton, 80);
    rest.removeFromRight (juce::jmin (6, rest.getWidth()));
    recordingPath.setBounds (rest);

    if (withPluginFolders)
    {
        pluginHeading.setBounds (8, y0 + 84, w - 16, 22);
        pluginList.setBounds (8, y0 + 110, w - 16, 78);
        layoutRow (y0 + 196, 28, removeButton, 80, addButton, 80);
    }

    // The panel's height follows the device selector's content.
    if (const int height = y0 + (withPluginFolders ? 232 : 76); height != getHeight())
        setSize (w, height);
}

namespace
{
// Null when no application instance is running; the panel then shows the default folder and stores
// nothing.
juce::PropertiesFile* runningUserSettings()
{
    auto* app = QuendoApplication::getRunningInstance();
    return app != nullptr ? app->getApplicationProperties().getUserSettings() : nullptr;
}

PluginManager* runningPluginManager()
{
    auto* app = QuendoApplication::getRunningInstance();
    return app != nullptr ? app->getPluginManager() : nullptr;
}
} // namespace

void SettingsPanel::showPreferences (juce::AudioDeviceManager& devices, const RecordingManager* recorder)
{
    // The background comes from the default look and feel, as this static function has no
    // component to resolve the colour from.
    DialogLauncher::launch (new SettingsPanel (devices, runningUserSettings(), runningPluginManager(), recorder, true),
                            "Preferences", QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), panelBackground));
}

void SettingsPanel::showSettings (juce::AudioDeviceManager& devices, const RecordingManager* recorder)
{
    // The plug-in manager is passed here too, but with `false` the constructor neither reads its
    // folders nor shows their controls.
    DialogLauncher::launch (new SettingsPanel (devices, runningUserSettings(), runningPluginManager(), recorder, false),
                            "Settings", QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), panelBackground));
}
