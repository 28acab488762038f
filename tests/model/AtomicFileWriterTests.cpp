/*
 * Checks that files written or copied through AtomicFileWriter arrive whole, and that its clean-up
 * removes abandoned temporary files and nothing else. Some tests hand the writer a subclass of its
 * SystemCalls that disturbs the real call from within: writes come in pieces, or a clean-up runs
 * while the file is being made or filled. Others plant files of a chosen age in a temporary
 * folder, run the clean-up and compare both the returned count and what is left on disk. Name,
 * age, lock, kind, owner and links in the way decide, so a planted file should differ from a
 * removable one only in the point under test.
 */
#include <gtest/gtest.h>

#include "model/AtomicFileWriter.h"
#include "support/FileAge.h"
#include "support/OtherUser.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** Writes as a slow pipe or a signal-interrupted disk does: a few bytes at a time, and now and
    then not at all with EINTR. */
struct StutteringCalls : AtomicFileWriter::SystemCalls
{
    // Counts on across all writes made through this object, so a copy after a text write continues
    // the same cycle of three.
    int calls = 0;

    ssize_t write (int fd, const void* data, size_t size) override
    {
        // Calls 1 and 2 write, call 3 fails, calls 4 and 5 write, and so on. Two failures never
        // follow one another, so a single retry gets through.
        if (++calls % 3 == 0)
        {
            // The return value of -1 alone does not tell an interruption from a real failure;
            // errno has to say that a retry is due.
            errno = EINTR;
            return -1;
        }
        // At most 7 bytes go out however many were asked for, so the writer has to advance by the
        // returned count, not by the requested size.
        return SystemCalls::write (fd, data, std::min<size_t> (size, 7));
    }
};
} // namespace

TEST (AtomicFileWriter, ShortAndInterruptedWritesStillWriteEverything)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("session.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    auto source = folder.getChildFile ("source.bin");
    juce::MemoryBlock bytes;
    // Takes one byte of each int, which on a little-endian machine runs 0 to 255 over and over, so
    // a lost or repeated 7-byte piece shows in the comparison. 5000 is no multiple of 7: the last
    // piece holds 2 bytes.
    for (int i = 0; i < 5000; ++i)
        bytes.append (&i, 1);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));

    StutteringCalls calls;
    const AtomicFileWriter writer (calls);
    // 19 characters times 300 make 5700 bytes, which needs at least 815 successful writes of up to
    // 7 bytes, with the interruptions on top.
    const auto text = juce::String::repeatedString ("{\"name\": \"stutter\"}", 300);
    ASSERT_TRUE (writer.writeText (target, text).wasOk());
    EXPECT_EQ (target.loadFileAsString(), text);

    const auto copy = folder.getChildFile ("copy.bin");
    ASSERT_TRUE (writer.copy (source, copy).wasOk());
    EXPECT_TRUE (copy.hasIdenticalContentTo (source));

    // Only the three files: no temporary one stays behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 3);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

namespace
{
/** Cleans the folder of leftovers in the middle of each write, as a save of another instance of
    the program might, the write's own file made to look old: only its lock keeps it. */
struct CleanedMidWrite : AtomicFileWriter::SystemCalls
{
    // Must be set before the writer is used, since the clean-up runs on it from inside the call.
    juce::File folder;
    int removed = 0, writes = 0;

    ssize_t write (int fd, const void* data, size_t size) override
    {
        ++writes;
        // An hour is well past the age limit, which the cases further down place between 9 and 11
        // minutes. It is set again before each write because writing brings the modification time
        // back to the present.
        const auto old = ::time (nullptr) - 3600;
        const struct timespec times[2] { { old, 0 }, { old, 0 } };
        EXPECT_EQ (::futimens (fd, times), 0);
        // The writer has to hold its lock by now; otherwise the aged file would be deleted while
        // it is still being filled. The sum covers all writes, so a leftover removed by the first
        // sweep counts once.
        removed += AtomicFileWriter::removeLeftovers (folder);
        return SystemCalls::write (fd, data, size);
    }
};

/** Cleans the folder of leftovers right after the write has made its file and before it locks
    it, as another instance's open or save may. */
struct CleanedAtCreation : AtomicFileWriter::SystemCalls
{
    juce::File folder;
    juce::StringArray created;
    int removed = 0;

