/*
 * Checks what a session manager reports when a session refers to files or plug-ins it cannot use.
 * A fixture wires a composition, an engine and a manager to a plug-in list and a temporary folder,
 * with the dialogs swapped for callbacks that answer or record. One test writes a session tree to
 * disk, opens it, compares the recorded notice line by line, then saves and reads the file back to
 * count the plug-in states still in it. The other needs no session and checks only how a list of
 * lines becomes the notice text.
 */
#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "audio/EngineScene.h"
#include "audio/PluginManager.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/PluginFixtures.h"

#include <algorithm>

namespace
{
/** A session manager over an engine whose plug-ins come from a list the test fills; it notes
    every "Missing Files" notice. */
struct MissingPluginsScene
{
    MissingPluginsScene()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "TolvoSessionTest";
        options.filenameSuffix = ".settings";
        settings = std::make_unique<juce::PropertiesFile> (temp.getChildFile ("test.settings"), options);
        manager.setSettingsForTesting (settings.get());

        // The dialogs answer or record at once, so a load or save runs through without a user.
        // Failure reasons collect in `failures`, which the tests print when opening or saving does
        // not succeed.
        SessionManager::Dialogs d;
        d.askToSave = [] (std::function<void (int)> answer) { answer (1); };
        d.showOpenFailed = [this] (const juce::File&, const juce::String& reason) { failures.add (reason); };
        d.showSaveFailed = [this] (const juce::File&, const juce::String& reason) { failures.add (reason); };
        d.showMissingFiles = [this] (const juce::StringArray& lines) { notices.push_back (lines); };
        manager.setDialogs (d);
    }

    // Detaches the engine from the space it observes and drops its objects while the members are
    // still alive, since they are destroyed only after this body has run.
    ~MissingPluginsScene()
    {
        engine.observeSpace ({});
        engine.removeAllObjects();
    }

    /** Lists a plug-in under that name and file, whether or not the file exists. */
    juce::PluginDescription list (const juce::String& name, const juce::File& file)
    {
        const auto type = PluginFixtures::listedType (name, file);
        plugins.getKnownPluginList().addType (type);
        return type;
    }

    /** Writes the tree as a session folder and opens it. */
    bool open (const juce::ValueTree& root, const juce::File& folder)
    {
        folder.createDirectory();
        folder.getChildFile ("session.json").replaceWithText (ProjectSerializer::toJSON (root));
        bool opened = false;
        // `opened` is read as soon as loadSession returns, so the callback has to run before then;
        // a load that has not reported by that point counts as not opened.
        manager.loadSession (folder, [&] (bool ok) { opened = ok; });
        return opened;
    }

    // Declaration order matters: the engine is built from the composition and the plug-in manager,
    // and the session manager from the composition and the engine. Destruction runs the other way,
    // so the temporary folder goes last.
    PluginFixtures::TemporaryFolder temp;
    PluginManager plugins;
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    AudioEngine engine { composition, &plugins };
    SessionManager manager { composition, engine };
    std::unique_ptr<juce::PropertiesFile> settings;
    std::vector<juce::StringArray> notices;
    juce::StringArray failures;
};

// Appends a chain holding the effects to `owner`. A ValueTree is a handle to shared data, so the
// caller's tree changes although it is passed by value, and the returned handle may be ignored.
// The effects must have no parent yet, as a node can sit under only one.
juce::ValueTree withEffects (juce::ValueTree owner, std::initializer_list<juce::ValueTree> effects)
{
    juce::ValueTree chain (IDs::fxChain);
    for (const auto& effect : effects)
        chain.appendChild (effect, nullptr);
    owner.appendChild (chain, nullptr);
    return owner;
}

/** A plug-in effect; one whose plug-in is missing has a saved state of its own. */
juce::ValueTree plugin (const juce::String& uuid, const juce::PluginDescription& type, bool missing = true)
{
    auto effect = enginetest::makePluginEffect (uuid, type, {});
    // The value is only a marker, which the test looks for again after saving.
    if (missing)
        effect.setProperty (IDs::pluginState, "3.abc", nullptr);
    return effect;
}
} // namespace

