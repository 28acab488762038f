/*
 * Checks, on the real file system, how a second start hands its command line to the running
 * instance through a Unix domain socket. InstanceChannel is the listening end and
 * InstanceChannel::send the calling one; a message reaches the callback while the test pumps the
 * message loop. ChannelFolder gives a test its own place for the socket, and the small POSIX
 * helpers put stale, linked or foreign entries there and look at what became of them. Steps that
 * need an entry of another user run only as root.
 */
#include <gtest/gtest.h>

#include "app/InstanceChannel.h"
#include "support/LogCapture.h"
#include "support/MessagePump.h"

#include <filesystem>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
struct ChannelFolder
{
    // TemporaryFile only picks an unused name, so the folder has to be made here before anything
    // can be bound or written in it.
    ChannelFolder() { folder.getFile().createDirectory(); }
    // Not juce's deleteRecursively, which skips dangling links and then cannot remove the folder.
    ~ChannelFolder() { std::filesystem::remove_all (folder.getFile().getFullPathName().toStdString()); }

    juce::TemporaryFile folder;
    // Initialised from folder, so it must stay declared after it.
    juce::File socket = folder.getFile().getChildFile ("Tolvo.socket");
};

/** A socket bound at `file`; listening when `listening`, else closed at once, as a crashed
    instance leaves its socket. The descriptor, or -1. */
int bindSocket (const juce::File& file, bool listening)
{
    // Zeroed first, so nothing undefined follows the path. The path and its terminating zero must
    // fit in sun_path.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    // bind() is what creates the entry on disk, and it fails when something is already there.
    // Without listen() the entry stays, but connecting to it is refused.
    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0 || (listening && ::listen (fd, 4) != 0))
    {
        ::close (fd);
        return -1;
    }
    if (listening)
        return fd;
    ::close (fd);
    // Closing a descriptor does not remove the socket's file, which is the stale entry wanted. The
    // 0 means success here and is no descriptor to use or close.
    return 0;
}

bool leaveStaleSocket (const juce::File& file)
{
    return bindSocket (file, false) == 0;
}

/** Someone else's listening socket: true when a peer has connected to it. */
bool hasCaller (int listeningSocket)
{
    // A connection waiting to be accepted makes a listening socket readable, so nobody has to call
    // accept() here. The timeout of 0 only looks and does not wait, so ask after the call that
    // might have connected.
    pollfd p { listeningSocket, POLLIN, 0 };
    return ::poll (&p, 1, 0) > 0;
}

// clang-format off
struct stat statOf (const juce::File& file)
{
    // lstat() describes a link itself and not its target. If the entry is absent, the zeroed
    // struct comes back, and its mode matches neither S_ISSOCK nor S_ISDIR.
    struct stat info {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    return info;
}
// clang-format on

bool isRoot()
{
    return ::geteuid() == 0;
}

/** Nobody's user id, for entries of another user (only root can give a file away). */
constexpr uid_t nobody = 65534;

} // namespace

TEST (InstanceChannel, ASecondStartsCommandLineReachesTheRunningInstance)
{
    ChannelFolder f;
    // Declared outside the scope of the channel, whose callback refers to it, and still needed to
    // count messages after the channel has gone.
    juce::StringArray received;

    {
        InstanceChannel channel (f.socket, [&] (const juce::String& m) { received.add (m); });
        ASSERT_TRUE (channel.isListening());

        // Private to its user.
        // clang-format off
        struct stat info {};
        // clang-format on
        ASSERT_EQ (::stat (f.socket.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISSOCK (info.st_mode));
        // The mask keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ (info.st_mode & 0777, 0600u);
        EXPECT_EQ (info.st_uid, ::getuid());

        // The empty text stands for a start without arguments, which must still arrive as a
        // message; the accents show that UTF-8 survives the way.
        for (const auto* message : { "", "--open \"/a folder/\u00e9t\u00e9.quendo\"" })
            EXPECT_TRUE (InstanceChannel::send (f.socket, juce::String::fromUTF8 (message)));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return received.size() == 2; }, 5000));
        EXPECT_EQ (received[0], "");
        EXPECT_EQ (received[1], juce::String::fromUTF8 ("--open \"/a folder/\u00e9t\u00e9.quendo\""));

        // A message still on its way when the instance goes is dropped, not delivered to it.
        EXPECT_TRUE (InstanceChannel::send (f.socket, "late"));
        // Sleeping does not run the message loop: the message gets time to arrive, but the
        // callback cannot be run before the channel is destroyed.
        juce::Thread::sleep (300);
    }
    // The condition never holds, so this pumps for the whole 200 ms and gives a delivery that was
    // wrongly left behind the chance to show.
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (received.size(), 2);

    // The instance took its socket with it: nobody answers now.
    EXPECT_FALSE (f.socket.exists());
    EXPECT_FALSE (InstanceChannel::send (f.socket, "anyone?", 200));
}

