/*
 * Exercises the settings panel against a real settings file, with the folder chooser replaced by
 * one that answers at once. A choice passes through the panel into the settings and is then
 * checked in the panel's text, through the plug-in manager, or by reading the file again from
 * disk. The other tests check row colours and heights, and that a running recording locks the
 * device selector. Set answer before calling a browse or add method, since the chooser reads it
 * during the call.
 */
#include "audio/PluginManager.h"
#include "audio/RecordingManager.h"
#include "support/MessagePump.h"
#include "ui/shell/SettingsPanel.h"

#include <gtest/gtest.h>

namespace
{
/** A settings file of its own, reread from disk to see what was stored, and a folder chooser
    that answers with whatever the test queued. */
struct PreferencesFixture : ::testing::Test
{
    PreferencesFixture()
    {
        // Notes the title even when the answer is an empty file, which stands for a cancelled
        // dialog, so cancelled calls count in titles too.
        panel.chooseFolder = [this] (const juce::String& title, std::unique_ptr<PlacedFileChooser>&,
                                     std::function<void (const juce::File&)> onChosen) {
            titles.add (title);
            onChosen (answer);
        };
    }
    ~PreferencesFixture() override { file.deleteFile(); }

    // A new object loads the file from disk, so a value that exists only in the memory of settings
    // does not show up here.
    juce::PropertiesFile reread() const { return juce::PropertiesFile (file, juce::PropertiesFile::Options()); }

    juce::File file { juce::File::createTempFile ("settings") };
    juce::PropertiesFile settings { file, juce::PropertiesFile::Options() };
    juce::AudioDeviceManager devices;
    PluginManager plugins;
    // Declared after the devices, settings and plug-ins it points to, so it is destroyed before
    // them. The last argument turns the plug-in section on.
    SettingsPanel panel { devices, &settings, &plugins, nullptr, true };
    juce::File answer;
    juce::StringArray titles;
};
} // namespace

TEST_F (PreferencesFixture, RecordingFolderIsChosenAndReset)
{
    const auto defaultFolder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tolvo Recordings");
    EXPECT_EQ (panel.getRecordingPathText(), defaultFolder.getFullPathName());

    answer = juce::File(); // cancelled
    panel.browseRecordingFolder();
    EXPECT_FALSE (reread().containsKey ("recordingDir"));

    answer = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("takes");
    panel.browseRecordingFolder();
    // Index 1, because the cancelled call above already added a title.
    EXPECT_EQ (titles[1], "Select Recording Folder");
    EXPECT_EQ (panel.getRecordingPathText(), answer.getFullPathName());
    EXPECT_EQ (reread().getValue ("recordingDir"), answer.getFullPathName());

    panel.resetRecordingFolder();
    EXPECT_EQ (panel.getRecordingPathText(), defaultFolder.getFullPathName());
    EXPECT_FALSE (reread().containsKey ("recordingDir"));
}

TEST_F (PreferencesFixture, PluginFoldersAreAddedTwiceAndRemovedBySelection)
{
    const auto a = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vst-a");
    const auto b = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("vst-b");

    // The first folder comes twice on purpose: the list keeps duplicates and their order.
    for (const auto& folder : { a, b, a })
    {
        answer = folder;
        panel.addPluginFolder();
    }
    answer = juce::File();
    panel.addPluginFolder(); // cancelled
    EXPECT_EQ (titles[0], "Select Plugin Search Directory");
    EXPECT_EQ (panel.getPluginPaths(), (juce::StringArray { a.getFullPathName(), b.getFullPathName(), a.getFullPathName() }));

    auto stored = plugins.getCustomSearchPaths (&settings);
    ASSERT_EQ (stored.getNumPaths(), 3);
    EXPECT_EQ (stored[2], a);
    EXPECT_TRUE (reread().getValue ("pluginSearchPaths").contains (b.getFullPathName()));

    panel.removeSelectedPluginFolder(); // nothing selected: nothing happens
    EXPECT_EQ (panel.getPluginPaths().size(), 3);

    // From a, b, a: removing row 1 leaves a, a, then row 0 leaves a, and row 0 again empties the
    // list. One of two equal entries must go without the other.
    for (int row : { 1, 0, 0 })
    {
        panel.getPluginList().selectRow (row);
        panel.removeSelectedPluginFolder();
    }
    EXPECT_TRUE (panel.getPluginPaths().isEmpty());
    EXPECT_EQ (plugins.getCustomSearchPaths (&settings).getNumPaths(), 0);

    // A reopened panel lists what was stored.
    answer = b;
    panel.addPluginFolder();
    SettingsPanel reopened (devices, &settings, &plugins, nullptr, true);
    EXPECT_EQ (reopened.getPluginPaths(), juce::StringArray { b.getFullPathName() });
}