    int open (const char* path, int flags, mode_t mode) override
    {
        // The real open comes first, so that the new file is already in the folder, still
        // unlocked, when the clean-up looks. Only its young age can keep it.
        const int fd = SystemCalls::open (path, flags, mode);
        created.add (juce::File (juce::CharPointer_UTF8 (path)).getFileName());
        removed += AtomicFileWriter::removeLeftovers (folder);
        return fd;
    }
};

// Makes a folder for one test and deletes it with its contents at the end. The holder is declared
// first because members are initialised in order of declaration and the folder takes its path from
// it.
struct TempFolder
{
    TempFolder() { EXPECT_TRUE (folder.createDirectory()); }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::TemporaryFile holder;
    const juce::File folder = holder.getFile();
};

// Leaves a file as a killed write would, making its parent folder if needed. The age is set last,
// since writing the text would make the file fresh again.
juce::File plant (const juce::File& f, int minutesOld)
{
    EXPECT_TRUE (f.getParentDirectory().createDirectory());
    EXPECT_TRUE (f.replaceWithText ("left by a write that was killed")) << f.getFileName();
    EXPECT_TRUE (setFileAge (f, minutesOld)) << f.getFileName();
    return f;
}

// A well-formed leftover name for the target session.json: a dot, the target's name, ".tmp-" and
// 16 lower-case hex digits.
const char* const oldToken = ".session.json.tmp-1f2e3d4c5b6a7980";
} // namespace

TEST (AtomicFileWriter, AWriteInProgressIsNoLeftover)
{
    TempFolder t;
    const auto target = t.folder.getChildFile ("session.json");
    // The old leftover proves that the sweeps during the write really delete; without it, a
    // clean-up that did nothing would pass as well.
    const auto leftover = plant (t.folder.getChildFile (oldToken), 11);

    CleanedMidWrite calls;
    calls.folder = t.folder;
    const AtomicFileWriter writer (calls);
    ASSERT_TRUE (writer.writeText (target, "{\"_type\": \"composition\"}").wasOk());
    EXPECT_GT (calls.writes, 0);
    EXPECT_EQ (calls.removed, 1); // the leftover, not the file being written
    EXPECT_FALSE (leftover.exists());
    EXPECT_EQ (target.loadFileAsString(), "{\"_type\": \"composition\"}");
}

TEST (AtomicFileWriter, AFileJustMadeIsNoLeftoverBeforeItIsLocked)
{
    TempFolder t;
    const auto target = t.folder.getChildFile ("session.json");

    CleanedAtCreation calls;
    calls.folder = t.folder;
    const AtomicFileWriter writer (calls);
    ASSERT_TRUE (writer.writeText (target, "{\"_type\": \"composition\"}").wasOk());
    EXPECT_EQ (calls.removed, 0);
    EXPECT_EQ (target.loadFileAsString(), "{\"_type\": \"composition\"}");

    // The name it wrote under is one the clean-up knows, once old enough.
    ASSERT_EQ (calls.created.size(), 1);
    // Rules out that the file survived merely because the clean-up did not recognise its name.
    EXPECT_TRUE (AtomicFileWriter::isTemporaryName (calls.created[0], "session.json")) << calls.created[0];
}

// The token is padded with zeros to 16 digits, so 0xbeef becomes 000000000000beef, and the largest
// 64-bit value just fills the width. Each name must be recognised both for its own target and with
// no target given, but not for another target.
TEST (AtomicFileWriter, TemporaryNamesHoldSixteenLowerCaseDigits)
{
    const std::pair<juce::uint64, const char*> cases[] {
        { 0, ".kick.wav.tmp-0000000000000000" },
        { 0xbeef, ".kick.wav.tmp-000000000000beef" },
        { 0x1f2e3d4c5b6a7980, ".kick.wav.tmp-1f2e3d4c5b6a7980" },
        { ~(juce::uint64) 0, ".kick.wav.tmp-ffffffffffffffff" },
    };
    for (const auto& [token, name] : cases)
    {
        EXPECT_EQ (AtomicFileWriter::temporaryName ("kick.wav", token), name);
        EXPECT_TRUE (AtomicFileWriter::isTemporaryName (name, "kick.wav")) << name;
        EXPECT_TRUE (AtomicFileWriter::isTemporaryName (name)) << name;
        EXPECT_FALSE (AtomicFileWriter::isTemporaryName (name, "session.json")) << name;
    }
}

