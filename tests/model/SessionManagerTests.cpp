/*
 * Drives a SessionManager through saving, opening, prompting and replacing on real folders, and
 * checks what lands on disk, what stays in memory and what the user is told. The fixture ties the
 * manager to a composition and an engine, answers its dialogs from queues, and records events,
 * alerts and failure reasons. A typical test fills a queue, calls save or loadSession, and reads
 * "session.json" afresh from disk. Results can be read straight after those calls, but image
 * checks, undo notices and real alert boxes need messages to be pumped first. FaultyDisk replaces
 * the system's file calls where a write has to fail.
 */
#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/EncodedImages.h"
#include "support/FileAge.h"
#include "support/MessagePump.h"
#include "support/OfflineRender.h"
#include "support/TestAudioFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A session manager whose dialogs answer from queues the test fills. */
struct SessionFixture : ::testing::Test,
                        SessionManager::Listener
{
    juce::TemporaryFile tempRoot;
    juce::File root;
    // Each of the next members is built from those above it and destroyed before them, so the
    // manager goes before the engine and the composition it works on.
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    AudioEngine engine { composition };
    SessionManager manager { composition, engine };
    // Made in the constructor body, once root exists. The fixture owns it and hands the manager a
    // plain pointer.
    std::unique_ptr<juce::PropertiesFile> settings;
    TestAudioFiles audioFiles;

    // The answers are button numbers: 0 is Save, 1 is Don't Save and 2 is Cancel.
    std::vector<int> promptAnswers; // answers to "Save Session?"
    std::vector<juce::File> openAnswers, saveAnswers;
    std::vector<bool> replaceAnswers;
    int prompts = 0, replacePrompts = 0;
    // Where the manager asked the two file dialogs to start, kept for the tests of the proposed
    // name and folder.
    juce::File lastOpenStart, lastSavePreset;
    std::vector<std::pair<juce::String, juce::String>> openFailures; // folder, reason
    std::vector<std::pair<juce::String, juce::String>> saveFailures; // folder, reason
    std::vector<juce::StringArray> missingFileAlerts;
    std::function<void (int)> heldPrompt; // set when a prompt is left unanswered
    bool holdPrompt = false;

    // Load and dirty-state notices in one list, so a test can check their order as well as their
    // number.
    std::vector<juce::String> events;

    SessionFixture()
    {
        root = tempRoot.getFile();
        root.createDirectory();

        juce::PropertiesFile::Options options;
        options.applicationName = "TolvoSessionTest";
        options.filenameSuffix = ".settings";
        // A settings file under root keeps the test away from the settings of the user who runs
        // it.
        settings = std::make_unique<juce::PropertiesFile> (root.getChildFile ("test.settings"), options);
        manager.setSettingsForTesting (settings.get());

        SessionManager::Dialogs d;
        d.askToSave = [this] (std::function<void (int)> answer) {
            ++prompts;
            // Keeps the answer function and returns without calling it, as if the box were still
            // open; the test calls heldPrompt later. The cast to void allows the assignment to
            // stand in the return of a lambda without a result.
            if (holdPrompt)
                return void (heldPrompt = answer);
            // An empty queue means Cancel, so a prompt the test did not expect stops the operation
            // and throws no work away.
            const int a = promptAnswers.empty() ? 2 : promptAnswers.front();
            // The entry is taken off before the answer is given, because the answer may at once
            // lead to the next dialog.
            if (! promptAnswers.empty())
                promptAnswers.erase (promptAnswers.begin());
            answer (a);
        };
        d.chooseSessionToOpen = [this] (const juce::File& start, std::function<void (const juce::File&)> answer) {
            lastOpenStart = start;
            // With nothing queued this is an empty File, which is what a cancelled chooser gives.
            answer (take (openAnswers));
        };
        d.chooseSessionToSave = [this] (const juce::File& preset, std::function<void (const juce::File&)> answer) {
            lastSavePreset = preset;
            answer (take (saveAnswers));
        };
        d.confirmReplace = [this] (const juce::File&, std::function<void (bool)> answer) {
            ++replacePrompts;
            // With nothing queued the answer is no, so a folder is replaced only where the test
            // allows it.
            const bool a = ! replaceAnswers.empty() && replaceAnswers.front();
            if (! replaceAnswers.empty())
                replaceAnswers.erase (replaceAnswers.begin());
            answer (a);
        };
        d.showOpenFailed = [this] (const juce::File& folder, const juce::String& reason) { openFailures.emplace_back (folder.getFullPathName(), reason); };
        d.showSaveFailed = [this] (const juce::File& folder, const juce::String& reason) { saveFailures.emplace_back (folder.getFullPathName(), reason); };
        d.showMissingFiles = [this] (const juce::StringArray& paths) { missingFileAlerts.push_back (paths); };
        manager.setDialogs (d);
        manager.addListener (this);
    }

    // Without this the manager would still hold a pointer to the fixture while the fixture is
    // being taken apart.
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

    // Looked up at each call, because loading a session may put another tree in place of the one
    // seen before.
    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }

    juce::ValueTree addLooper (const juce::File& sample)
    {
        auto node = SpaceObject::createDefault ("Looper", SpaceObjectType::WaveLooper);
        // An empty File has an empty path, which gives a looper without a sample.
        node.setProperty (IDs::audioFile, sample.getFullPathName(), nullptr);
        // Each looper becomes an undo step of its own. Going through the undo manager also makes
        // the session dirty.
        undo.beginNewTransaction();
        objects().appendChild (node, &undo);
        return node;
    }

    // The length is fixed at 64 samples, so two files made with different levels have the same
    // size but not the same bytes. A file already at the target is replaced.
    juce::File makeWav (const juce::String& relative, float level = 0.25f)
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (audioFiles.write ("made", "wav", TestAudioFiles::constant (1, 64, level)).moveFileTo (f));
        return f;
    }

    // Also false when the answer never came during the call, so a true result means that the save
    // finished.
    bool save()
    {
        bool result = false;
        manager.saveSession ([&] (bool ok) { result = ok; });
        return result;
    }

    /** A small valid PNG at the file. */
    static juce::File writePng (const juce::File& file)
    {
        juce::Image image (juce::Image::RGB, 4, 4, true);
        // A FileOutputStream adds to the end of a file that exists, so an old picture has to go
        // first or the new one would be written behind it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
        return file;
    }

    // Reads the reference as it stands on disk, in the first space: root, "spaces", first space,
    // "objects". A relative path shows here, whereas the tree in memory holds full paths.
    static juce::String storedAudioFile (const juce::File& folder, int objectIndex)
    {
        const auto tree = ProjectSerializer::fromJSON (folder.getChildFile ("session.json").loadFileAsString());
        return tree.getChild (0).getChild (0).getChildWithName (IDs::objects).getChild (objectIndex)[IDs::audioFile].toString();
    }
};
} // namespace

TEST_F (SessionFixture, SaveAsNamesTheFolderWithTheSessionExtension)
{
    // The extension is added when there is none, takes the place of another one, and is left alone
    // when it matches in any mix of upper and lower case.
    const std::pair<const char*, const char*> cases[] { { "Song", "Song.quendo" }, { "Song2.txt", "Song2.quendo" }, { "Song3.QUENDO", "Song3.QUENDO" } };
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
    // The setting keeps the folder that holds the session, not the session folder itself, so that
    // the next dialog starts beside it.
    EXPECT_EQ (settings->getValue ("lastSessionDirectory"), root.getFullPathName());
}

