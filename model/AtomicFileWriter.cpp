#include "model/AtomicFileWriter.h"

#include "model/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
        temp = folder.getChildFile ("." + target.getFileName() + ".tmp-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        fd = sys->open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failWithErrno (errno);
    }
    if (fd < 0)
        return failWithErrno (EEXIST);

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
