#include "app/InstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
bool fitsAddress (const juce::File& file)
{
    return file.getFullPathName().toStdString().size() < sizeof (sockaddr_un::sun_path);
}

bool makeAddress (const juce::File& file, sockaddr_un& address)
{
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    if (! fitsAddress (file))
        return false;

    const auto path = file.getFullPathName().toStdString();
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

juce::String errorText (int error)
{
    return juce::String (std::strerror (error));
}

/** What an entry found at the socket's path is, in words for the log. */
juce::String describeEntry (mode_t mode)
{
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISLNK (mode))
        return "a symbolic link";
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISREG (mode))
        return "a file";
    return "a special file";
}

enum class FolderState
{
    usable,
    missing,
    unusable
};

/** Whether `folder` is a folder of this user's that nobody else can reach; with `create`, makes
    it (mode 0700) when missing. Anything else is used as it stands by no one: a link there could
    lead anywhere, and another user could swap the socket in a folder open to them. */
FolderState checkPrivateFolder (const juce::File& folder, bool create, juce::String& why)
{
    const auto path = folder.getFullPathName();
    if (create && ::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
    {
        why = "could not be made: " + errorText (errno);
        return FolderState::unusable;
    }

    // clang-format off
    struct stat info {};
    // clang-format on
    if (::lstat (path.toRawUTF8(), &info) != 0)
    {
        const int error = errno;
        why = errorText (error);
        return error == ENOENT && ! create ? FolderState::missing : FolderState::unusable;
    }

    if (! S_ISDIR (info.st_mode))
        why = "is " + describeEntry (info.st_mode) + ", not a folder";
    else if (info.st_uid != ::getuid())
        why = "belongs to another user (uid " + juce::String ((int) info.st_uid) + ")";
    else if ((info.st_mode & 077) != 0)
        why = "can be reached by other users (mode " + juce::String::formatted ("%03o", (unsigned) (info.st_mode & 0777)) + ")";
    else
        return FolderState::usable;

    return FolderState::unusable;
}

/** The peer at the other end of a connected socket runs as this process's user. */
bool peerIsThisUser (int fd)
{
    ucred credentials {};
    socklen_t size = sizeof (credentials);
    return ::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof (credentials)
           && credentials.uid == ::getuid();
}

/** Waits for fd to be ready for reading (or writing) until the deadline; false on time-out. */
bool waitFor (int fd, short events, juce::uint32 deadline)
{
    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (now >= deadline)
            return false;

        pollfd p { fd, events, 0 };
        const int ready = ::poll (&p, 1, (int) (deadline - now));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}
} // namespace

juce::File InstanceChannel::getShortFolder()
{
    return juce::File ("/tmp/tolvo-" + juce::String ((juce::int64)::getuid()));
}

juce::File InstanceChannel::getSocketPath (const juce::File& file, const juce::File& shortFolder)
{
    if (fitsAddress (file))
        return file;

    // Each home folder has its own instance, so each has its own name here.
    return shortFolder.getChildFile ("Tolvo-" + juce::String::toHexString (file.getFullPathName().hashCode64()) + ".socket");
}

InstanceChannel::InstanceChannel (const juce::File& file, std::function<void (const juce::String&)> onMessage, const juce::File& shortFolder)
    : juce::Thread ("InstanceChannel"),
      socketFile (getSocketPath (file, shortFolder)),
      deliver (std::make_shared<std::function<void (const juce::String&)>> (std::move (onMessage)))
{
    int fd = -1;
    if (const auto why = bindListener (socketFile != file ? shortFolder : juce::File(), fd); why.isNotEmpty())
    {
        juce::Logger::writeToLog ("A second start of Tolvo cannot reach this one: " + why);
        return;
    }

    // The thread sleeps in poll until a peer connects or this end closes (a byte on the pipe):
    // an idle application has no reason to wake.
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        juce::Logger::writeToLog ("A second start of Tolvo cannot reach this one: " + errorText (errno));
        ::close (fd);
        ::unlink (socketFile.getFullPathName().toRawUTF8());
        return;
    }

    listener = fd;
    startThread (Priority::low);
}