TEST (AtomicFileWriter, RemovesOnlyOldUnheldLeftoversOfItsOwnNames)
{
    TempFolder t;
    const auto& folder = t.folder;
    // Lies beside the swept folder, not in it, and is itself old and well named, so following the
    // link to it would find something to delete.
    const auto outside = plant (folder.getSiblingFile (folder.getFileName() + "-outside").getChildFile (oldToken), 60);
    std::vector<int> held;

    struct Case
    {
        // Printed when the expectation fails, to tell which case it was.
        const char* what;
        juce::String name;
        bool removed;
        std::function<void (const juce::File&)> make;
    };
    const auto oldFile = [] (const juce::File& f) { plant (f, 11); };
    const std::vector<Case> cases {
        { "16 digits, 11 minutes old", ".session.json.tmp-1f2e3d4c5b6a7980", true, oldFile },
        { "16 digits with leading zeros", ".kick.wav.tmp-00000000000000ab", true, oldFile },
        { "a short token (a user's file)", ".take.wav.tmp-beef", false, oldFile },
        { "a token of one digit", ".session.json.tmp-0", false, oldFile },
        { "upper-case digits", ".session.json.tmp-1F2E3D4C5B6A7980", false, oldFile },
        { "17 digits", ".session.json.tmp-1f2e3d4c5b6a79801", false, oldFile },
        { "not hidden", "session.json.tmp-1f2e3d4c5b6a7980", false, oldFile },
        { "fresh", ".session.json.tmp-aaaaaaaaaaaaaaaa", false, [] (const juce::File& f) { plant (f, 0); } },
        { "9 minutes old", ".session.json.tmp-bbbbbbbbbbbbbbbb", false, [] (const juce::File& f) { plant (f, 9); } },
        { "held by a write", ".session.json.tmp-cccccccccccccccc", false,
          [&held] (const juce::File& f) {
              plant (f, 60);
              // The lock is taken after planting, as writing or ageing the file must not come
              // between. A flock belongs to the open file description, so it also stops a sweep in
              // this same process that opens the file anew.
              held.push_back (::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC));
              EXPECT_EQ (::flock (held.back(), LOCK_EX), 0);
          } },
        { "a folder", ".session.json.tmp-dddddddddddddddd", false,
          [] (const juce::File& f) {
              EXPECT_TRUE (f.createDirectory());
              EXPECT_TRUE (setFileAge (f, 60));
          } },
        { "a FIFO", ".session.json.tmp-eeeeeeeeeeeeeeee", false,
          [] (const juce::File& f) {
              // Opening a FIFO for reading normally waits for a writer, so a sweep that did so
              // here would hang instead of returning.
              EXPECT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0);
              EXPECT_TRUE (setFileAge (f, 60));
          } },
        { "a link to an old leftover outside", ".session.json.tmp-ffffffffffffffff", false,
          [&outside] (const juce::File& f) {
              EXPECT_TRUE (outside.createSymbolicLink (f, false));
              EXPECT_TRUE (setFileAge (f, 60));
          } },
    };

    for (const auto& c : cases)
        c.make (folder.getChildFile (c.name));

    // Only the first two cases are marked as removed, hence 2.
    EXPECT_EQ (AtomicFileWriter::removeLeftovers (folder), 2);
    for (const auto& c : cases)
    {
        const auto f = folder.getChildFile (c.name);
        // Both tests are needed for the link: exists() follows it, so had its target been deleted,
        // the link would look gone although it still stands.
        EXPECT_EQ (! f.exists() && ! f.isSymbolicLink(), c.removed) << c.what;
    }
    EXPECT_TRUE (outside.existsAsFile()) << "what a link names is never touched";

    // Once its write is gone, the held one goes too; with a target named, only that target's.
    for (const auto fd : held)
        ::close (fd);
    // Old enough to be removed, so only the target given below can spare it.
    plant (folder.getChildFile (".kick.wav.tmp-1111111111111111"), 11);
    EXPECT_EQ (AtomicFileWriter::removeLeftovers (folder, "session.json"), 1);
    EXPECT_FALSE (folder.getChildFile (".session.json.tmp-cccccccccccccccc").exists());
    EXPECT_TRUE (folder.getChildFile (".kick.wav.tmp-1111111111111111").exists());
    // This sibling folder is not inside the test's own folder, whose destructor would leave it
    // behind.
    outside.getParentDirectory().deleteRecursively();
}

