#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "model/SpaceObject.h"
#include "support/TestAudioFiles.h"

#include <sys/stat.h>

namespace
{
/** A session manager whose dialogs answer from queues the test fills. */
struct SessionFixture : ::testing::Test, SessionManager::Listener
{
    juce::TemporaryFile tempRoot;
    juce::File root;
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    AudioEngine engine { composition };
    SessionManager manager { composition, engine };
    std::unique_ptr<juce::PropertiesFile> settings;
    TestAudioFiles audioFiles;

    std::vector<int> promptAnswers;            // answers to "Save Session?"
    std::vector<juce::File> openAnswers, saveAnswers;
    std::vector<bool> replaceAnswers;
    int prompts = 0, replacePrompts = 0;
    juce::File lastOpenStart;
    juce::StringArray openFailures;
    std::function<void (int)> heldPrompt;       // set when a prompt is left unanswered
    bool holdPrompt = false;

    std::vector<juce::String> events;

    SessionFixture()
    {
        root = tempRoot.getFile();
        root.createDirectory();

        juce::PropertiesFile::Options options;
        options.applicationName = "TolvoSessionTest";
        options.filenameSuffix = ".settings";
        settings = std::make_unique<juce::PropertiesFile> (root.getChildFile ("test.settings"), options);
        manager.setSettingsForTesting (settings.get());

        SessionManager::Dialogs d;
        d.askToSave = [this] (std::function<void (int)> answer)
        {
            ++prompts;
            if (holdPrompt)
                return void (heldPrompt = answer);
            const int a = promptAnswers.empty() ? 2 : promptAnswers.front();
            if (! promptAnswers.empty())
                promptAnswers.erase (promptAnswers.begin());
            answer (a);
        };
        d.chooseSessionToOpen = [this] (const juce::File& start, std::function<void (const juce::File&)> answer)
        {
            lastOpenStart = start;
            answer (take (openAnswers));
        };
        d.chooseSessionToSave = [this] (const juce::File&, std::function<void (const juce::File&)> answer)
        { answer (take (saveAnswers)); };
        d.confirmReplace = [this] (const juce::File&, std::function<void (bool)> answer)
        {
            ++replacePrompts;
            const bool a = ! replaceAnswers.empty() && replaceAnswers.front();
            if (! replaceAnswers.empty())
                replaceAnswers.erase (replaceAnswers.begin());
            answer (a);
        };
        d.showOpenFailed = [this] (const juce::File& folder) { openFailures.add (folder.getFullPathName()); };
        manager.setDialogs (d);
        manager.addListener (this);
    }

    ~SessionFixture() override { manager.removeListener (this); }

    static juce::File take (std::vector<juce::File>& queue)
    {
        if (queue.empty())
            return {};
        auto f = queue.front();
        queue.erase (queue.begin());
        return f;
    }

    void sessionLoaded() override { events.push_back ("loaded"); }
    void sessionDirtyStateChanged (bool d) override { events.push_back (d ? "dirty" : "clean"); }

    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }

    juce::ValueTree addLooper (const juce::File& sample)
    {
        auto node = SpaceObject::createDefault ("Looper", SpaceObjectType::WaveLooper);
        node.setProperty (IDs::audioFile, sample.getFullPathName(), nullptr);
        undo.beginNewTransaction();
        objects().appendChild (node, &undo);
        return node;
    }

    juce::File makeWav (const juce::String& relative)
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (audioFiles.write ("made", "wav", TestAudioFiles::constant (1, 64, 0.25f)).moveFileTo (f));
        return f;
    }

    bool save()
    {
        bool result = false;
        manager.saveSession ([&] (bool ok) { result = ok; });
        return result;
    }

    static juce::String storedAudioFile (const juce::File& folder, int objectIndex)
    {
        const auto tree = ProjectSerializer::fromJSON (folder.getChildFile ("session.json").loadFileAsString());
        return tree.getChild (0).getChild (0).getChildWithName (IDs::objects).getChild (objectIndex)[IDs::audioFile].toString();
    }
};
} // namespace