TEST_F (SessionFixture, MediaOutsideTheFolderIsCopiedAndStoredRelative)
{
    const auto kick = makeWav ("samples/kick.wav");
    // Two sources with the same name and different sound: the second copy must not take the place
    // of the first, so it is stored as "kick_1.wav".
    const auto otherKick = makeWav ("other/kick.wav", 0.5f); // another sound under the same name
    addLooper (kick);
    addLooper (otherKick);

    saveAnswers = { root.getChildFile ("Song") };
    ASSERT_TRUE (save());
    const auto folder = root.getChildFile ("Song.quendo");
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/kick.wav");
    EXPECT_EQ (storedAudioFile (folder, 1), "audio/kick_1.wav");
    EXPECT_TRUE (folder.getChildFile ("audio/kick_1.wav").existsAsFile());
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), kick.getFullPathName()); // memory unchanged

    // A second save before reopening finds the copies already there.
    ASSERT_TRUE (save());
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/kick.wav");
    EXPECT_EQ (storedAudioFile (folder, 1), "audio/kick_1.wav");
    EXPECT_EQ (folder.getChildFile ("audio").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    bool loaded = false;
    manager.loadSession (folder, [&] (bool r) { loaded = r; });
    ASSERT_TRUE (loaded);
    // Loading turns the relative reference back into a full path, now to the copy inside the
    // session.
    EXPECT_EQ (objects().getChild (1)[IDs::audioFile].toString(), folder.getChildFile ("audio/kick_1.wav").getFullPathName());

    // From here on both loopers name files inside the folder, so the save has nothing left to
    // copy.
    ASSERT_TRUE (save());
    EXPECT_EQ (folder.getChildFile ("audio").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (storedAudioFile (folder, 1), "audio/kick_1.wav");
}

TEST_F (SessionFixture, EachOutsideFileIsCopiedOnce)
{
    const auto sine = makeWav ("samples/sine.wav");
    root.getChildFile ("pictures").createDirectory();
    const auto picture = writePng (root.getChildFile ("pictures/wall.png"));
    composition.getActiveSpaceState().setProperty (IDs::backgroundImage, picture.getFullPathName(), nullptr);
    // Sixty-four references to one file. A copy for each looper would leave "sine_1.wav",
    // "sine_2.wav" and so on beside the first.
    for (int i = 0; i < 64; ++i)
        addLooper (sine);

    const auto folder = root.getChildFile ("Many.quendo");
    const auto audio = folder.getChildFile ("audio");
    saveAnswers = { folder };
    ASSERT_TRUE (save());
    // The sine and the background picture: images are copied into "audio" as well.
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (storedAudioFile (folder, i), "audio/sine.wav") << i;

    ASSERT_TRUE (save());
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (storedAudioFile (folder, 63), "audio/sine.wav");

    // Touched but the same bytes: compared, and the copy there is used again.
    ASSERT_TRUE (sine.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));
    ASSERT_TRUE (save());
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/sine.wav");

    // The outside file changed since: the session keeps the old copy and takes a new one.
    ASSERT_TRUE (audioFiles.write ("changed", "wav", TestAudioFiles::constant (1, 64, 0.5f)).copyFileTo (sine));
    ASSERT_TRUE (save());
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/sine_1.wav");
    EXPECT_TRUE (audio.getChildFile ("sine_1.wav").hasIdenticalContentTo (sine));
}