TEST (SessionMissingPlugins, TheNoticeNamesEachPluginThatCannotBeCreatedWithTheReasonAndSavesKeepItsState)
{
    MissingPluginsScene s;
    // Nothing is created under removed/, so Gone and Elsewhere are listed types whose files do not
    // exist.
    const auto gone = s.list ("Gone", s.temp.getChildFile ("removed/Gone.vst3"));
    const auto elsewhere = s.list ("Elsewhere", s.temp.getChildFile ("removed/Elsewhere.vst3"));
    const auto broken = s.temp.getChildFile ("Broken.vst3"); // a bundle without its library
    // The folder itself exists, so the reason expected for this one is a failed load and not a
    // missing file.
    broken.createDirectory();
    const auto brokenType = s.list ("Broken", broken);
    const auto good = enginetest::gainFixtureDescription();
    s.plugins.getKnownPluginList().addType (good);
    const auto quad = PluginFixtures::describe (PluginFixtures::quad); // loads, but no chain can feed it
    ASSERT_TRUE (quad.name.isNotEmpty());
    s.plugins.getKnownPluginList().addType (quad);
    // A copy of Gone's description under another name and id, never added to the list. Its file is
    // missing too, yet the expected reason is that the list does not know it.
    auto unknown = gone;
    unknown.name = "Unknown";
    unknown.uniqueId = 7;

    auto root = Composition::createDefault();
    // These are handles into `root`, so what is appended through them below lands in the tree that
    // is written to disk.
    auto spaces = root.getChildWithName (IDs::spaces);
    auto active = spaces.getChild (0);
    active.getChildWithName (IDs::objects)
        .appendChild (withEffects (SpaceObject::createDefault ("Looper", SpaceObjectType::WaveLooper),
                                   { plugin ("a", gone), plugin ("b", unknown), plugin ("c", brokenType), plugin ("d", good, false),
                                     plugin ("h", quad) }),
                      nullptr);
    withEffects (active, { plugin ("e", gone) }); // the same plug-in again: named once
    // Another space is not built at open: its plug-ins are told as far as the list and the disk tell.
    auto other = Space::createDefault ("Other", juce::Colours::red);
    other.getChildWithName (IDs::objects)
        .appendChild (withEffects (SpaceObject::createDefault ("Far", SpaceObjectType::WaveLooper),
                                   { plugin ("f", elsewhere), plugin ("g", good, false) }),
                      nullptr);
    spaces.appendChild (other, nullptr);

    const auto folder = s.temp.getChildFile ("Song.quendo");
    ASSERT_TRUE (s.open (root, folder)) << s.failures.joinIntoString ("\n");
    ASSERT_EQ (s.notices.size(), 1u);
    const auto& lines = s.notices[0];
    // Eight effects give five lines: d and g use the good plug-in and add none, a and e share the
    // line for Gone, and b, c, h and f bring one each.
    EXPECT_EQ (lines.size(), 5) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Plug-in \"" + quad.name + "\": cannot process a sound: it works on 4 channels in and 4 out, not on one or two"))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Plug-in \"Gone\": file not found (" + gone.fileOrIdentifier + ")")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Plug-in \"Unknown\": not found among the scanned plug-ins")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("Plug-in \"Elsewhere\": file not found (" + elsewhere.fileOrIdentifier + ")"))
        << lines.joinIntoString ("\n");
    // Only the start is compared, which leaves the reason in the brackets open.
    EXPECT_TRUE (std::any_of (lines.begin(), lines.end(), [] (const juce::String& line) {
        return line.startsWith ("Plug-in \"Broken\": failed to load (");
    })) << lines.joinIntoString ("\n");

    // The notice heads the plug-ins as what they are, not as files.
    const auto notice = SessionManager::describeUnavailable (lines);
    EXPECT_TRUE (notice.startsWith ("These plug-ins of the session cannot be used:\n\nPlug-in \"")) << notice;
    EXPECT_FALSE (notice.contains ("files")) << notice;

    // Nothing is lost: the saved document keeps every missing plug-in's state as it was.
    bool saved = false;
    s.manager.saveSession ([&] (bool ok) { saved = ok; });
    ASSERT_TRUE (saved) << s.failures.joinIntoString ("\n");
    const auto reread = ProjectSerializer::fromJSON (folder.getChildFile ("session.json").loadFileAsString());
    int kept = 0;
    // Recurses through the whole document, so it reaches effects in object chains, in the active
    // space's own chain and in the space that was not built at open.
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node) {
        if (node.hasType (IDs::effect) && node[IDs::pluginName].toString() != good.name)
            kept += node[IDs::pluginState].toString() == "3.abc" ? 1 : 0;
        for (const auto& child : node)
            visit (child);
    };
    visit (reread);
    // The marked effects are a, b, c, h, e and f. Gone counts twice here, although the notice
    // names it once.
    EXPECT_EQ (kept, 6);
}

// Lines that start with "Plug-in" go under their own heading, after the files. A single plug-in
// gets a singular heading, while the file heading stays plural even for one file, as the third
// case shows.
TEST (SessionMissingPlugins, TheNoticeHeadsFilesAndPluginsEachAsWhatTheyAre)
{
    const juce::String file1 = "/samples/kick.wav", file2 = "/samples/snare.wav";
    const juce::String quad = "Plug-in \"Quad\": cannot process a sound: it works on 4 channels in and 4 out, not on one or two";
    const juce::String gone = "Plug-in \"Gone\": file not found (/usr/lib/vst3/Gone.vst3)";
    const struct
    {
        juce::StringArray lines;
        juce::String notice;
    } cases[] = {
        { { file1, file2 }, "These files of the session could not be found or read:\n\n" + file1 + "\n" + file2 },
        { { quad }, "This plug-in of the session cannot be used:\n\n" + quad },
        { { file1, quad, gone },
          "These files of the session could not be found or read:\n\n" + file1
              + "\n\nThese plug-ins of the session cannot be used:\n\n" + quad + "\n" + gone },
    };
    // The cases run without a limit. With a limit of 1, as in the last check, two files give one
    // line and "... and 1 more", and the plug-in heading stays plural because it counts both
    // plug-ins, not the one line shown.
    for (const auto& c : cases)
        EXPECT_EQ (SessionManager::describeUnavailable (c.lines), c.notice);

    // A long list is cut short, each part on its own.
    EXPECT_EQ (SessionManager::describeUnavailable ({ file1, file2, quad, gone }, 1),
               "These files of the session could not be found or read:\n\n" + file1 + "\n... and 1 more"
                   + "\n\nThese plug-ins of the session cannot be used:\n\n" + quad + "\n... and 1 more");
}
