#include "app/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock (const juce::File& folder, const juce::String& name)
{
    if (! folder.createDirectory())
        return;

    // No link is followed, and the file is private to its user. flock belongs to the open file,
    // so the lock ends with this object (or the process), never with a stray close elsewhere.
    const auto path = folder.getChildFile (name + ".lock").getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return;
    }

    handle = fd;
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (handle >= 0)
        ::close (handle);
}