juce::String InstanceChannel::bindListener (const juce::File& shortFolder, int& fd) const
{
    const auto path = socketFile.getFullPathName();
    const auto quoted = [] (const juce::File& f) { return "\"" + f.getFullPathName() + "\" "; };

    if (shortFolder != juce::File())
    {
        juce::String why;
        if (checkPrivateFolder (shortFolder, true, why) != FolderState::usable)
            return quoted (shortFolder) + why;
    }

    sockaddr_un address;
    if (! makeAddress (socketFile, address))
        return quoted (socketFile) + "is too long for a socket";

    // Only the lock holder listens, so nothing at this path is a live channel of this user's:
    // whatever the user left there is replaced as a socket of a crashed instance is. Another
    // user's entry is not this user's to remove.
    // clang-format off
    struct stat existing {};
    // clang-format on
    if (::lstat (path.toRawUTF8(), &existing) == 0)
    {
        const auto what = describeEntry (existing.st_mode);
        if (existing.st_uid != ::getuid())
            return quoted (socketFile) + "is " + what + " of another user (uid " + juce::String ((int) existing.st_uid) + ") and is left alone";
        if (::remove (path.toRawUTF8()) != 0)
        {
            const int error = errno;
            return quoted (socketFile) + "is " + what + " that could not be removed: " + errorText (error);
        }
    }

    fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        const int error = errno;
        return quoted (socketFile) + "could not be made: " + errorText (error);
    }

    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    if (! bound || ::chmod (path.toRawUTF8(), 0600) != 0 || ::listen (fd, 4) != 0)
    {
        const int error = errno;
        ::close (fd);
        fd = -1;
        if (bound)
            ::unlink (path.toRawUTF8());
        return quoted (socketFile) + "could not be listened at: " + errorText (error);
    }

    return {};
}

InstanceChannel::~InstanceChannel()
{
    if (listener < 0)
        return;

    signalThreadShouldExit();
    [[maybe_unused]] const auto written = ::write (wakePipe[1], "x", 1);
    stopThread (2000);
    ::close (listener);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
    ::unlink (socketFile.getFullPathName().toRawUTF8());
}

void InstanceChannel::run()
{
    while (! threadShouldExit())
    {
        pollfd p[] { { listener, POLLIN, 0 }, { wakePipe[0], POLLIN, 0 } };
        if (::poll (p, 2, -1) <= 0 || (p[0].revents & POLLIN) == 0)
            continue;

        const int connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;

        serve (connection);
        ::close (connection);
    }
}

void InstanceChannel::serve (int connection)
{
    if (! peerIsThisUser (connection))
        return;

    // A peer that sends nothing, or sends slowly, holds this thread for a second at most.
    const auto deadline = juce::Time::getMillisecondCounter() + 1000;
    juce::MemoryBlock received;
    char chunk[4096];

    while (received.getSize() < (size_t) maxMessageBytes && waitFor (connection, POLLIN, deadline))
    {
        const auto n = ::read (connection, chunk, sizeof (chunk));
        if (n <= 0)
            break;
        received.append (chunk, (size_t) juce::jmin ((int) n, maxMessageBytes - (int) received.getSize()));
    }

    const auto message = juce::String::fromUTF8 (static_cast<const char*> (received.getData()), (int) received.getSize());
    std::weak_ptr<std::function<void (const juce::String&)>> target = deliver;

    juce::MessageManager::callAsync ([target, message] {
        if (auto f = target.lock(); f != nullptr && *f != nullptr)
            (*f) (message);
    });
}

bool InstanceChannel::send (const juce::File& file, const juce::String& message, int timeoutMs, const juce::File& shortFolder)
{
    const auto socketPath = getSocketPath (file, shortFolder);
    sockaddr_un address;
    if (! makeAddress (socketPath, address))
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    const auto path = socketPath.getFullPathName();

    // The running instance may still be setting up its end: try again until the deadline.
    for (;;)
    {
        juce::String why;
        const auto folder = socketPath == file ? FolderState::usable : checkPrivateFolder (shortFolder, false, why);
        if (folder == FolderState::unusable)
            return false;

        // clang-format off
        struct stat info {};
        // clang-format on
        if (folder == FolderState::usable && ::lstat (path.toRawUTF8(), &info) == 0)
        {
            // The running instance never replaces another user's entry: no use waiting for it.
            if (info.st_uid != ::getuid())
                return false;

            if (S_ISSOCK (info.st_mode))
            {
                const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (fd < 0)
                    return false;

                if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
                {
                    bool sent = peerIsThisUser (fd);
                    const auto utf8 = message.toRawUTF8();
                    const auto total = juce::jmin ((size_t) maxMessageBytes, std::strlen (utf8));

                    for (size_t done = 0; sent && done < total;)
                    {
                        const auto n = waitFor (fd, POLLOUT, deadline) ? ::send (fd, utf8 + done, total - done, MSG_NOSIGNAL) : -1;
                        if (n <= 0)
                            sent = false;
                        else
                            done += (size_t) n;
                    }

                    ::close (fd);
                    return sent;
                }

                ::close (fd);
            }
        }

        if (juce::Time::getMillisecondCounter() + 50 >= deadline)
            return false;
        juce::Thread::sleep (50);
    }
}