TEST_F (PreferencesFixture, RowsAndLayout)
{
    panel.setSize (500, 400);
    answer = juce::File ("/tmp/one");
    panel.addPluginFolder();
    answer = juce::File ("/tmp/two");
    panel.addPluginFolder();

    // Row 1 appears twice to show that the selection colour replaces the alternating background.
    const struct
    {
        int row;
        bool selected;
        juce::uint32 colour;
    } rows[] { { 0, false, 0xff222222 }, { 1, false, 0xff1a1a1a }, { 1, true, 0xff4488bb } };
    for (const auto& r : rows)
    {
        juce::Image image (juce::Image::ARGB, 300, 22, true);
        juce::Graphics g (image);
        panel.paintListBoxItem (r.row, g, 300, 22, r.selected);
        // Sampled near the right edge, clear of the short path text.
        EXPECT_EQ (image.getPixelAt (290, 2), juce::Colour (r.colour)) << "row " << r.row;
    }

    // The selector's height depends on its contents, so its lowest child is measured and the
    // panel's height is checked relative to that.
    int y0 = 0;
    for (auto* child : panel.getDeviceSelector().getChildren())
        y0 = juce::jmax (y0, child->getBottom());
    EXPECT_EQ (panel.getHeight(), y0 + 232);

    SettingsPanel small (devices, &settings, &plugins, nullptr, false);
    // Without the plug-in section the panel is 232 - 76 = 156 shorter.
    EXPECT_EQ (small.getHeight(), y0 + 76);
    EXPECT_FALSE (small.getPluginList().isVisible());

    // Writes a picture of the panel only when the variable names a folder; an ordinary run skips
    // this.
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        juce::Image image (juce::Image::ARGB, panel.getWidth(), panel.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff2d2d2d)); // the dialog's background
        panel.paintEntireComponent (g, false);
        juce::File target (juce::File (dir).getChildFile ("preferences.png"));
        // The output stream appends to an existing file, so an old picture has to go first.
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

TEST_F (PreferencesFixture, TheDeviceIsLockedWhileRecording)
{
    // This gives an unused name and creates nothing; the recorder is pointed at it through
    // settings of its own, apart from the fixture's.
    const auto folder = juce::File::createTempFile ("takes");
    juce::PropertySet recorderSettings;
    recorderSettings.setValue ("recordingDir", folder.getFullPathName());
    RecordingManager recorder (&recorderSettings);
    juce::String error;
    ASSERT_TRUE (recorder.prepareRecording (RecordingManager::Mix, 48000.0, {}, error)) << error;

    // Built while the recording is already running, so the lock must come from the recorder's
    // present state and not from a later change.
    SettingsPanel locked (devices, &settings, &plugins, &recorder, true);
    EXPECT_FALSE (locked.getDeviceSelector().isEnabled()) << "the file being written carries the rate taken at the start";

    recorder.stopRecording();
    // The panel unlocks while messages are handled, not within stopRecording, so the loop runs for
    // up to two seconds; the check after it decides the result.
    pumpMessagesUntil ([&] { return locked.getDeviceSelector().isEnabled(); }, 2000);
    EXPECT_TRUE (locked.getDeviceSelector().isEnabled());
    folder.deleteRecursively();
}