TEST_F (SessionFixture, AFileWithTheSameBytesIsCopiedOnceWhateverItsName)
{
    const auto beat = makeWav ("samples/beat.wav");
    const auto sameBytes = root.getChildFile ("elsewhere/beat_same_content.wav");
    sameBytes.getParentDirectory().createDirectory();
    ASSERT_TRUE (beat.copyFileTo (sameBytes));
    // Same size and other bytes. The check on the next line makes sure that size alone cannot tell
    // the two apart, so the content has to decide.
    const auto sameSizeOtherBytes = makeWav ("samples/other.wav", 0.5f);
    ASSERT_EQ (sameSizeOtherBytes.getSize(), beat.getSize());
    addLooper (beat);
    addLooper (sameBytes);
    addLooper (sameSizeOtherBytes);

    const auto folder = root.getChildFile ("Song.quendo");
    const auto audio = folder.getChildFile ("audio");
    saveAnswers = { folder };
    ASSERT_TRUE (save());
    EXPECT_EQ (storedAudioFile (folder, 0), "audio/beat.wav");
    // The second looper is pointed at the copy made for the first, under the first one's name; its
    // own file name appears nowhere in the session.
    EXPECT_EQ (storedAudioFile (folder, 1), "audio/beat.wav");
    EXPECT_EQ (storedAudioFile (folder, 2), "audio/other.wav");
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // A copy already there under a name of its own is used again.
    const auto renamed = audio.getChildFile ("renamed.wav");
    // The copy gets a name that no source has, so the next save can find it by its content only.
    ASSERT_TRUE (audio.getChildFile ("other.wav").moveFileTo (renamed));
    const auto fourth = root.getChildFile ("more/other.wav");
    fourth.getParentDirectory().createDirectory();
    ASSERT_TRUE (sameSizeOtherBytes.copyFileTo (fourth));
    addLooper (fourth);
    ASSERT_TRUE (save());
    EXPECT_EQ (storedAudioFile (folder, 2), "audio/renamed.wav");
    EXPECT_EQ (storedAudioFile (folder, 3), "audio/renamed.wav");
    EXPECT_EQ (audio.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);

    // Between saves a copy changes in place, to other bytes of the same size at the same
    // modification time: what the manager remembers of it must not stand in for its content.
    const int fd = ::open (renamed.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    // clang-format off
    struct stat before {};
    // clang-format on
    ASSERT_EQ (::fstat (fd, &before), 0);
    const char changed = 0x55;
    // Overwrites the last byte without changing the size. Had it been 0x55 already, the check for
    // different content below would stop the test.
    ASSERT_EQ (::pwrite (fd, &changed, 1, (off_t) before.st_size - 1), 1);
    const timespec times[] { before.st_atim, before.st_mtim };
    // Puts the old access and modification times back, so size and modification time look exactly
    // as they did before the write.
    ASSERT_EQ (::futimens (fd, times), 0);
    ::close (fd);
    ASSERT_FALSE (renamed.hasIdenticalContentTo (fourth));
    ASSERT_TRUE (save());

    // The oracle reads every file afresh: each object's stored file holds its source's bytes,
    // and no two files of "audio" hold the same bytes.
    const juce::File sources[] { beat, sameBytes, sameSizeOtherBytes, fourth };
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (folder.getChildFile (storedAudioFile (folder, i)).hasIdenticalContentTo (sources[i])) << i;
    const auto copies = audio.findChildFiles (juce::File::findFiles, false);
    for (int i = 0; i < copies.size(); ++i)
        for (int j = i + 1; j < copies.size(); ++j)
            EXPECT_FALSE (copies[i].hasIdenticalContentTo (copies[j])) << copies[i].getFileName() << " " << copies[j].getFileName();
    // The beat, the altered "renamed.wav" and a new copy of the bytes that file used to hold,
    // which objects 2 and 3 now need.
    EXPECT_EQ (copies.size(), 3);
}

TEST_F (SessionFixture, LeftoversOfInterruptedSavesGoAndNothingElse)
{
    addLooper (makeWav ("samples/kick.wav"));
    const auto folder = root.getChildFile ("Song.quendo");
    const auto audio = folder.getChildFile ("audio");
    saveAnswers = { folder };
    ASSERT_TRUE (save());

    // Untouched for an hour unless said otherwise: a leftover only when it is old.
    const auto plant = [] (const juce::File& f, int minutesOld = 60) {
        EXPECT_TRUE (f.replaceWithText (juce::String::repeatedString ("x", 4096))) << f.getFileName();
        EXPECT_TRUE (setFileAge (f, minutesOld)) << f.getFileName();
        return f;
    };
    // What kills during saves leave: "session.json" and copies into "audio" cut short.
    const auto plantLeftovers = [&] {
        // A leftover is a dot, the name of the file being written, ".tmp-" and sixteen lower-case
        // hexadecimal digits. In "audio" the name may be that of any copied file and may hold
        // further dots, as in ".loop.final.aif".
        return juce::Array<juce::File> { plant (folder.getChildFile (".session.json.tmp-1f2e3d4c5b6a7980")),
                                         plant (folder.getChildFile (".session.json.tmp-0000000000000000")),
                                         plant (audio.getChildFile (".kick.wav.tmp-000000000000ab12")),
                                         plant (audio.getChildFile (".loop.final.aif.tmp-ffffffffffffffff")) };
    };

    // Names that only look alike, and things that are no leftover of a save.
    const auto outside = plant (root.getChildFile ("outside.txt"));
    juce::Array<juce::File> foreign;
    // Each name misses the pattern in one respect: too few digits or too many (17), capitals, a
    // letter past f, no leading dot, something after the digits, or no file name at all. In the
    // session folder the file must also be "session.json", so ".notes.json" with sixteen good
    // digits stays.
    for (const auto* name : { ".session.json.tmp-", ".session.json.tmp-0", ".session.json.tmp-abc", ".session.json.tmp-ABC",
                              ".session.json.tmp-1F2E3D4C5B6A7980", ".session.json.tmp-1f2e3d4c5b6a79801", ".session.json.tmp-12g",
                              "session.json.tmp-1f2e3d4c5b6a7980", ".session.json.tmp-1f2e3d4c5b6a7980.bak", ".session.json.bak",
                              ".notes.json.tmp-1f2e3d4c5b6a7980", "notes.txt", ".tmp-1f2e3d4c5b6a7980" })
        foreign.add (plant (folder.getChildFile (name)));
    // The same near misses in "audio", where "beef" has only four digits.
    for (const auto* name : { ".take.wav.tmp-beef", "kick.wav.tmp-1f2e3d4c5b6a7980", ".tmp-1f2e3d4c5b6a7980", ".kick.wav.tmp-",
                              ".kick.wav.tmp-xyz" })
        foreign.add (plant (audio.getChildFile (name)));
    // A write of another instance that has only just made its file.
    foreign.add (plant (folder.getChildFile (".session.json.tmp-2222222222222222"), 0));
    foreign.add (plant (audio.getChildFile (".kick.wav.tmp-3333333333333333"), 0));
    // The name fits here, but a folder is not something a save writes under such a name.
    const auto directory = folder.getChildFile (".session.json.tmp-dddddddddddddddd");
    ASSERT_TRUE (directory.createDirectory());
    foreign.add (directory);
    const auto link = folder.getChildFile (".session.json.tmp-eeeeeeeeeeeeeeee");
    // The link has the right name and the right age, yet both the link and the file it points to
    // must stay.
    ASSERT_TRUE (outside.createSymbolicLink (link, false));
    ASSERT_TRUE (setFileAge (link, 60));
    foreign.add (link);
    foreign.add (outside);
    // A save in progress holds its file (here as another instance of the program would).
    const auto inProgress = plant (folder.getChildFile (".session.json.tmp-aaaaaaaaaaaaaaaa"));
    const int held = ::open (inProgress.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE (held, 0);
    // An flock belongs to the opened file, not to the process. Another open of the same file
    // therefore meets this lock even within one program, which lets the test play a second
    // instance.
    ASSERT_EQ (::flock (held, LOCK_EX), 0);
    foreign.add (inProgress);

    const auto expectOnly = [&] (const juce::Array<juce::File>& gone, const char* when) {
        for (const auto& f : gone)
            EXPECT_FALSE (f.exists()) << when << ": " << f.getFileName();
        // exists follows a link to its target, so the link is also asked for by itself.
        for (const auto& f : foreign)
            EXPECT_TRUE (f.exists() || f.isSymbolicLink()) << when << ": " << f.getFileName();
        EXPECT_TRUE (folder.getChildFile ("session.json").existsAsFile()) << when;
        EXPECT_TRUE (audio.getChildFile ("kick.wav").existsAsFile()) << when;
    };

    composition.getState().setProperty (IDs::name, "Edited", &undo);
    // An edit alone must clean nothing; the clearing belongs to a save or an open that succeeded.
    expectOnly ({}, "before the save");
    auto leftovers = plantLeftovers();
    ASSERT_TRUE (save());
    expectOnly (leftovers, "after the save");

    // Planted again, because the save has just removed the first set.
    leftovers = plantLeftovers();
    bool opened = false;
    manager.loadSession (folder, [&] (bool r) { opened = r; });
    ASSERT_TRUE (opened);
    expectOnly (leftovers, "after the open");

    // Once its writer is gone, the file is a leftover like the others.
    ::close (held);
    // Moves the file from those that must stay to those that must go; closing the descriptor has
    // released its lock.
    foreign.removeFirstMatchingValue (inProgress);
    ASSERT_TRUE (save());
    expectOnly ({ inProgress }, "after its writer went");

    // A folder that does not open is not touched.
    const auto notASession = root.getChildFile ("NotASession.quendo");
    ASSERT_TRUE (notASession.createDirectory());
    const auto stray = plant (notASession.getChildFile (".session.json.tmp-1f2e3d4c5b6a7980"));
    promptAnswers = { 1 };
    manager.loadSession (notASession, {});
    EXPECT_TRUE (stray.existsAsFile());
}

TEST_F (SessionFixture, AnAudioFolderThatLinksElsewhereIsNotCleaned)
{
    // Another user's session whose "audio" names one of this user's folders: opening and saving
    // it must remove nothing there.
    const auto victim = root.getChildFile ("Recordings");
    juce::Array<juce::File> victimFiles;
    // The second name is a perfect leftover and gets an age of an hour, so nothing but the link
    // can be the reason for keeping it.
    for (const auto* name : { ".take.wav.tmp-beef", ".take.wav.tmp-1f2e3d4c5b6a7980", "take.wav" })
    {
        const auto f = victim.getChildFile (name);
        ASSERT_TRUE (victim.createDirectory());
        ASSERT_TRUE (f.replaceWithText ("a take"));
        ASSERT_TRUE (setFileAge (f, 60));
        victimFiles.add (f);
    }

    const auto folder = root.getChildFile ("Shared.quendo");
    saveAnswers = { folder };
    ASSERT_TRUE (save());
    // The real folder is deleted so that a link of the same name can take its place; from then on
    // the path "audio" leads into Recordings.
    ASSERT_TRUE (folder.getChildFile ("audio").deleteRecursively());
    ASSERT_TRUE (victim.createSymbolicLink (folder.getChildFile ("audio"), false));

    bool opened = false;
    manager.loadSession (folder, [&] (bool r) { opened = r; });
    ASSERT_TRUE (opened);
    // Makes the session dirty before the save, so that the saving path is gone through as well as
    // the opening one.
    composition.getState().setProperty (IDs::name, "Edited", &undo);
    ASSERT_TRUE (save());
    for (const auto& f : victimFiles)
        EXPECT_TRUE (f.existsAsFile()) << f.getFileName();
}

TEST_F (SessionFixture, ReferencesThatAreNotCopied)
{
    const auto folder = root.getChildFile ("Song.quendo");
    // Making this file creates the session folder before the first save, which is why a yes to the
    // replace question is queued below.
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
    // A file already inside the folder stays where it is and becomes relative to the folder; it
    // need not lie in "audio".
    EXPECT_EQ (storedAudioFile (folder, 0), "stems/a.wav");
    // A file that does not exist and one that is no media cannot be copied usefully, so both keep
    // their full path.
    EXPECT_EQ (storedAudioFile (folder, 1), missing.getFullPathName());
    EXPECT_EQ (storedAudioFile (folder, 2), notMedia.getFullPathName());
    EXPECT_EQ (folder.getChildFile ("audio").getNumberOfChildFiles (juce::File::findFiles), 0);

    manager.loadSession (folder, {});
    // The relative reference is made full again against the session folder, and the full one comes
    // back untouched.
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
    // Deleted only after the load, so memory holds a full path into the folder with no file behind
    // it.
    ASSERT_TRUE (inside.deleteFile());
    composition.getState().setProperty (IDs::name, "Edited", &undo);
    ASSERT_TRUE (save());
    // The path is made relative by where it lies, not by whether the file is there. A full path
    // written here would still point at the old folder after the move below.
    EXPECT_EQ (storedAudioFile (folder, 0), "stems/a.wav");

    // Restored and moved with its folder, the file is found again.
    ASSERT_TRUE (makeWav ("Song.quendo/stems/a.wav").existsAsFile());
    const auto moved = root.getChildFile ("Moved.quendo");
    ASSERT_TRUE (folder.moveFileTo (moved));
    manager.loadSession (moved, {});
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), moved.getChildFile ("stems/a.wav").getFullPathName());
}

TEST_F (SessionFixture, AFileWhereAFolderBelongsFailsTheSave)
{
    addLooper (makeWav ("samples/kick.wav"));
    const auto broken = root.getChildFile ("Broken.quendo");
    broken.createDirectory();
    // "audio" is a file here, so the folder for the copies cannot be made.
    broken.getChildFile ("audio").replaceWithText ("a file where the audio folder belongs");
    const auto taken = root.getChildFile ("Taken.quendo");
    taken.replaceWithText ("a file where the session folder belongs");
    ASSERT_TRUE (manager.isDirty());

    // A file named like a session is no session to replace: that is said at once, and it is kept.
    struct Case
    {
        juce::File folder;
        juce::String reason;
        // How many times the user is asked about replacing before the failure: once for a folder
        // that exists, and not at all where a file stands in its place.
        int replacePromptsBefore;
    };
    const Case cases[] { { broken, "A file named \"audio\" stands where the folder of copied files should be.", 1 },
                         { taken, "A file named \"Taken.quendo\" stands where the session folder should be. It is a file, not a session, and is kept: choose another name.", 0 } };
    for (const auto& c : cases)
    {
        saveAnswers = { c.folder };
        replaceAnswers = { true };
        // Counted afresh for each case, as the queues are filled afresh.
        replacePrompts = 0;
        EXPECT_FALSE (save());
        EXPECT_EQ (replacePrompts, c.replacePromptsBefore) << c.folder.getFileName();
        EXPECT_TRUE (manager.isDirty());
        EXPECT_FALSE (c.folder.getChildFile ("session.json").exists());
        // A failed first save must not adopt the chosen folder: the session keeps no name and
        // stays dirty.
        EXPECT_EQ (manager.getSessionName(), "Untitled");
        ASSERT_EQ (saveFailures.size(), 1u);
        EXPECT_EQ (saveFailures[0], std::make_pair (c.folder.getFullPathName(), c.reason));
        saveFailures.clear();
    }
    EXPECT_EQ (taken.loadFileAsString(), "a file where the session folder belongs");
}

