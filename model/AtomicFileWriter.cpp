#include "model/AtomicFileWriter.h"

#include "model/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::Result failWithErrno (int error)
{
    return juce::Result::fail (std::strerror (error));
}
} // namespace

int AtomicFileWriter::SystemCalls::open (const char* path, int flags, mode_t mode) { return ::open (path, flags, mode); }
ssize_t AtomicFileWriter::SystemCalls::write (int fd, const void* data, size_t size) { return ::write (fd, data, size); }
int AtomicFileWriter::SystemCalls::fsync (int fd) { return ::fsync (fd); }
int AtomicFileWriter::SystemCalls::close (int fd) { return ::close (fd); }
int AtomicFileWriter::SystemCalls::rename (const char* from, const char* to) { return ::rename (from, to); }

AtomicFileWriter::SystemCalls& AtomicFileWriter::systemCalls()
{
    static SystemCalls calls;
    return calls;
}

juce::Result AtomicFileWriter::write (const juce::File& target, const void* data, size_t size) const
{
    return replace (target, [data, size] (const auto& put) { return put (data, size); });
}

juce::Result AtomicFileWriter::writeText (const juce::File& target, const juce::String& text) const
{
    return write (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::Result AtomicFileWriter::copy (const juce::File& source, const juce::File& target) const
{
    const RegularFile opened (source);
    if (! opened.isOpen())
        return juce::Result::fail ("it could not be read (" + opened.getError() + ")");

    return replace (target, [in = std::shared_ptr<juce::InputStream> (opened.createInputStream())] (const auto& put) {
        juce::HeapBlock<char> buffer (1 << 20);
        for (;;)
        {
            const auto got = in->read (buffer.get(), 1 << 20);
            if (got < 0)
                return juce::Result::fail ("it could not be read");
            if (got == 0)
                return in->isExhausted() ? juce::Result::ok() : juce::Result::fail ("it could not be read");
            if (auto r = put (buffer.get(), (size_t) got); r.failed())
                return r;
        }
    });
}

juce::Result AtomicFileWriter::replace (const juce::File& target,
                                        const std::function<juce::Result (const std::function<juce::Result (const void*, size_t)>&)>& fill) const
{
    const auto folder = target.getParentDirectory();

    // A hidden name of its own beside the target, so the rename stays within one file system.
    juce::File temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temp = folder.getChildFile (temporaryName (target.getFileName(), (juce::uint64) juce::Random::getSystemRandom().nextInt64()));
        fd = sys->open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failWithErrno (errno);
    }
    if (fd < 0)
        return failWithErrno (EEXIST);

    // Locked until it is renamed or removed, so a clean-up of leftovers (removeLeftovers) passes
    // over a write in progress, in this process or another; until the lock is taken the file is
    // too new for one. The lock belongs to the open file, which this second descriptor keeps open
    // past the close that reports write errors.
    const int lockHolder = ::dup (fd);
    if (lockHolder >= 0)
        ::flock (lockHolder, LOCK_EX | LOCK_NB);
    const juce::ScopeGuard releaseLock { [lockHolder] {
        if (lockHolder >= 0)
            ::close (lockHolder);
    } };

    const auto put = [this, fd] (const void* data, size_t size) {
        auto* bytes = static_cast<const char*> (data);
        while (size > 0)
        {
            const auto written = sys->write (fd, bytes, size);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return failWithErrno (written == 0 ? ENOSPC : errno);
            bytes += written;
            size -= (size_t) written;
        }
        return juce::Result::ok();
    };

    auto result = fill (put);
    if (result.wasOk() && sys->fsync (fd) != 0)
        result = failWithErrno (errno);

    // A close can report what a write left pending (on network file systems, for one).
    if (sys->close (fd) != 0 && result.wasOk())
        result = failWithErrno (errno);

    if (result.wasOk() && sys->rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        result = failWithErrno (errno);

    if (result.failed())
    {
        ::unlink (temp.getFullPathName().toRawUTF8());
        return result;
    }

    // The rename itself reaches the disk with the folder; a failure here loses nothing.
    if (const int dir = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0)
    {
        ::fsync (dir);
        ::close (dir);
    }
    return result;
}

//==============================================================================================
juce::String AtomicFileWriter::temporaryName (const juce::String& targetName, juce::uint64 token)
{
    // Always every digit, leading zeros too, so that no other name of that form is one of ours.
    char digits[tokenDigits + 1] {};
    for (int i = tokenDigits; --i >= 0; token >>= 4)
        digits[i] = "0123456789abcdef"[token & 0xf];
    return "." + targetName + temporaryMark + juce::String (digits);
}

bool AtomicFileWriter::isTemporaryName (const juce::String& name, const juce::String& targetName)
{
    // "." + target name + ".tmp-" + exactly 16 lower-case hex digits, nothing more or less.
    const auto mark = name.lastIndexOf (temporaryMark);
    if (! name.startsWithChar ('.') || mark < 2)
        return false;
    if (targetName.isNotEmpty() && name.substring (1, mark) != targetName)
        return false;

    const auto token = name.substring (mark + temporaryMark.length());
    return token.length() == tokenDigits && token.containsOnly ("0123456789abcdef");
}

namespace
{
/** The folder at the path (relative to the folder open as `parent`) opened for a clean-up, or -1
    when it is a symbolic link, no folder or another user's. */
int openOwnFolder (int parent, const char* path)
{
    const int fd = ::openat (parent, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;

    // clang-format off
    struct stat info {};
    // clang-format on
    if (::fstat (fd, &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid())
        return fd;

    ::close (fd);
    return -1;
}

bool sameFile (const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
} // namespace

int AtomicFileWriter::removeLeftovers (const juce::File& folder, const juce::String& targetName)
{
    const int fd = openOwnFolder (AT_FDCWD, folder.getFullPathName().toRawUTF8());
    return fd < 0 ? 0 : removeLeftoversAt (fd, targetName);
}

int AtomicFileWriter::removeLeftoversInSubfolder (const juce::File& folder, const juce::String& subfolderName)
{
    jassert (subfolderName.isNotEmpty() && ! subfolderName.containsChar ('/'));

    const int parent = openOwnFolder (AT_FDCWD, folder.getFullPathName().toRawUTF8());
    if (parent < 0)
        return 0;

    // Opened from the parent's descriptor: nothing renamed on the way in can redirect it.
    const int fd = openOwnFolder (parent, subfolderName.toRawUTF8());
    ::close (parent);
    return fd < 0 ? 0 : removeLeftoversAt (fd, {});
}

int AtomicFileWriter::removeLeftoversAt (int folder, const juce::String& targetName)
{
    auto* dir = ::fdopendir (folder);
    if (dir == nullptr)
    {
        ::close (folder);
        return 0;
    }

    const auto user = ::geteuid();
    const auto oldest = (juce::int64)::time (nullptr) - leftoverAgeSeconds;
    int removed = 0;
    while (const auto* entry = ::readdir (dir))
    {
        if (! isTemporaryName (juce::String::fromUTF8 (entry->d_name), targetName))
            continue;

        // Only an old regular file of this user; a link, a FIFO or a device is never opened.
        // clang-format off
        struct stat named {}, opened {}, again {};
        // clang-format on
        if (::fstatat (folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || ! S_ISREG (named.st_mode)
            || named.st_uid != user || (juce::int64) named.st_mtime >= oldest)
            continue;

        // No write may hold it: the writer's lock lives as long as its write.
        const int fd = ::openat (folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // The name must still be the file checked and locked when it goes.
        if (::fstat (fd, &opened) == 0 && sameFile (opened, named) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat (folder, entry->d_name, &again, AT_SYMLINK_NOFOLLOW) == 0 && sameFile (again, opened)
            && ::unlinkat (folder, entry->d_name, 0) == 0)
            ++removed;
        ::close (fd);
    }
    ::closedir (dir); // closes the folder's descriptor too
    return removed;
}