TEST (InstanceChannel, WhatThisUserLeftAtThePathIsReplacedAndAnotherUsersEntryLeftAlone)
{
    // One entry found at the socket's path. leave puts it there and returns whether that worked;
    // replaced is the expected answer both to whether the channel listens and to whether a send
    // succeeds.
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File& socket, const juce::File& folder)> leave;
        bool replaced;
        bool onlyAsRoot = false;
    };

    int decoy = -1; // a live socket elsewhere that a link points at: it must never be called
    const Case cases[] = {
        { "a socket of an instance that crashed", [] (auto& socket, auto&) { return leaveStaleSocket (socket); }, true },
        { "a file", [] (auto& socket, auto&) { return socket.replaceWithText ("not a socket"); }, true },
        { "a dangling link", [] (auto& socket, auto& folder) { return folder.getChildFile ("nowhere").createSymbolicLink (socket, false); }, true },
        { "a link to a live socket",
          [&] (auto& socket, auto& folder) {
              decoy = bindSocket (folder.getChildFile ("decoy"), true);
              return decoy >= 0 && folder.getChildFile ("decoy").createSymbolicLink (socket, false);
          },
          true },
        { "an empty folder", [] (auto& socket, auto&) { return socket.createDirectory().wasOk(); }, true },
        { "a folder with something in it", [] (auto& socket, auto&) { return socket.createDirectory().wasOk() && socket.getChildFile ("keep").replaceWithText ("keep"); }, false },
        { "a file of another user",
          [] (auto& socket, auto&) { return socket.replaceWithText ("theirs") && ::chown (socket.getFullPathName().toRawUTF8(), nobody, nobody) == 0; },
          false, true },
        { "a live socket of another user",
          [&] (auto& socket, auto&) {
              decoy = bindSocket (socket, true);
              return decoy >= 0 && ::chown (socket.getFullPathName().toRawUTF8(), nobody, nobody) == 0;
          },
          false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.onlyAsRoot && ! isRoot())
            continue; // only root can leave an entry of another user here

        ChannelFolder f;
        // Set by the two cases that open a live socket and captured by them by reference. The
        // reset keeps a closed descriptor of an earlier case from being polled again.
        decoy = -1;
        ASSERT_TRUE (c.leave (f.socket, f.folder.getFile()));
        // Taken before the channel exists, so that inode and owner can show afterwards whether the
        // entry is still the same one.
        const auto before = statOf (f.socket);

        // Must be in place before the channel is made, to catch what its constructor logs.
        LogCapture log;
        juce::StringArray received;
        {
            InstanceChannel channel (f.socket, [&] (const juce::String& m) { received.add (m); });
            EXPECT_EQ (channel.isListening(), c.replaced);

            const auto start = juce::Time::getMillisecondCounter();
            EXPECT_EQ (InstanceChannel::send (f.socket, "second start"), c.replaced);
            if (c.replaced)
            {
                EXPECT_TRUE (pumpMessagesUntil ([&] { return received.size() == 1; }, 5000));
                EXPECT_TRUE (S_ISSOCK (statOf (f.socket).st_mode));
                EXPECT_TRUE (log.lines.isEmpty()) << log.lines.joinIntoString ("\n");
            }
            else
            {
                // Left as it was, said once, naming the path; and a second start does not wait
                // for an entry the running instance will never replace.
                EXPECT_EQ (statOf (f.socket).st_ino, before.st_ino);
                EXPECT_EQ (statOf (f.socket).st_uid, before.st_uid);
                // Counted after both the channel and the send, so the two together may log one
                // line.
                ASSERT_EQ (log.lines.size(), 1);
                EXPECT_TRUE (log.lines[0].contains (f.socket.getFullPathName())) << log.lines[0];
                // Among the entries left alone only the filled folder is a directory, so its
                // content is checked; the entries of another user are checked for a quick refusal
                // instead.
                if (S_ISDIR (before.st_mode))
                {
                    EXPECT_TRUE (f.socket.getChildFile ("keep").existsAsFile());
                }
                else
                {
                    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
                }
            }
        }

        // Looked at once the channel is gone, so its start, the send and its end are all covered.
        if (decoy >= 0)
        {
            EXPECT_FALSE (hasCaller (decoy)) << "something was sent through a link or to another user's socket";
            ::close (decoy);
        }
        if (c.replaced)
        {
            EXPECT_FALSE (f.socket.exists()) << "the instance takes its socket with it";
        }
    }
}