namespace
{
/** The system's own calls, failing as a full disk, a read-only folder or a broken device would,
    whoever runs the test (a read-only folder does not stop root). */
struct FaultyDisk : AtomicFileWriter::SystemCalls
{
    juce::String readOnlyFolder; // new files cannot be made here
    juce::String affected;       // writes and flushes fail only for files whose name holds this
    // Bytes that can still be written, shared by the affected files of one disk. The starting
    // value is in effect no limit.
    size_t room = std::numeric_limits<size_t>::max();
    int fsyncError = 0;
    // File name by descriptor, noted at open, because write and fsync are given nothing but the
    // number. A number that is used again gets its new name there.
    std::map<int, juce::String> names;

    int open (const char* path, int flags, mode_t mode) override
    {
        const juce::File file (path);
        // Compares the direct parent only, so files in "audio" below a read-only session folder
        // can still be made.
        if (file.getParentDirectory().getFullPathName() == readOnlyFolder)
        {
            errno = EACCES;
            return -1;
        }
        const int fd = SystemCalls::open (path, flags, mode);
        names[fd] = file.getFileName();
        return fd;
    }

    // While affected is not set, the test passes for each name; the full disk case relies on that.
    bool affects (int fd) { return names[fd].contains (affected); }

    ssize_t write (int fd, const void* data, size_t size) override
    {
        if (affects (fd))
        {
            if (room == 0)
            {
                errno = ENOSPC;
                return -1;
            }
            // A filling disk first takes what still fits and returns a short count, and the call
            // after that fails. With room for 10 bytes, a write of 100 returns 10 and the next one
            // gives ENOSPC, so the writer has to handle both.
            size = std::min (size, room);
            room -= size;
        }
        return SystemCalls::write (fd, data, size);
    }

    int fsync (int fd) override
    {
        // The data may all have been written by now: this is the disk that reports its error only
        // at the flush.
        if (fsyncError != 0 && affects (fd))
        {
            errno = fsyncError;
            return -1;
        }
        return SystemCalls::fsync (fd);
    }
};
} // namespace

TEST_F (SessionFixture, AFailedSaveKeepsTheOldSessionAndSaysWhy)
{
    addLooper (makeWav ("samples/kick.wav"));
    const auto folder = root.getChildFile ("Song.quendo");
    const auto audio = folder.getChildFile ("audio");
    saveAnswers = { folder };
    ASSERT_TRUE (save());
    juce::MemoryBlock saved;
    // The bytes of the good save, against which "session.json" is compared after each failure.
    ASSERT_TRUE (folder.getChildFile ("session.json").loadFileAsData (saved));

    // Unsaved work that needs one more copy into "audio".
    addLooper (makeWav ("samples/snare.wav", 0.5f));
    ASSERT_TRUE (manager.isDirty());

    struct Case
    {
        const char* name;
        std::function<void (FaultyDisk&)> fault;
        juce::String reason;
    };
    // The faults strike at different stages: making the new file, writing it, flushing it, and
    // copying a sample before it. With 1024 bytes of room the short sample still fits and
    // "session.json" runs out, as the expected reason shows. Setting affected to "session" lets
    // the sample copy pass, and "snare" fails that copy alone.
    const Case cases[] {
        { "read-only folder",
          [&] (FaultyDisk& disk) {
              // A real read-only folder for a normal user; root writes anyway, so the calls
              // fail as the folder would.
              ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
              if (::geteuid() == 0)
                  disk.readOnlyFolder = folder.getFullPathName();
          },
          "\"session.json\" could not be written: " + juce::String (std::strerror (EACCES)) },
        { "full disk",
          [] (FaultyDisk& disk) { disk.room = 1024; },
          "\"session.json\" could not be written: " + juce::String (std::strerror (ENOSPC)) },
        { "failing flush",
          [] (FaultyDisk& disk) { disk.affected = "session"; disk.fsyncError = EIO; },
          "\"session.json\" could not be written: " + juce::String (std::strerror (EIO)) },
        { "failing copy",
          [] (FaultyDisk& disk) { disk.affected = "snare"; disk.room = 10; },
          "\"snare.wav\" could not be copied into \"audio\": " + juce::String (std::strerror (ENOSPC)) },
    };

    for (const auto& c : cases)
    {
        audio.getChildFile ("snare.wav").deleteFile(); // each case has the copy to make
        FaultyDisk disk;
        c.fault (disk);
        manager.setSystemCallsForTesting (disk);

        EXPECT_FALSE (save()) << c.name;
        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

        juce::MemoryBlock after;
        // The old file must be there with the same bytes, which rules out writing over it in
        // place.
        ASSERT_TRUE (folder.getChildFile ("session.json").loadFileAsData (after)) << c.name;
        EXPECT_TRUE (after == saved) << c.name;
        EXPECT_TRUE (manager.isDirty()) << c.name;
        ASSERT_EQ (saveFailures.size(), 1u) << c.name;
        EXPECT_EQ (saveFailures[0], std::make_pair (folder.getFullPathName(), c.reason)) << c.name;
        saveFailures.clear();

        // Nothing half-written is left behind, under its own name or another.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no).size(), 1) << c.name;
        EXPECT_EQ (audio.findChildFiles (juce::File::findFiles, false, ".*", juce::File::FollowSymlinks::no).size(), 0) << c.name;
        // Asked only of the failing copy, whose own name must not exist with 10 bytes in it. For
        // the other cases the test makes no demand on a copy that was finished before the document
        // failed.
        if (c.reason.contains ("copied"))
        {
            EXPECT_FALSE (audio.getChildFile ("snare.wav").exists()) << c.name;
        }
    }

    // The same document and folder with no fault set: the failures before must not have left
    // anything that stops a later save.
    FaultyDisk healthy;
    manager.setSystemCallsForTesting (healthy);
    EXPECT_TRUE (save());
    EXPECT_FALSE (manager.isDirty());
    EXPECT_EQ (storedAudioFile (folder, 1), "audio/snare.wav");
}

TEST_F (SessionFixture, AFailedSaveAsLeavesNothingOfItsOwnBehind)
{
    addLooper (makeWav ("samples/kick.wav"));
    const auto elsewhere = root.getChildFile ("Elsewhere.quendo");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.getChildFile ("notes.txt").replaceWithText ("the user's own"));

    // The disk fills once the sample is copied: "session.json" cannot be written.
    FaultyDisk disk;
    // Only "session.json" is short of room, so the folders and the sample copy are made first and
    // have to be taken back.
    disk.affected = "session";
    disk.room = 0;
    manager.setSystemCallsForTesting (disk);

    // A new folder (with a parent of its own to make), and a folder that held something before.
    const auto fresh = root.getChildFile ("New/Song.quendo");
    for (const auto& chosen : { fresh, elsewhere })
    {
        saveAnswers = { chosen };
        // Needed for the folder that exists already; the new one has nothing to replace.
        replaceAnswers = { true };
        EXPECT_FALSE (save()) << chosen.getFullPathName();
        ASSERT_EQ (saveFailures.size(), 1u);
        saveFailures.clear();
    }
    EXPECT_FALSE (root.getChildFile ("New").exists());
    // A recursive count of files and folders: the note alone remains, and "audio" with its copied
    // sample is gone.
    EXPECT_EQ (elsewhere.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no).size(), 1);
    EXPECT_EQ (elsewhere.getChildFile ("notes.txt").loadFileAsString(), "the user's own");

    // Once the disk has room, the same save goes through and copies the sample afresh.
    FaultyDisk healthy;
    manager.setSystemCallsForTesting (healthy);
    saveAnswers = { fresh };
    EXPECT_TRUE (save());
    EXPECT_EQ (storedAudioFile (fresh, 0), "audio/kick.wav");
    EXPECT_TRUE (fresh.getChildFile ("audio/kick.wav").existsAsFile());
}