TEST_F (SessionFixture, SaveAsNamesTheFolderWithTheSessionExtension)
{
    const std::pair<const char*, const char*> cases[] { { "Song", "Song.quendo" }, { "Song2.txt", "Song2.quendo" },
                                                        { "Song3.QUENDO", "Song3.QUENDO" } };
    for (const auto& [chosen, expected] : cases)
    {
        saveAnswers = { root.getChildFile (chosen) };
        bool ok = false;
        manager.saveSessionAs ([&] (bool r) { ok = r; });
        ASSERT_TRUE (ok) << chosen;
        const auto folder = root.getChildFile (expected);
        EXPECT_TRUE (folder.getChildFile ("session.json").existsAsFile()) << expected;
        EXPECT_TRUE (folder.getChildFile ("audio").isDirectory()) << expected;
        EXPECT_EQ (manager.getSessionName(), folder.getFileNameWithoutExtension());
    }
    EXPECT_EQ (settings->getValue ("lastSessionDirectory"), root.getFullPathName());
}

TEST_F (SessionFixture, MediaOutsideTheFolderIsCopiedAndStoredRelative)
{
    const auto kick = makeWav ("samples/kick.wav");
    const auto otherKick = makeWav ("other/kick.wav");
    addLooper (kick);
    addLooper (otherKick);

    saveAnswers = { root.getChildFile ("Song") };
    ASSERT_TRUE (save());
    const auto folder = root.getChildFile ("Song.quendo");
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/kick.wav");
    EXPECT_EQ (storedAudioFile (folder, 1), "audio/kick_1.wav");
    EXPECT_TRUE (folder.getChildFile ("audio/kick_1.wav").existsAsFile());
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), kick.getFullPathName()); // memory unchanged

    // A second save before reopening copies again under the next free name.
    ASSERT_TRUE (save());
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/kick_2.wav");

    bool loaded = false;
    manager.loadSession (folder, [&] (bool r) { loaded = r; });
    ASSERT_TRUE (loaded);
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), folder.getChildFile ("audio/kick_2.wav").getFullPathName());

    const auto before = folder.getChildFile ("audio").getNumberOfChildFiles (juce::File::findFiles);
    ASSERT_TRUE (save());
    EXPECT_EQ (folder.getChildFile ("audio").getNumberOfChildFiles (juce::File::findFiles), before);
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/kick_2.wav");
}

TEST_F (SessionFixture, ReferencesThatAreNotCopied)
{
    const auto folder = root.getChildFile ("Song.quendo");
    const auto inside = makeWav ("Song.quendo/stems/a.wav");
    const auto missing = root.getChildFile ("gone/missing.wav");
    auto notMedia = root.getChildFile ("notes.txt");
    notMedia.replaceWithText ("not audio");
    addLooper (inside);
    addLooper (missing);
    addLooper (notMedia);

    saveAnswers = { folder };
    replaceAnswers = { true };
    ASSERT_TRUE (save());
    EXPECT_EQ (storedAudioFile (folder, 0), "stems/a.wav");
    EXPECT_EQ (storedAudioFile (folder, 1), missing.getFullPathName());
    EXPECT_EQ (storedAudioFile (folder, 2), notMedia.getFullPathName());
    EXPECT_EQ (folder.getChildFile ("audio").getNumberOfChildFiles (juce::File::findFiles), 0);

    manager.loadSession (folder, {});
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), inside.getFullPathName());
    EXPECT_EQ (objects().getChild (1)[IDs::audioFile].toString(), missing.getFullPathName());
}