TEST (AtomicFileWriter, FoldersReachedThroughALinkAreLeftAlone)
{
    TempFolder t;
    const auto elsewhere = t.folder.getChildFile ("elsewhere");
    const auto session = t.folder.getChildFile ("Song.quendo");
    const auto leftover = plant (elsewhere.getChildFile (oldToken), 60);
    ASSERT_TRUE (session.createDirectory());

    // "audio" a link into another folder, and the session folder itself a link to it.
    ASSERT_TRUE (elsewhere.createSymbolicLink (session.getChildFile ("audio"), false));
    // The leftover is an hour old and well named, so the link is the only reason for 0; the last
    // sweep, on the folder itself, confirms that by removing it.
    EXPECT_EQ (AtomicFileWriter::removeLeftoversInSubfolder (session, "audio"), 0);
    const auto linkedSession = t.folder.getChildFile ("Linked.quendo");
    ASSERT_TRUE (elsewhere.createSymbolicLink (linkedSession, false));
    EXPECT_EQ (AtomicFileWriter::removeLeftovers (linkedSession), 0);
    EXPECT_TRUE (leftover.existsAsFile());

    // The same folder reached as itself is cleaned.
    EXPECT_EQ (AtomicFileWriter::removeLeftovers (elsewhere), 1);
    EXPECT_FALSE (leftover.exists());
}

// Ownership of the file, of its folder and of the session folder above "audio" each has to stop
// the clean-up. Run as root, a deletion would not fail for lack of permission, so survival shows
// that the owner was checked.
TEST (AtomicFileWriter, AnotherUsersFilesAndFoldersAreLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give files to another user";
    // lchown changes the one entry named and nothing below it; a group of -1 leaves the group as
    // it is.
    const auto giveAway = [] (const juce::File& f) { EXPECT_EQ (::lchown (f.getFullPathName().toRawUTF8(), otheruser::nobody(), (gid_t) -1), 0); };

    TempFolder t;
    // Their file in our folder.
    const auto ours = t.folder.getChildFile ("Ours.quendo");
    const auto theirFile = plant (ours.getChildFile (".session.json.tmp-1111111111111111"), 60);
    giveAway (theirFile);
    // Our files in their folder, in our folder's "audio" that is theirs, and in their session's
    // "audio" that is ours.
    const auto theirs = t.folder.getChildFile ("Theirs.quendo");
    const auto inTheirFolder = plant (theirs.getChildFile (oldToken), 60);
    const auto inTheirAudio = plant (ours.getChildFile ("audio").getChildFile (oldToken), 60);
    // This "audio" stays ours when its parent is given away below, so only the owner of the
    // session folder can protect the file.
    const auto inOurAudio = plant (theirs.getChildFile ("audio").getChildFile (oldToken), 60);
    giveAway (theirs);
    giveAway (ours.getChildFile ("audio"));

    EXPECT_EQ (AtomicFileWriter::removeLeftovers (ours), 0);
    EXPECT_EQ (AtomicFileWriter::removeLeftoversInSubfolder (ours, "audio"), 0);
    EXPECT_EQ (AtomicFileWriter::removeLeftovers (theirs), 0);
    EXPECT_EQ (AtomicFileWriter::removeLeftoversInSubfolder (theirs, "audio"), 0);
    for (const auto& f : { theirFile, inTheirFolder, inTheirAudio, inOurAudio })
        EXPECT_TRUE (f.existsAsFile()) << f.getFullPathName();
}