TEST_F (SessionFixture, OpeningListsTheFilesThatCannotBeFoundOrRead)
{
    const auto folder = root.getChildFile ("Song.quendo");
    const auto audio = folder.getChildFile ("audio");
    auto notAudio = root.getChildFile ("samples/notes.wav");
    notAudio.getParentDirectory().createDirectory();
    notAudio.replaceWithText ("not audio");
    addLooper (makeWav ("samples/kick.wav"));
    addLooper (makeWav ("samples/gone.wav", 0.5f));
    // The same path as the line above, so two loopers name one file and the alert has to list it
    // once.
    addLooper (makeWav ("samples/gone.wav", 0.5f));
    addLooper (notAudio); // not copied: no media
    // The signature and the header are in order and nothing follows them. 46341 * 46341 is
    // 2147488281, which is 4634 more than the largest 32-bit int, so a picture of this size cannot
    // be counted in an int.
    const juce::uint8 hugePng[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0xb5, 0x05, 0, 0, 0xb5, 0x05, 8, 6, 0, 0, 0, 0, 0, 0, 0 }; // 46341 x 46341
    auto picture = root.getChildFile ("huge.png");
    picture.replaceWithData (hugePng, sizeof (hugePng));
    composition.getActiveSpaceState().setProperty (IDs::backgroundImage, picture.getFullPathName(), nullptr);
    saveAnswers = { folder };
    ASSERT_TRUE (save());

    // Removed from the session folder after the save; the sources outside still exist, but the
    // stored references lead to the copies.
    ASSERT_TRUE (audio.getChildFile ("kick.wav").deleteFile());
    ASSERT_TRUE (audio.getChildFile ("gone.wav").deleteFile());
    manager.loadSession (folder, {});
    pumpMessagesUntil ([this] { return ! manager.getImageCheck().isChecking(); }, 10000); // images are decoded first
    ASSERT_EQ (missingFileAlerts.size(), 1u);
    // One alert for the whole session. The picture was copied, so it is listed by its place in
    // "audio", while the text file posing as a sound was not and keeps its outside path.
    EXPECT_EQ (missingFileAlerts[0], (juce::StringArray { audio.getChildFile ("huge.png").getFullPathName(), // the space comes first
                                                          audio.getChildFile ("kick.wav").getFullPathName(),
                                                          audio.getChildFile ("gone.wav").getFullPathName(), // once for two objects
                                                          notAudio.getFullPathName() }));

    // Everything readable again: the session opens without a word.
    makeWav ("Song.quendo/audio/kick.wav");
    makeWav ("Song.quendo/audio/gone.wav");
    notAudio.deleteFile();
    // Written at the same outside path, so the stored full reference now leads to real audio.
    makeWav ("samples/notes.wav");
    picture = writePng (audio.getChildFile ("huge.png"));
    missingFileAlerts.clear();
    manager.loadSession (folder, {});
    pumpMessagesUntil ([this] { return ! manager.getImageCheck().isChecking(); }, 10000);
    EXPECT_TRUE (missingFileAlerts.empty());
}

TEST_F (SessionFixture, OpeningListsBackgroundImagesWhoseDataIsDamaged)
{
    // Good headers, damaged data: one space for each form of damage, one more that uses the
    // first damaged file again, and one with a whole image.
    const auto picture = encodedimages::quarters (64, 64, 64);
    const auto damaged = encodedimages::damagedForms (picture);
    auto spaces = composition.getState().getChildWithName (IDs::spaces);
    // Appended without the undo manager. The first space, which the new composition already has,
    // gets no picture.
    const auto addSpace = [&] (const juce::File& image) {
        auto space = Space::createDefault ("Space", juce::Colours::grey);
        space.setProperty (IDs::backgroundImage, image.getFullPathName(), nullptr);
        spaces.appendChild (space, nullptr);
    };

    const auto pictures = root.getChildFile ("pictures");
    pictures.createDirectory();
    for (const auto& d : damaged)
        addSpace (encodedimages::write (pictures, d.name, d.data));
    // This file is used by two spaces but must appear once in the alert.
    addSpace (pictures.getChildFile (damaged.front().name));
    addSpace (encodedimages::write (pictures, "whole.png", encodedimages::png (picture)));

    const auto folder = root.getChildFile ("Pictures.quendo");
    saveAnswers = { folder };
    // Damaged pictures are copied like whole ones and keep their names, since the expected paths
    // below are built from those names.
    ASSERT_TRUE (save());

    manager.loadSession (folder, {});
    EXPECT_TRUE (missingFileAlerts.empty()); // not before the decodes are done
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! missingFileAlerts.empty(); }, 20000));

    juce::StringArray expected;
    for (const auto& d : damaged)
        expected.add (folder.getChildFile ("audio").getChildFile (d.name).getFullPathName());
    ASSERT_EQ (missingFileAlerts.size(), 1u);
    EXPECT_EQ (missingFileAlerts[0], expected); // each once, in the order of the spaces
    // The check also keeps its verdict for each path, so it can be asked for after the alert has
    // gone.
    for (const auto& path : expected)
        EXPECT_TRUE (manager.getImageCheck().isUnreadable (path)) << path;
    EXPECT_FALSE (manager.getImageCheck().isUnreadable (folder.getChildFile ("audio/whole.png").getFullPathName()));

    // A notice belongs to the document it was made for: opening again before it comes leaves
    // only the later one.
    missingFileAlerts.clear();
    manager.loadSession (folder, {});
    // The second load starts while the check of the first may still be running. Its notice has to
    // be dropped, or two alerts with the same list would come.
    manager.loadSession (folder, {});
    pumpMessagesUntil ([this] { return ! manager.getImageCheck().isChecking(); }, 20000);
    ASSERT_EQ (missingFileAlerts.size(), 1u);
    EXPECT_EQ (missingFileAlerts[0], expected);
}

