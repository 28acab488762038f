#include <gtest/gtest.h>

#include "app/InstanceChannel.h"
#include "support/MessagePump.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
struct ChannelFolder
{
    ChannelFolder() { folder.getFile().createDirectory(); }
    ~ChannelFolder() { folder.getFile().deleteRecursively(); }

    juce::TemporaryFile folder;
    juce::File socket = folder.getFile().getChildFile ("Tolvo.socket");
};

/** A socket file that nobody listens on any more, as a crashed instance leaves it. */
bool leaveStaleSocket (const juce::File& file)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}
} // namespace

TEST (InstanceChannel, ASecondStartsCommandLineReachesTheRunningInstance)
{
    ChannelFolder f;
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
        EXPECT_EQ (info.st_mode & 0777, 0600u);
        EXPECT_EQ (info.st_uid, ::getuid());

        for (const auto* message : { "", "--open \"/a folder/\u00e9t\u00e9.quendo\"" })
            EXPECT_TRUE (InstanceChannel::send (f.socket, juce::String::fromUTF8 (message)));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return received.size() == 2; }, 5000));
        EXPECT_EQ (received[0], "");
        EXPECT_EQ (received[1], juce::String::fromUTF8 ("--open \"/a folder/\u00e9t\u00e9.quendo\""));

        // A message still on its way when the instance goes is dropped, not delivered to it.
        EXPECT_TRUE (InstanceChannel::send (f.socket, "late"));
        juce::Thread::sleep (300);
    }
    pumpMessagesUntil ([] { return false; }, 200);
    EXPECT_EQ (received.size(), 2);

    // The instance took its socket with it: nobody answers now.
    EXPECT_FALSE (f.socket.exists());
    EXPECT_FALSE (InstanceChannel::send (f.socket, "anyone?", 200));
}

TEST (InstanceChannel, ALeftoverSocketIsReplacedAndAnythingElseLeftAlone)
{
    ChannelFolder f;
    ASSERT_TRUE (leaveStaleSocket (f.socket));
    EXPECT_FALSE (InstanceChannel::send (f.socket, "stale", 200));

    juce::StringArray received;
    {
        InstanceChannel channel (f.socket, [&] (const juce::String& m) { received.add (m); });
        EXPECT_TRUE (channel.isListening());
        EXPECT_TRUE (InstanceChannel::send (f.socket, "fresh"));
        EXPECT_TRUE (pumpMessagesUntil ([&] { return received.size() == 1; }, 5000));
    }

    // A file (or a link) where the socket should be is not someone's to remove.
    ASSERT_TRUE (f.socket.replaceWithText ("not a socket"));
    {
        InstanceChannel channel (f.socket, [] (const juce::String&) {});
        EXPECT_FALSE (channel.isListening());
    }
    EXPECT_EQ (f.socket.loadFileAsString(), "not a socket");
    EXPECT_FALSE (InstanceChannel::send (f.socket, "to a file", 200));

    // A path too long for a socket address: no channel, no crash.
    const auto deep = f.folder.getFile().getChildFile (juce::String::repeatedString ("d", 120)).getChildFile ("Tolvo.socket");
    ASSERT_TRUE (deep.getParentDirectory().createDirectory());
    InstanceChannel channel (deep, [] (const juce::String&) {});
    EXPECT_FALSE (channel.isListening());
    EXPECT_FALSE (InstanceChannel::send (deep, "x", 100));
}
