#include "model/AtomicFileWriter.h"

#include "model/RegularFile.h"

#include <cerrno>
#include <cstring>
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
    // over a write in progress, in this process or another. The lock belongs to the open file,
    // which this second descriptor keeps open past the close that reports write errors.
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
    return "." + targetName + temporaryMark + juce::String::toHexString (token);
}

bool AtomicFileWriter::isTemporaryName (const juce::String& name, const juce::String& targetName)
{
    // "." + target name + ".tmp-" + 1 to 16 lower-case hex digits, nothing more or less.
    const auto mark = name.lastIndexOf (temporaryMark);
    if (! name.startsWithChar ('.') || mark < 2)
        return false;
    if (targetName.isNotEmpty() && name.substring (1, mark) != targetName)
        return false;

    const auto token = name.substring (mark + temporaryMark.length());
    return token.length() >= 1 && token.length() <= 16 && token.containsOnly ("0123456789abcdef");
}

int AtomicFileWriter::removeLeftovers (const juce::File& folder, const juce::String& targetName)
{
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());
    if (dir == nullptr)
        return 0;

    int removed = 0;
    const int dirFd = ::dirfd (dir);
    while (const auto* entry = ::readdir (dir))
    {
        const auto name = juce::String::fromUTF8 (entry->d_name);
        if (! isTemporaryName (name, targetName))
            continue;

        // Only a regular file that no writer holds: the writer's lock lives as long as its write.
        const int fd = ::openat (dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // clang-format off
        struct stat info {};
        // clang-format on
        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && ::flock (fd, LOCK_EX | LOCK_NB) == 0
            && ::unlinkat (dirFd, entry->d_name, 0) == 0)
            ++removed;
        ::close (fd);
    }
    ::closedir (dir);
    return removed;
}