TEST_F (SessionFixture, OpenFailuresSayWhatIsWrongAndLeaveEverythingAsItWas)
{
    addLooper (makeWav ("samples/kick.wav"));

    // A session that saves and opens, whose file the cases below damage.
    const auto good = root.getChildFile ("Good.quendo");
    saveAnswers = { good };
    ASSERT_TRUE (save());
    const auto saved = good.getChildFile ("session.json").loadFileAsString();
    // The "Cut" case below takes the first 1000 characters, which is a cut only if the text is
    // longer than that.
    ASSERT_GT (saved.length(), 1000);
    // An unsaved edit with an undo step, so an open that fails after clearing or replacing
    // anything would be caught by the checks after the loop.
    composition.getState().setProperty (IDs::name, "Edited", &undo);
    ASSERT_TRUE (undo.canUndo());
    const auto edited = composition.getState().toXmlString();

    // Makes a session folder and lets the caller put anything at the place of "session.json": a
    // text, a FIFO, a link or a folder.
    const auto folderWith = [this] (const juce::String& name, std::function<bool (const juce::File&)> make) {
        auto folder = root.getChildFile (name + ".quendo");
        folder.createDirectory();
        EXPECT_TRUE (make (folder.getChildFile ("session.json"))) << name;
        return folder;
    };
    const auto text = [&] (const juce::String& name, const juce::String& content) {
        return folderWith (name, [content] (const juce::File& f) { return f.replaceWithText (content); });
    };
    const auto emptyFolder = [this] (const juce::String& name) {
        auto folder = root.getChildFile (name + ".quendo");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        return folder;
    };
    auto plainFile = root.getChildFile ("Plain.quendo");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    const juce::String file ("\"session.json\" ");

    struct Case
    {
        juce::File folder;
        juce::String reason;
    };
    // Lines and columns count from 1, and an early end is placed one past the last character: 1000
    // characters on one line give column 1001, and the 16 of "CutInString" give 17. Unexpected
    // text is placed at the character itself, the x in column 14 of the third line of "BadLine".
    // With a limit of 200 levels, the bracket in column 201 is the first too many.
    std::vector<Case> cases {
        { root.getChildFile ("Nowhere.quendo"), "The folder does not exist." },
        { plainFile, "This is a file, not a session folder." },
        { emptyFolder ("NoFile"), "There is no \"session.json\" in this folder." },
        { text ("Empty", ""), file + "is empty." },
        { text ("Blank", " \r\n\t "), file + "is empty." },
        { text ("Cut", saved.substring (0, 1000)), file + "is not valid JSON: it ends too early, at line 1, column 1001. The file may have been cut short." },
        { text ("CutInString", "{\"_type\": \"compo"), file + "is not valid JSON: it ends too early, at line 1, column 17. The file may have been cut short." },
        { text ("Junk", "{not json"), file + "is not valid JSON: unexpected text at line 1, column 2." },
        { text ("BadLine", "{\n  \"_type\": \"composition\",\n  \"tempo\": 12x\n}"), file + "is not valid JSON: unexpected text at line 3, column 14." },
        { text ("Truncated", R"({"_type": "composition", "tempo": -)"), file + "is not valid JSON: it ends too early, at line 1, column 36. The file may have been cut short." },
        { text ("Deep", juce::String::repeatedString ("[", 50000)), file + "cannot be read: its values nest deeper than 200 levels, at line 1, column 201." },
        { text ("Array", "[]"), file + "is valid JSON but not a session of Tolvo." },
        { text ("Number", "42"), file + "is valid JSON but not a session of Tolvo." },
        { text ("NotComposition", R"({"_type": "space", "_children": [{"_type": "objects"}]})"), file + "is valid JSON but not a session of Tolvo." },
        { text ("NoSpaces", R"({"_type": "composition"})"), file + "is valid JSON but not a session of Tolvo." },
        { text ("EmptySpaces", R"({"_type": "composition", "_children": [{"_type": "spaces"}]})"), file + "is valid JSON but not a session of Tolvo." },
        // Neither blocks nor is read without end.
        { folderWith ("Fifo", [] (const juce::File& f) { return ::mkfifo (f.getFullPathName().toRawUTF8(), 0600) == 0; }),
          file + "cannot be read: Not a regular file." },
        { folderWith ("Zero", [] (const juce::File& f) { return juce::File ("/dev/zero").createSymbolicLink (f, false); }),
          file + "cannot be read: Not a regular file." },
        { folderWith ("Folder", [] (const juce::File& f) { return f.createDirectory().wasOk(); }), file + "cannot be read: Not a regular file." },
        { folderWith ("Loop", [] (const juce::File& f) { return f.createSymbolicLink (f, false); }),
          file + "cannot be read: " + juce::String (std::strerror (ELOOP)) + "." },
    };
    // Unreadable for its owner: root reads it all the same.
    if (::geteuid() != 0)
    {
        auto locked = text ("Locked", saved);
        ::chmod (locked.getChildFile ("session.json").getFullPathName().toRawUTF8(), 0);
        cases.push_back ({ locked, file + "cannot be read: " + juce::String (std::strerror (EACCES)) + "." });
    }

    for (const auto& c : cases)
    {
        // The edited document is dirty, so a prompt may come before the open; a fresh answer is
        // queued for each case.
        promptAnswers = { 1 }; // "Don't Save"
        // Starts as true, so a failure that never gives its answer is noticed as well.
        bool result = true;
        manager.loadSession (c.folder, [&] (bool r) { result = r; });
        EXPECT_FALSE (result) << c.folder.getFileName();
        ASSERT_EQ (openFailures.size(), 1u) << c.folder.getFileName();
        EXPECT_EQ (openFailures[0], std::make_pair (c.folder.getFullPathName(), c.reason));
        openFailures.clear();
    }

    // The whole document is compared, not just its name: a refused file must not have touched any
    // part of it.
    EXPECT_EQ (composition.getState().toXmlString(), edited);
    EXPECT_TRUE (undo.canUndo());
    EXPECT_TRUE (manager.isDirty());

    // The file undamaged opens.
    promptAnswers = { 1 };
    bool opened = false;
    manager.loadSession (good, [&] (bool r) { opened = r; });
    EXPECT_TRUE (opened);
    EXPECT_TRUE (openFailures.empty());
    EXPECT_NE (composition.getState()[IDs::name].toString(), "Edited");
}

TEST (GuiSessionManager, TheOpenFailedBoxGivesThePathAndThenTheReason)
{
    juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.createDirectory());
    juce::UndoManager undo;
    Composition composition { undo };
    AudioEngine engine { composition };
    // Built without the fixture, whose queues would stand in for the real dialogs this test is
    // about.
    SessionManager manager { composition, engine }; // with the dialogs the user sees

    manager.loadSession (folder, {});
    // Looks through the open windows at each call, because the box comes and goes while messages
    // are handled.
    const auto findAlert = []() -> juce::AlertWindow* {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return alert;
        return nullptr;
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return findAlert() != nullptr; }, 5000));
    auto* alert = findAlert();
    EXPECT_EQ (alert->getName(), "Open Failed");
    EXPECT_EQ (alert->getDescription(), "Open Failed. Could not load session from:\n" + folder.getFullPathName() + "\n\nThere is no \"session.json\" in this folder.");
    // Closes the box as a button would. It goes away in a later message, so the test waits for
    // that and leaves no window behind.
    alert->exitModalState (0);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return findAlert() == nullptr; }, 5000));
}

TEST_F (SessionFixture, PromptOnlyWhenDirtyAndFollowTheAnswer)
{
    bool result = false;
    // A new document has nothing to save, so there is no prompt. It was clean already, so "loaded"
    // comes without a "clean" before it.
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

    // saveAnswers is empty, so the chooser that follows counts as cancelled. A save that did not
    // happen has to stop the new session too, or the unsaved work would be lost.
    promptAnswers = { 0 }; // Save, then cancel the "Save Session As..." dialog
    manager.newSession ([&] (bool r) { result = r; });
    EXPECT_FALSE (result);
    EXPECT_EQ (composition.getOutputMode(), 1);

    promptAnswers = { 1 }; // Don't Save
    events.clear();
    manager.newSession ([&] (bool r) { result = r; });
    EXPECT_TRUE (result);
    EXPECT_EQ (composition.getOutputMode(), 0);
    // The old steps belong to a document that is gone and must not be undone into the new one.
    EXPECT_FALSE (undo.canUndo());
    EXPECT_EQ (events, (std::vector<juce::String> { "clean", "loaded" }));
    // One prompt each for Cancel, Save and Don't Save; the very first call asked nothing.
    EXPECT_EQ (prompts, 3);

    // Opening a clean session asks nothing; a cancelled dialog opens nothing.
    manager.openSession ([&] (bool r) { result = r; });
    EXPECT_FALSE (result);
    EXPECT_EQ (prompts, 3);
}

TEST_F (SessionFixture, UndoingBackToTheSavedDocumentLeavesTheSessionClean)
{
    auto looper = addLooper ({});
    saveAnswers = { root.getChildFile ("Undone") };
    ASSERT_TRUE (save());
    events.clear();

    // A transaction for each edit, so that one undo takes back one edit.
    const auto edit = [&] (const juce::Identifier& key, const juce::var& value) {
        undo.beginNewTransaction ("Adjust Parameter");
        looper.setProperty (key, value, &undo);
    };
    // Runs until the queue is empty: the call returns false once no message is left. Without it
    // the manager would not yet have heard of the undo when isDirty is asked.
    const auto settle = [] { // the undo manager tells of its changes in posted messages
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    };

    edit (IDs::gain, 0.5);
    edit (IDs::muted, true);
    undo.undo();
    settle();
    EXPECT_TRUE (manager.isDirty()) << "one edit is still in";
    undo.undo();
    settle();
    EXPECT_FALSE (manager.isDirty());
    // Two edits and two undos give two notices, because listeners hear only when the state
    // changes, not at each step.
    EXPECT_EQ (events, (std::vector<juce::String> { "dirty", "clean" }));

    undo.redo();
    settle();
    EXPECT_TRUE (manager.isDirty());
    undo.undo();
    settle();
    EXPECT_FALSE (manager.isDirty());

    // A change outside the history (a canvas drag) stays whatever is undone.
    edit (IDs::gain, 0.75);
    // With no undo manager given, the history knows nothing of this move. The undo that follows
    // takes back the gain alone, and the document still differs from the saved one.
    looper.setProperty (IDs::posX, 0.25, nullptr);
    undo.undo();
    settle();
    EXPECT_TRUE (manager.isDirty());

    // After a further save, that document is the one an undo comes back to.
    ASSERT_TRUE (save());
    // The position moved above is now part of the saved document, so taking back this one edit is
    // enough to be clean again.
    edit (IDs::gain, 0.125);
    undo.undo();
    settle();
    EXPECT_FALSE (manager.isDirty());

    // A deleted path that the playing space's looper follows: its undo gives the link back too.
    auto path = SpaceObject::createDefault ("Path", SpaceObjectType::Path);
    objects().appendChild (path, nullptr);
    looper.setProperty (IDs::linkedPathUUID, path[IDs::uuid], nullptr);
    // The engine watches the space from here on, so whatever it does when the path goes or returns
    // takes part in the comparison with the saved document.
    engine.observeSpace (composition.getActiveSpaceState());
    ASSERT_TRUE (save());
    undo.beginNewTransaction ("Delete Objects");
    // The path and the link to it have to go in the same transaction, since a single undo must
    // bring both back.
    Space::removeObjects (objects(), { path }, &undo);
    settle();
    EXPECT_TRUE (manager.isDirty());
    undo.undo();
    settle();
    EXPECT_EQ (looper[IDs::linkedPathUUID].toString(), path[IDs::uuid].toString());
    EXPECT_FALSE (manager.isDirty());
    // Stops the engine from watching the tree before the test ends.
    engine.observeSpace ({});
}