// No channel is running here, so the refusals come from the sending end alone. hasCaller() adds
// that send did not even connect, which its false result would not tell.
TEST (InstanceChannel, NothingIsSentThroughALinkOrToAnotherUsersSocket)
{
    ChannelFolder f;
    const auto elsewhere = f.folder.getFile().getChildFile ("elsewhere");
    const int live = bindSocket (elsewhere, true);
    ASSERT_GE (live, 0);

    // A link at the path, even to a live socket of this user's: the second start keeps away.
    ASSERT_TRUE (elsewhere.createSymbolicLink (f.socket, false));
    EXPECT_FALSE (InstanceChannel::send (f.socket, "through a link", 300));
    EXPECT_FALSE (hasCaller (live));

    if (isRoot())
    {
        // The socket itself, once it belongs to another user.
        ASSERT_EQ (::chown (elsewhere.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        EXPECT_FALSE (InstanceChannel::send (elsewhere, "to another user", 300));
        EXPECT_FALSE (hasCaller (live));
    }
    ::close (live);
}

TEST (InstanceChannel, APathTooLongForASocketUsesAPrivateShortFolder)
{
    ChannelFolder f;
    // The folder's name alone has 120 characters, more than the 108 bytes of sun_path on Linux
    // wherever the temporary folder lies, yet fewer than the usual 255 for one file name.
    const auto deepFolder = f.folder.getFile().getChildFile (juce::String::repeatedString ("d", 120));
    ASSERT_TRUE (deepFolder.createDirectory());
    const auto deep = deepFolder.getChildFile ("Tolvo.socket");
    const auto otherDeep = deepFolder.getChildFile ("Other.socket");
    // Not created by the test, so the mode 0700 and the owner checked below are those the channel
    // code gave it.
    const auto shortFolder = f.folder.getFile().getChildFile ("short");

    const auto socket = InstanceChannel::getSocketPath (deep, shortFolder);
    EXPECT_EQ (InstanceChannel::getSocketPath (f.socket, shortFolder), f.socket) << "a path that fits is used as it is";
    EXPECT_EQ (socket.getParentDirectory(), shortFolder);
    EXPECT_NE (InstanceChannel::getSocketPath (otherDeep, shortFolder), socket) << "one name per home folder";
    EXPECT_EQ (InstanceChannel::getSocketPath (deep, shortFolder), socket) << "every start finds the same name";

    {
        LogCapture log;
        juce::StringArray received;
        InstanceChannel channel (
            deep, [&] (const juce::String& m) { received.add (m); }, shortFolder);
        ASSERT_TRUE (channel.isListening()) << log.lines.joinIntoString ("\n");
        // Both ends are given the long path and the same short folder, and have to arrive at the
        // same socket independently.
        EXPECT_TRUE (InstanceChannel::send (deep, "from a long home", 2000, shortFolder));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return received.size() == 1; }, 5000));
        EXPECT_EQ (received[0], "from a long home");

        // The folder was made for this user alone, the socket is private.
        const auto folderInfo = statOf (shortFolder);
        EXPECT_TRUE (S_ISDIR (folderInfo.st_mode));
        EXPECT_EQ (folderInfo.st_mode & 0777, 0700u);
        EXPECT_EQ (folderInfo.st_uid, ::getuid());
        EXPECT_TRUE (S_ISSOCK (statOf (socket).st_mode));
        EXPECT_EQ (statOf (socket).st_mode & 0777, 0600u);
    }
    EXPECT_FALSE (socket.exists());

    // A short folder that someone else could reach or swap is not used by either end, and the
    // second start does not wait for it.
    const auto mine = f.folder.getFile().getChildFile ("mine");
    ASSERT_TRUE (mine.createDirectory());
    // Set explicitly, as the mode of a new folder depends on the umask. With the target private,
    // the link is the one thing wrong in the first case below.
    ASSERT_EQ (::chmod (mine.getFullPathName().toRawUTF8(), 0700), 0);

    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> make;
        bool onlyAsRoot = false;
    };
    // Each entry breaks one rule: the foreign folder also has mode 0700, so that its owner alone
    // rules it out.
    const Case cases[] = {
        { "a link to a private folder", [&] (auto& folder) { return mine.createSymbolicLink (folder, false); } },
        { "a file", [] (auto& folder) { return folder.replaceWithText ("x"); } },
        { "a folder open to others", [] (auto& folder) { return folder.createDirectory() && ::chmod (folder.getFullPathName().toRawUTF8(), 0755) == 0; } },
        { "another user's folder",
          [] (auto& folder) { return folder.createDirectory() && ::chmod (folder.getFullPathName().toRawUTF8(), 0700) == 0 && ::chown (folder.getFullPathName().toRawUTF8(), nobody, nobody) == 0; },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.onlyAsRoot && ! isRoot())
            continue;

        // c refers into the array, so the subtraction gives its index: the third case uses
        // "unsafe-2". The cases share one ChannelFolder, so their names must differ.
        const auto unsafe = f.folder.getFile().getChildFile (juce::String ("unsafe-") + juce::String (&c - cases));
        ASSERT_TRUE (c.make (unsafe));

        LogCapture log;
        InstanceChannel channel (
            deep, [] (const juce::String&) {}, unsafe);
        EXPECT_FALSE (channel.isListening());
        ASSERT_EQ (log.lines.size(), 1);
        EXPECT_TRUE (log.lines[0].contains (unsafe.getFullPathName())) << log.lines[0];

        const auto start = juce::Time::getMillisecondCounter();
        EXPECT_FALSE (InstanceChannel::send (deep, "x", 2000, unsafe));
        // send was allowed 2000 ms; returning within 1000 shows that it refused at once and did
        // not wait its time out.
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);
        EXPECT_EQ (mine.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing made through the link";
    }
}
