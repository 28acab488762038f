#include "app/SingleInstanceLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String describeError (int error)
{
    // The system's own words for a link refused by O_NOFOLLOW speak of link loops.
    if (error == ELOOP)
        return "it is a symbolic link, which is not followed";
    return std::strerror (error);
}

int openLockFile (const juce::String& path)
{
    // No link is followed, and the file is private to its user. Without O_NONBLOCK a FIFO put
    // in its place could hold the start for ever.
    int fd;
    do
        fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

SingleInstanceLock::SingleInstanceLock (const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name + ".lock");
    const auto path = file.getFullPathName();

    int fd = openLockFile (path);
    if (fd < 0 && errno == ENOENT)
    {
        if (const auto created = folder.createDirectory(); created.failed())
        {
            fail (folder, created.getErrorMessage());
            return;
        }
        fd = openLockFile (path);
    }

    if (fd < 0)
    {
        const int error = errno;
        // The folder itself is in the way (a file where it should be): name it, not the lock.
        fail (error == ENOTDIR ? folder : file, describeError (error));
        return;
    }

    // clang-format off
    struct stat info {};
    // clang-format on
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        fail (file, "it is not a regular file");
        return;
    }

    // Another user's file (left open to all, say) is no lock of this user's: whether that user
    // holds it says nothing about an instance here, and taking it would keep them out.
    if (info.st_uid != ::geteuid())
    {
        ::close (fd);
        fail (file, "it belongs to another user (uid " + juce::String ((juce::int64) info.st_uid) + ")");
        return;
    }

    // flock belongs to the open file, so the lock ends with this object (or the process), never
    // with a stray close elsewhere. Only a lock someone holds means another instance runs.
    int locked;
    do
        locked = ::flock (fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
    {
        const int error = errno;
        ::close (fd);
        if (error == EWOULDBLOCK)
            state = State::heldByAnother;
        else
            fail (file, describeError (error));
        return;
    }

    handle = fd;
    state = State::held;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (handle >= 0)
        ::close (handle);
}

void SingleInstanceLock::fail (const juce::File& path, const juce::String& reason)
{
    state = State::failed;
    failedPath = path;
    failureReason = reason;
}