TEST_F (SessionFixture, SecondPromptNeverOpensWhileOneShows)
{
    composition.setOutputMode (1);
    holdPrompt = true;
    // -1 means not answered yet, which tells a missing answer from a no (0) and a yes (1).
    int firstResult = -1, secondResult = -1;
    manager.checkDirtyAndProceed ([&] (bool r) { firstResult = r; });
    manager.checkDirtyAndProceed ([&] (bool r) { secondResult = r; });
    EXPECT_EQ (prompts, 1);
    // The second request is turned down at once; it does not wait for the box that is open.
    EXPECT_EQ (secondResult, 0);
    ASSERT_TRUE (heldPrompt != nullptr);
    // Answering Don't Save lets the first request go on, so the refused one has not disturbed it.
    heldPrompt (1);
    EXPECT_EQ (firstResult, 1);
}

TEST_F (SessionFixture, SaveAsAsksBeforeReplacingAnExistingSession)
{
    const auto folder = root.getChildFile ("Taken.quendo");
    folder.createDirectory();
    // The content is no session. That a "session.json" stands there is enough for the question,
    // and the text shows whether it was overwritten.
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
    // Still the two questions from before: the folder now belongs to the open session, so saving
    // into it replaces nothing of another.
    EXPECT_EQ (replacePrompts, 2);
}

TEST_F (SessionFixture, SaveAsProposesAFreeNameBesideTheSessionsNeverInsideOne)
{
    // The chooser starts in the folder of the proposed name, or inside it when that name is a
    // folder already: a name typed there would make a session inside another.
    settings->setValue ("lastSessionDirectory", root.getFullPathName());
    // The queue of save answers is empty, so the chooser counts as cancelled and nothing is
    // written; what remains is the preset it was given.
    const auto proposed = [this] {
        manager.saveSessionAs ({}); // cancelled
        return lastSavePreset.getFullPathName();
    };
    const auto at = [this] (const char* name) { return root.getChildFile (name).getFullPathName(); };
    EXPECT_EQ (proposed(), at ("Untitled.quendo"));

    // Saved under the proposed name, the session's own folder is not proposed again.
    saveAnswers = { root.getChildFile ("Untitled") };
    ASSERT_TRUE (save());
    EXPECT_EQ (proposed(), at ("Untitled 2.quendo"));
    // A name counts as taken whatever stands there, a file as much as a folder, so the number goes
    // on to 3.
    ASSERT_TRUE (root.getChildFile ("Untitled 2.quendo").replaceWithText ("a file takes the name too"));
    EXPECT_EQ (proposed(), at ("Untitled 3.quendo"));

    // The setting names a session folder (one holding "session.json", whatever its name), a
    // folder inside one (as a session saved inside another leaves it) or a link into one: both
    // dialogs start in the folder that holds the outermost session.
    const auto outer = root.getChildFile ("Outer.quendo");
    const auto plain = root.getChildFile ("Plain"); // a session folder renamed without its extension
    const auto other = root.getChildFile ("Other.QUENDO");
    for (const auto& session : { outer, plain, other })
    {
        ASSERT_TRUE (session.getChildFile ("audio").createDirectory());
        // The presence of "session.json" is what makes a folder a session here; its content is not
        // that of a real one.
        ASSERT_TRUE (session.getChildFile ("session.json").replaceWithText ("{}"));
    }
    const auto link = root.getChildFile ("Shortcut");
    ASSERT_TRUE (outer.getChildFile ("audio").createSymbolicLink (link, false));
    // "Inner.quendo" holds no session of its own but lies in one. The start therefore has to climb
    // past it to the outermost session and then one step further, which gives root for all six.
    const juce::File lastFolders[] { outer, outer.getChildFile ("Inner.quendo"), outer.getChildFile ("audio"),
                                     other.getChildFile ("audio"), plain, link };
    for (const auto& last : lastFolders)
    {
        // Makes "Inner.quendo", which is not there yet; for the others the folder exists already
        // and the call succeeds.
        ASSERT_TRUE (last.createDirectory());
        settings->setValue ("lastSessionDirectory", last.getFullPathName());
        EXPECT_EQ (proposed(), at ("Untitled 3.quendo")) << last.getFullPathName();
        manager.openSession ({});
        EXPECT_EQ (lastOpenStart.getFullPathName(), root.getFullPathName()) << last.getFullPathName();
    }

    // A folder named like a session that holds none is a folder like any other.
    const auto named = root.getChildFile ("Named.quendo");
    ASSERT_TRUE (named.createDirectory());
    settings->setValue ("lastSessionDirectory", named.getFullPathName());
    // No "session.json" here, so the search does not climb out and the name is proposed inside
    // this folder.
    EXPECT_EQ (proposed(), named.getChildFile ("Untitled.quendo").getFullPathName());
}

TEST_F (SessionFixture, SaveAsRefusesAPlaceInsideASession)
{
    saveAnswers = { root.getChildFile ("Outer") };
    ASSERT_TRUE (save());
    const auto outer = root.getChildFile ("Outer.quendo");
    // Unsaved work, so the checks below can show that a refused save leaves the session dirty.
    composition.setOutputMode (1);

    // Chosen inside the session's folder, or inside its "audio" folder, as a user who walked
    // into it in the chooser would, directly or through a link.
    const auto link = root.getChildFile ("Shortcut");
    ASSERT_TRUE (outer.getChildFile ("audio").createSymbolicLink (link, false));
    // Directly inside, one folder deeper, and through a link whose own path does not show that it
    // leads into a session. The last one requires the link to be followed before the parents are
    // examined.
    for (const auto& chosen : { outer.getChildFile ("Inner"), outer.getChildFile ("audio/Inner.quendo"), link.getChildFile ("Inner") })
    {
        saveAnswers = { chosen };
        bool result = true;
        manager.saveSessionAs ([&] (bool r) { result = r; });
        EXPECT_FALSE (result) << chosen.getFullPathName();
        EXPECT_FALSE (chosen.withFileExtension (".quendo").exists()) << chosen.getFullPathName();
        ASSERT_EQ (saveFailures.size(), 1u) << chosen.getFullPathName();
        // The reported path is the chosen one with the extension added, while the reason names the
        // enclosing session by its real folder, also when the way in was a link.
        EXPECT_EQ (saveFailures[0].first, chosen.withFileExtension (".quendo").getFullPathName());
        EXPECT_EQ (saveFailures[0].second, "It lies inside the session folder \"" + outer.getFullPathName()
                                               + "\", and a session cannot hold another. Choose a place outside it.");
        saveFailures.clear();
        // The refused place must not become the current session.
        EXPECT_EQ (manager.getCurrentSession().getFullPathName(), outer.getFullPathName());
        EXPECT_TRUE (manager.isDirty());
    }
    // The place is refused before any question about replacing.
    EXPECT_EQ (replacePrompts, 0);

    // A folder is a session by what it holds, not by its name.
    const auto named = root.getChildFile ("Named.quendo/Songs");
    ASSERT_TRUE (named.createDirectory());
    saveAnswers = { named.getChildFile ("Inner") };
    bool saved = false;
    manager.saveSessionAs ([&] (bool r) { saved = r; });
    EXPECT_TRUE (saved);
    EXPECT_TRUE (named.getChildFile ("Inner.quendo/session.json").existsAsFile());
    EXPECT_TRUE (saveFailures.empty());
}