TEST_F (SessionFixture, AMissingFileInsideTheFolderKeepsItsRelativeReference)
{
    const auto folder = root.getChildFile ("Song.quendo");
    const auto inside = makeWav ("Song.quendo/stems/a.wav");
    addLooper (inside);
    saveAnswers = { folder };
    replaceAnswers = { true };
    ASSERT_TRUE (save());
    ASSERT_EQ (storedAudioFile (folder, 0), "stems/a.wav");

    manager.loadSession (folder, {});
    ASSERT_TRUE (inside.deleteFile());
    composition.getState().setProperty (IDs::name, "Edited", &undo);
    ASSERT_TRUE (save());
    EXPECT_EQ (storedAudioFile (folder, 0), "stems/a.wav");

    // Restored and moved with its folder, the file is found again.
    ASSERT_TRUE (makeWav ("Song.quendo/stems/a.wav").existsAsFile());
    const auto moved = root.getChildFile ("Moved.quendo");
    ASSERT_TRUE (folder.moveFileTo (moved));
    manager.loadSession (moved, {});
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), moved.getChildFile ("stems/a.wav").getFullPathName());
}

TEST_F (SessionFixture, AFailedCopyFailsTheSave)
{
    addLooper (makeWav ("samples/kick.wav"));
    const auto folder = root.getChildFile ("Broken.quendo");
    folder.createDirectory();
    folder.getChildFile ("audio").replaceWithText ("a file where the audio folder belongs");
    ASSERT_TRUE (manager.isDirty());

    saveAnswers = { folder };
    replaceAnswers = { true };
    EXPECT_FALSE (save());
    EXPECT_TRUE (manager.isDirty());
    EXPECT_FALSE (folder.getChildFile ("session.json").exists());
    EXPECT_EQ (manager.getSessionName(), "Untitled");
}

TEST_F (SessionFixture, OpenFailuresLeaveEverythingAsItWas)
{
    addLooper (makeWav ("samples/kick.wav"));
    ASSERT_TRUE (undo.canUndo());
    const auto before = composition.getState().toXmlString();

    auto write = [this] (const juce::String& name, const juce::String& text)
    {
        auto folder = root.getChildFile (name + ".quendo");
        folder.createDirectory();
        folder.getChildFile ("session.json").replaceWithText (text);
        return folder;
    };
    // A session file that is no regular file must neither block nor be read without end.
    auto special = [this] (const juce::String& name, std::function<bool (const juce::File&)> make)
    {
        auto folder = root.getChildFile (name + ".quendo");
        folder.createDirectory();
        EXPECT_TRUE (make (folder.getChildFile ("session.json"))) << name;
        return folder;
    };
    const juce::File failures[] {
        root.getChildFile ("Nothing.quendo"),
        write ("Empty", ""),
        write ("Array", "[]"),
        write ("Junk", "{not json"),
        write ("NotComposition", R"({"_type": "space", "_children": [{"_type": "objects"}]})"),
        write ("NoSpaces", R"({"_type": "composition"})"),
        write ("EmptySpaces", R"({"_type": "composition", "_children": [{"_type": "spaces"}]})"),
        write ("Deep", juce::String::repeatedString ("[", 50000)),
        write ("Truncated", R"({"_type": "composition", "tempo": -)"),
        special ("Fifo", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }),
        special ("Zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, false); }),
    };

    for (const auto& folder : failures)
    {
        promptAnswers = { 1 }; // "Don't Save"
        bool result = true;
        manager.loadSession (folder, [&] (bool r) { result = r; });
        EXPECT_FALSE (result) << folder.getFileName();
        ASSERT_EQ (openFailures.size(), 1) << folder.getFileName();
        EXPECT_EQ (openFailures[0], folder.getFullPathName());
        openFailures.clear();
    }

    EXPECT_EQ (composition.getState().toXmlString(), before);
    EXPECT_TRUE (undo.canUndo());
    EXPECT_TRUE (manager.isDirty());
}

