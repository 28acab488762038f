#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/** Files of another user, for tests that run as root (only root can give a file away). */
namespace otheruser
{
/** The uid of "nobody", the user such files are given to. */
inline uid_t nobody()
{
    const auto* entry = ::getpwnam ("nobody");
    return entry != nullptr ? entry->pw_uid : (uid_t) 65534;
}

/** Gives `file` to "nobody" and opens it to everyone, as a start of theirs with a loose umask
    leaves a lock file. */
inline bool giveAwayOpenToAll (const juce::File& file)
{
    const auto path = file.getFullPathName().toRawUTF8();
    return ::chmod (path, 0666) == 0 && ::chown (path, nobody(), (gid_t) -1) == 0;
}

/** True when `file` (not a link's target) belongs to "nobody". */
inline bool isNobodys (const juce::File& file)
{
    // clang-format off
    struct stat info {};
    // clang-format on
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && info.st_uid == nobody();
}

/** Holds an exclusive lock on `file` through an open file of its own, as another process
    would; the descriptor to close when done, or -1. */
inline int holdLock (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace otheruser