TEST_F (SessionFixture, LoadStartsCleanAtTheFirstSpace)
{
    // A copy, because a ValueTree can have only one parent and the first space must stay where it
    // is.
    auto space2 = composition.getState().getChild (0).getChild (0).createCopy();
    space2.setProperty (IDs::name, "Second", nullptr);
    composition.addSpace (space2, -1);
    saveAnswers = { root.getChildFile ("Two") };
    ASSERT_TRUE (save());

    // Puts the active index away from 0, so that the load has something to reset.
    composition.setActiveSpaceIndex (1);
    composition.setOutputMode (1);
    events.clear();
    // The changed output mode has made the session dirty, so the load asks first and is told not
    // to save.
    promptAnswers = { 1 };
    bool loaded = false;
    manager.loadSession (root.getChildFile ("Two.quendo"), [&] (bool r) { loaded = r; });
    ASSERT_TRUE (loaded);
    EXPECT_EQ (composition.getActiveSpaceIndex(), 0);
    EXPECT_EQ (composition.getNumSpaces(), 2);
    EXPECT_FALSE (manager.isDirty());
    EXPECT_FALSE (undo.canUndo());
    // The state is reported clean before the load is announced, so a listener that reacts to
    // "loaded" already finds a clean session.
    EXPECT_EQ (events, (std::vector<juce::String> { "clean", "loaded" }));
    EXPECT_EQ (manager.getSessionName(), "Two");

    EXPECT_EQ (settings->getValue ("lastSessionDirectory"), root.getFullPathName());

    // The open dialog starts in the remembered folder, or in the documents folder once it is gone.
    manager.openSession ({});
    EXPECT_EQ (lastOpenStart, root);
    // A remembered folder that no longer exists cannot be shown, so the dialog falls back to the
    // documents folder.
    settings->setValue ("lastSessionDirectory", root.getChildFile ("deleted").getFullPathName());
    manager.openSession ({});
    EXPECT_EQ (lastOpenStart, juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

TEST_F (SessionFixture, SharedUuidsAreMadeUniqueOnOpenAndEveryObjectPlays)
{
    // A merged session: two loopers, two paths, an effect slot and a space's slot each share a
    // uuid; a second space repeats uuids of the first and has a follower of its own path.
    const auto folder = root.getChildFile ("Merged.quendo");
    makeWav ("Merged.quendo/audio/dc.wav", 0.25f);
    // Written by hand, since the text needs uuids that repeat: "a1" for three objects, "p1" for
    // three paths, and "s1" and "s9" for two effect slots each. The line breaks inside the raw
    // string are plain JSON white space.
    const auto json = juce::String (R"({"_type": "composition", "name": "Merged", "_children": [{"_type": "spaces", "_children": [
        {"_type": "space", "name": "One", "_children": [{"_type": "objects", "_children": [
            {"_type": "spaceObject", "uuid": "a1", "name": "Left", "type": 0, "posX": 0.5, "posY": 0.5, "posZ": 0.0,
             "audioFile": "audio/dc.wav", "looping": true, "gain": 1.0, "spatialPan": 0.0, "linkedPathUUID": "p1", "_children": [
                {"_type": "lfo", "lfoTarget": "s1:mix", "lfoRate": 5.0, "lfoDepth": 0.5},
                {"_type": "midiCCMapping", "midiParam": "gain", "midiCC": 7},
                {"_type": "fxChain", "_children": [{"_type": "effect", "fxSlotUuid": "s1", "effectType": 0, "mix": 0.0},
                                                   {"_type": "effect", "fxSlotUuid": "s1", "effectType": 2, "mix": 0.0}]}]},
            {"_type": "spaceObject", "uuid": "a1", "name": "Right", "type": 0, "posX": 0.5, "posY": 0.5, "posZ": 0.0,
             "audioFile": "audio/dc.wav", "looping": true, "gain": 1.0, "spatialPan": 1.0, "_children": [
                {"_type": "lfo", "lfoTarget": "posY", "lfoRate": 5.0, "lfoDepth": 0.5},
                {"_type": "midiCCMapping", "midiParam": "gain", "midiCC": 8}]},
            {"_type": "spaceObject", "uuid": "p1", "name": "Path", "type": 3},
            {"_type": "spaceObject", "uuid": "p1", "name": "Path again", "type": 3}]}]},
        {"_type": "space", "name": "Two", "_children": [{"_type": "objects", "_children": [
            {"_type": "spaceObject", "uuid": "a1", "name": "Left copy", "type": 0, "linkedPathUUID": "p1"},
            {"_type": "spaceObject", "uuid": "p1", "name": "Path copy", "type": 3}]},
            {"_type": "fxChain", "_children": [{"_type": "effect", "fxSlotUuid": "s9", "effectType": 0},
                                               {"_type": "effect", "fxSlotUuid": "s9", "effectType": 2}]}]}]}]})");
    ASSERT_TRUE (folder.getChildFile ("session.json").replaceWithText (json));

    bool loaded = false;
    manager.loadSession (folder, [&] (bool ok) { loaded = ok; });
    ASSERT_TRUE (loaded);
    // New uuids are given during the load, but they do not count as a change by the user.
    EXPECT_FALSE (manager.isDirty());

    const auto space = [this] (int i) { return composition.getState().getChildWithName (IDs::spaces).getChild (i); };
    const auto object = [&] (int s, int i) { return space (s).getChildWithName (IDs::objects).getChild (i); };
    const auto uuid = [&] (int s, int i) { return object (s, i)[IDs::uuid].toString(); };

    // Every object has a uuid of its own; the first holder keeps it.
    std::set<juce::String> all;
    // insert reports false for a value already in the set, so this fails at the first uuid that
    // appears twice in the whole session, across both spaces.
    for (const auto& [s, i] : { std::pair { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 0 }, { 1, 1 } })
        EXPECT_TRUE (all.insert (uuid (s, i)).second) << uuid (s, i);
    EXPECT_EQ (uuid (0, 0), "a1");
    EXPECT_EQ (uuid (0, 2), "p1");

    // What named a uuid names the same holder: the first path of its space, the first slot of its chain.
    EXPECT_EQ (object (0, 0)[IDs::linkedPathUUID].toString(), "p1");
    // The path in the second space had to give up "p1", as the first space holds it. Its follower
    // must change with it, or it would name a path in another space.
    EXPECT_EQ (object (1, 0)[IDs::linkedPathUUID].toString(), uuid (1, 1));
    const auto slots = object (0, 0).getChildWithName (IDs::fxChain);
    EXPECT_EQ (slots.getChild (0)[IDs::fxSlotUuid].toString(), "s1");
    EXPECT_NE (slots.getChild (1)[IDs::fxSlotUuid].toString(), "s1");
    // An effect target is the slot's uuid, a colon and the parameter. The first slot kept "s1", so
    // the target stays as it was.
    EXPECT_EQ (object (0, 0).getChildWithName (IDs::lfo)[IDs::lfoTarget].toString(), "s1:mix");
    const auto spaceSlots = space (1).getChildWithName (IDs::fxChain);
    EXPECT_EQ (spaceSlots.getChild (0)[IDs::fxSlotUuid].toString(), "s9");
    EXPECT_NE (spaceSlots.getChild (1)[IDs::fxSlotUuid].toString(), "s9");

    // Both loopers are heard, each on its side, and each one's LFO runs.
    OfflineRender device (engine, 48000.0, 512);
    device.start();
    engine.getTransport().play();
    // Twenty blocks of 512 at 48000 Hz are about 0.21 s, a little more than one 0.2 s cycle of the
    // 5 Hz LFOs, so their values should have moved away from zero.
    device.render (20);
    // Both loopers play the same constant sample, panned to opposite sides. If two objects under
    // one uuid shared a single player, one of the channels would stay silent.
    EXPECT_GT (device.lastBlock().getMagnitude (0, 0, 512), 0.02f); // Left
    EXPECT_GT (device.lastBlock().getMagnitude (1, 0, 512), 0.02f); // Right
    // The engine looks LFO values up by object uuid and target, so each of the two must be found
    // under its own.
    EXPECT_NE (engine.getLFOCurrentValue (uuid (0, 0), juce::Identifier ("s1:mix")), 0.0f);
    EXPECT_NE (engine.getLFOCurrentValue (uuid (0, 1), IDs::posY), 0.0f);
    device.stop();

    // A learned controller moves the object whose mapping it is.
    MidiEngine midi (composition);
    midi.observeSpace (composition.getActiveSpaceState());
    // Controller 8 on channel 1 with value 0. Only the mapping of "Right" names controller 8,
    // while "Left" listens to 7, so one gain drops to 0 and the other keeps its 1.0.
    midi.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 8, 0));
    // The change to the tree arrives by way of the message queue, so it is not there straight
    // after the call.
    pumpMessagesFor (50);
    EXPECT_EQ ((double) object (0, 1)[IDs::gain], 0.0); // Right
    EXPECT_EQ ((double) object (0, 0)[IDs::gain], 1.0); // Left
}
