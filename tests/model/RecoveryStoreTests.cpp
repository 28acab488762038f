/*
 * Exercises a store that keeps one recovery copy of a document in a folder, along with the path of
 * its session and the time of the last change. A copy is written, read back, and then either
 * removed or moved aside under a name of its own, so that the place is free for the next one.
 * Failures are brought in from two sides: a writer whose rename fails, and damaged text put
 * straight into the copy's file. The running mark is kept apart from the copy and tells the next
 * start whether the last run ended properly.
 */
#include <gtest/gtest.h>

#include "model/Composition.h"
#include "model/IDs.h"
#include "model/RecoveryStore.h"
#include "model/SpaceObject.h"

#include <cerrno>

namespace
{
/** A document whose looper names a file outside any session folder, by its full path. */
juce::ValueTree documentWithLooper (const juce::String& sample)
{
    auto document = Composition::createDefault();
    auto looper = SpaceObject::createDefault ("Looper", SpaceObjectType::WaveLooper);
    looper.setProperty (IDs::audioFile, sample, nullptr).setProperty (IDs::posX, 0.25, nullptr);
    document.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects).appendChild (looper, nullptr);
    return document;
}

/** Every rename fails, as on a disk that has filled up before the copy could replace the old. */
struct FailingRename : AtomicFileWriter::SystemCalls
{
    // The other calls are inherited and stay real, so this is the only step that fails. errno has
    // to be set as well, since the return value carries no reason.
    int rename (const char*, const char*) override
    {
        errno = ENOSPC;
        return -1;
    }
};

struct RecoveryStoreTest : ::testing::Test
{
    // The order of these members matters: folder is made from temp and store from folder. The
    // folder does not exist at the start, so the store has to create it on the first write.
    juce::TemporaryFile temp;
    const juce::File folder = temp.getFile().getChildFile ("Recovery");
    RecoveryStore store { folder };

    // Hidden files are listed too, so a temporary file under a dot name would be counted.
    juce::Array<juce::File> filesIn() const { return folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no); }
};
} // namespace

TEST_F (RecoveryStoreTest, ACopyComesBackWithItsSessionTimeAndFullPaths)
{
    const auto document = documentWithLooper ("/outside/any/session/kick.wav");
    const juce::File session ("/home/someone/Music/Song.quendo");
    // The odd 123 milliseconds would be lost if the time were kept in whole seconds.
    const juce::Time changed (juce::int64 (1797000000123));

    ASSERT_TRUE (store.writeCopy ({ document, session, changed }).wasOk());
    EXPECT_FALSE (folder.getChildFile ("Song.quendo").exists()) << "nothing goes near a session folder";

    const auto read = store.readCopy();
    ASSERT_EQ (read.found, RecoveryStore::Found::readable) << read.problem;
    EXPECT_TRUE (read.copy.document.isEquivalentTo (document)) << read.copy.document.toXmlString();
    // Neither the session nor the sample exists on disk; both paths are carried as text and need
    // no file behind them.
    EXPECT_EQ (read.copy.session, session);
    EXPECT_EQ (read.copy.lastChange, changed);

    // A session never saved has no folder.
    ASSERT_TRUE (store.writeCopy ({ document, {}, changed }).wasOk());
    EXPECT_EQ (store.readCopy().copy.session, juce::File());

    EXPECT_TRUE (store.removeCopy());
    EXPECT_EQ (store.readCopy().found, RecoveryStore::Found::none);
    EXPECT_TRUE (store.removeCopy()) << "nothing left to remove is no failure";
}

TEST_F (RecoveryStoreTest, ACopyThatCannotBeWrittenWholeLeavesTheLastOneAsItWas)
{
    const juce::Time changed (juce::int64 (1797000000000));
    ASSERT_TRUE (store.writeCopy ({ documentWithLooper ("/a.wav"), {}, changed }).wasOk());
    const auto before = store.getCopyFile().loadFileAsString();

    FailingRename calls;
    // A second store on the same folder: it meets the copy the first one wrote, while the first
    // can still read it through working calls.
    const RecoveryStore failing (folder, AtomicFileWriter (calls));
    const auto result = failing.writeCopy ({ documentWithLooper ("/b.wav"), {}, changed });
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (store.getCopyFile().loadFileAsString(), before);
    EXPECT_EQ (filesIn().size(), 1) << "no half-written file is left beside it";
}

TEST_F (RecoveryStoreTest, AnUnreadableCopyIsToldWhyAndKeptAside)
{
    const auto good = documentWithLooper ("/a.wav");
    ASSERT_TRUE (store.writeCopy ({ good, {}, juce::Time::getCurrentTime() }).wasOk());
    const auto whole = store.getCopyFile().loadFileAsString();

    struct Case
    {
        const char* what;
        juce::String text;
        const char* problem;
    };
    // The third text is well-formed and has the expected keys, but its document is no composition;
    // the fourth is valid JSON with a root of the wrong kind. Both count as unreadable, with a
    // reason other than that of broken JSON.
    const Case cases[] = {
        { "cut short", whole.substring (0, whole.length() / 2), "not valid JSON" },
        { "empty", "", "not valid JSON" },
        { "no session", R"({"session": "", "lastChange": 0, "document": {"_type": "other"}})", "no session" },
        { "no document", "[1, 2]", "no session" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starting each case with an empty folder keeps the files set aside by earlier cases out
        // of the way.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory().wasOk());
        ASSERT_TRUE (store.getCopyFile().replaceWithText (c.text));

        const auto read = store.readCopy();
        EXPECT_EQ (read.found, RecoveryStore::Found::unreadable);
        EXPECT_TRUE (read.problem.contains (c.problem)) << read.problem;

        // The flag selects the name: true gives "Unreadable recovery ", false gives "Recovery "
        // for a copy the user declined. The copy is moved, so its old place is empty afterwards.
        const auto kept = store.keepCopyAside (true);
        EXPECT_TRUE (kept.getFileName().startsWith ("Unreadable recovery ")) << kept.getFullPathName();
        EXPECT_EQ (kept.loadFileAsString(), c.text) << "kept as it was";
        EXPECT_FALSE (store.getCopyFile().exists());
    }
}

TEST_F (RecoveryStoreTest, ADeclinedCopyIsKeptUnderANameOfItsOwnEachTime)
{
    // Both rounds run within moments of each other, so a name taken from the clock alone could
    // come out the same twice.
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_TRUE (store.writeCopy ({ documentWithLooper ("/" + juce::String (i) + ".wav"), {}, juce::Time::getCurrentTime() }).wasOk());
        const auto kept = store.keepCopyAside (false);
        EXPECT_TRUE (kept.getFileName().startsWith ("Recovery ")) << kept.getFullPathName();
        EXPECT_TRUE (kept.loadFileAsString().contains ("/" + juce::String (i) + ".wav"));
    }
    EXPECT_EQ (filesIn().size(), 2) << "the second did not replace the first";
    EXPECT_EQ (store.keepCopyAside (false), juce::File()) << "no copy, nothing kept";
}

TEST_F (RecoveryStoreTest, TheRunningMarkTellsARunThatDidNotEndCleanly)
{
    EXPECT_FALSE (store.wasRunning());
    ASSERT_TRUE (store.markRunning());
    // A new object on the same folder knows nothing of the first, so the mark must be on disk and
    // not in memory.
    EXPECT_TRUE (RecoveryStore (folder).wasRunning()) << "as the next start sees it";
    store.markEnded();
    EXPECT_FALSE (store.wasRunning());
}
