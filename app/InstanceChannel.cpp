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
bool makeAddress (const juce::File& file, sockaddr_un& address)
{
    const auto path = file.getFullPathName().toStdString();
    std::memset (&address, 0, sizeof (address));
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof (address.sun_path))
        return false;

    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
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

InstanceChannel::InstanceChannel (const juce::File& file, std::function<void (const juce::String&)> onMessage)
    : juce::Thread ("InstanceChannel"),
      socketFile (file),
      deliver (std::make_shared<std::function<void (const juce::String&)>> (std::move (onMessage)))
{
    sockaddr_un address;
    if (! makeAddress (socketFile, address))
        return;

    // Only the lock holder listens, so a socket found here was left by an instance that ended
    // without removing it. Anything else in its place is left alone.
    const auto path = socketFile.getFullPathName();
    // clang-format off
    struct stat existing {};
    // clang-format on
    if (::lstat (path.toRawUTF8(), &existing) == 0)
    {
        if (! S_ISSOCK (existing.st_mode) || existing.st_uid != ::getuid() || ::unlink (path.toRawUTF8()) != 0)
            return;
    }

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;

    if (::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (path.toRawUTF8(), 0600) != 0 || ::listen (fd, 4) != 0)
    {
        ::close (fd);
        return;
    }

    // The thread sleeps in poll until a peer connects or this end closes (a byte on the pipe):
    // an idle application has no reason to wake.
    if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ::close (fd);
        ::unlink (path.toRawUTF8());
        return;
    }

    listener = fd;
    startThread (Priority::low);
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

bool InstanceChannel::send (const juce::File& file, const juce::String& message, int timeoutMs)
{
    sockaddr_un address;
    if (! makeAddress (file, address))
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    const auto path = file.getFullPathName();

    // The running instance may still be setting up its end: try again until the deadline.
    for (;;)
    {
        // clang-format off
        struct stat info {};
        // clang-format on
        if (::lstat (path.toRawUTF8(), &info) == 0 && S_ISSOCK (info.st_mode) && info.st_uid == ::getuid())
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

        if (juce::Time::getMillisecondCounter() + 50 >= deadline)
            return false;
        juce::Thread::sleep (50);
    }
}