TEST_F (SessionFixture, PromptOnlyWhenDirtyAndFollowTheAnswer)
{
    bool result = false;
    manager.newSession ([&] (bool r) { result = r; });
    EXPECT_TRUE (result);
    EXPECT_EQ (prompts, 0);
    EXPECT_EQ (events, std::vector<juce::String> { "loaded" });

    composition.setOutputMode (1);
    EXPECT_TRUE (manager.isDirty());

    promptAnswers = { 2 }; // Cancel
    manager.newSession ([&] (bool r) { result = r; });
    EXPECT_FALSE (result);
    EXPECT_EQ (composition.getOutputMode(), 1);

    promptAnswers = { 0 }; // Save, then cancel the "Save Session As..." dialog
    manager.newSession ([&] (bool r) { result = r; });
    EXPECT_FALSE (result);
    EXPECT_EQ (composition.getOutputMode(), 1);

    promptAnswers = { 1 }; // Don't Save
    events.clear();
    manager.newSession ([&] (bool r) { result = r; });
    EXPECT_TRUE (result);
    EXPECT_EQ (composition.getOutputMode(), 0);
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (events, (std::vector<juce::String> { "clean", "loaded" }));
    EXPECT_EQ (prompts, 3);

    // Opening a clean session asks nothing; a cancelled dialog opens nothing.
    manager.openSession ([&] (bool r) { result = r; });
    EXPECT_FALSE (result);
    EXPECT_EQ (prompts, 3);
}

TEST_F (SessionFixture, SecondPromptNeverOpensWhileOneShows)
{
    composition.setOutputMode (1);
    holdPrompt = true;
    int firstResult = -1, secondResult = -1;
    manager.checkDirtyAndProceed ([&] (bool r) { firstResult = r; });
    manager.checkDirtyAndProceed ([&] (bool r) { secondResult = r; });
    EXPECT_EQ (prompts, 1);
    EXPECT_EQ (secondResult, 0);
    ASSERT_TRUE (heldPrompt != nullptr);
    heldPrompt (1);
    EXPECT_EQ (firstResult, 1);
}

TEST_F (SessionFixture, SaveAsAsksBeforeReplacingAnExistingSession)
{
    const auto folder = root.getChildFile ("Taken.quendo");
    folder.createDirectory();
    folder.getChildFile ("session.json").replaceWithText ("keep me");

    saveAnswers = { folder };
    replaceAnswers = { false };
    bool result = true;
    manager.saveSessionAs ([&] (bool r) { result = r; });
    EXPECT_FALSE (result);
    EXPECT_EQ (folder.getChildFile ("session.json").loadFileAsString(), "keep me");

    saveAnswers = { folder };
    replaceAnswers = { true };
    manager.saveSessionAs ([&] (bool r) { result = r; });
    EXPECT_TRUE (result);
    EXPECT_EQ (replacePrompts, 2);
    EXPECT_TRUE (ProjectSerializer::fromJSON (folder.getChildFile ("session.json").loadFileAsString()).isValid());

    // Saving into the session's own folder again asks nothing.
    manager.saveSession ([&] (bool r) { result = r; });
    EXPECT_TRUE (result);
    EXPECT_EQ (replacePrompts, 2);
}

TEST_F (SessionFixture, LoadStartsCleanAtTheFirstSpace)
{
    auto space2 = composition.getState().getChild (0).getChild (0).createCopy();
    space2.setProperty (IDs::name, "Second", nullptr);
    composition.addSpace (space2, -1);
    saveAnswers = { root.getChildFile ("Two") };
    ASSERT_TRUE (save());

    composition.setActiveSpaceIndex (1);
    composition.setOutputMode (1);
    events.clear();
    promptAnswers = { 1 };
    bool loaded = false;
    manager.loadSession (root.getChildFile ("Two.quendo"), [&] (bool r) { loaded = r; });
    ASSERT_TRUE (loaded);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);
    EXPECT_EQ (composition.getNumSpaces(), 2);
    EXPECT_FALSE (manager.isDirty());
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (events, (std::vector<juce::String> { "clean", "loaded" }));
    EXPECT_EQ (manager.getSessionName(), "Two");

    EXPECT_EQ (settings->getValue ("lastSessionDirectory"), root.getFullPathName());

    // The open dialog starts in the remembered folder, or in the documents folder once it is gone.
    manager.openSession ({});
    EXPECT_EQ (lastOpenStart, root);
    settings->setValue ("lastSessionDirectory", root.getChildFile ("deleted").getFullPathName());
    manager.openSession ({});
    EXPECT_EQ (lastOpenStart, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}
