#include "model/RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
RegularFile::Stamp stampFrom (const struct stat& info) noexcept
{
    return { (juce::int64) info.st_dev, (juce::int64) info.st_ino, (juce::int64) info.st_size,
             (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
             (juce::int64) info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec };
}
} // namespace

struct RegularFile::Descriptor
{
    int fd = -1;
    // clang-format off
    struct stat info {};
    // clang-format on

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

namespace
{
/** Reads through the shared descriptor at a position of its own (pread), so streams over one
    file do not disturb each other. A read error gives no bytes and leaves the stream unfinished,
    as juce::FileInputStream does; a file that shrank ends where its data does. */
class DescriptorStream : public juce::InputStream
{
public:
    DescriptorStream (std::shared_ptr<const void> keepAlive, int fileDescriptor, juce::int64 size)
        : owner (std::move (keepAlive)), fd (fileDescriptor), end (size)
    {
    }

    juce::int64 getTotalLength() override { return end; }
    bool isExhausted() override { return position >= end; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, end, newPosition);
        return position == newPosition;
    }

    int read (void* destination, int maxBytes) override
    {
        const auto wanted = (size_t) juce::jlimit<juce::int64> (0, end - position, maxBytes);
        if (wanted == 0)
            return 0;

        ssize_t got;
        do
            got = ::pread (fd, destination, wanted, (off_t) position);
        while (got < 0 && errno == EINTR);

        if (got < 0)
            return 0;
        if (got == 0)
            end = position;
        position += got;
        return (int) got;
    }

private:
    const std::shared_ptr<const void> owner;
    const int fd;
    juce::int64 end, position = 0;
};
} // namespace

RegularFile::RegularFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
    {
        error = ENOENT;
        return;
    }

    // Asked by name first, so a device or a FIFO that stands there already is not even opened.
    // clang-format off
    struct stat named {};
    // clang-format on
    if (::stat (path.toRawUTF8(), &named) != 0)
    {
        error = errno;
        return;
    }
    if (! S_ISREG (named.st_mode))
    {
        error = notRegular;
        return;
    }

    // What is opened may no longer be what was asked about: the open must not wait, and the kind
    // that counts is that of the descriptor.
    auto opened = std::make_shared<Descriptor>();
    opened->fd = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened->fd < 0)
    {
        error = errno;
        return;
    }
    if (::fstat (opened->fd, &opened->info) != 0)
    {
        error = errno;
        return;
    }
    if (! S_ISREG (opened->info.st_mode))
    {
        error = notRegular;
        return;
    }

    if (const int flags = ::fcntl (opened->fd, F_GETFL); flags >= 0)
        ::fcntl (opened->fd, F_SETFL, flags & ~O_NONBLOCK);

    descriptor = std::move (opened);
}

bool RegularFile::isMissing() const noexcept
{
    return error == ENOENT || error == ENOTDIR;
}

juce::String RegularFile::getError() const
{
    if (isOpen())
        return {};
    return error == notRegular ? juce::String ("Not a regular file") : juce::String (std::strerror (error));
}

juce::int64 RegularFile::getSize() const noexcept
{
    return isOpen() ? (juce::int64) descriptor->info.st_size : 0;
}

RegularFile::Stamp RegularFile::getStamp() const noexcept
{
    return isOpen() ? stampFrom (descriptor->info) : Stamp {};
}

RegularFile::Stamp RegularFile::stampOf (const juce::File& file)
{
    // clang-format off
    struct stat info {};
    // clang-format on
    if (file.getFullPathName().isEmpty() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    return stampFrom (info);
}

std::unique_ptr<juce::InputStream> RegularFile::createInputStream() const
{
    if (! isOpen())
        return {};
    return std::make_unique<DescriptorStream> (descriptor, descriptor->fd, getSize());
}

bool RegularFile::readWhole (juce::MemoryBlock& data, juce::int64 maxBytes) const
{
    const auto size = getSize();
    if (! isOpen() || size > maxBytes)
        return false;

    auto in = createInputStream();
    data.setSize ((size_t) size);
    size_t total = 0;
    while (total < (size_t) size)
    {
        const auto got = in->read (static_cast<char*> (data.getData()) + total, (int) juce::jmin<juce::int64> (size - (juce::int64) total, 1 << 30));
        if (got <= 0)
            break;
        total += (size_t) got;
    }
    if (! in->isExhausted())
        return false; // a read failed before the end

    data.setSize (total);
    return true;
}
