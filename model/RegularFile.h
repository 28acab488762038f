#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

/** A file named by a document or chosen by the user, opened for reading only when it is a
    regular file. The open itself cannot block (a FIFO put in the file's place would wait for a
    writer) and the kind is checked on the open descriptor, so nothing swapped in after a check by
    name is ever read; a device, a folder or a socket is refused. Everything read afterwards comes
    from that one descriptor, and no further than the size it had when it was opened. Any thread. */
class RegularFile
{
public:
    explicit RegularFile (const juce::File&);

    bool isOpen() const noexcept { return descriptor != nullptr; }
    /** Nothing is there (or a folder on the way is missing). */
    bool isMissing() const noexcept;
    /** Why it did not open, in the system's words; empty when it is open. */
    juce::String getError() const;

    /** The size when it was opened. */
    juce::int64 getSize() const noexcept;

    /** What tells one version of a file from another: device, inode, size and the times of the
        last change of content and of status, to the nanosecond. */
    using Stamp = std::array<juce::int64, 5>;
    /** The open file's stamp. */
    Stamp getStamp() const noexcept;
    /** The stamp of whatever the path names now, found without opening it; zeros when there is
        nothing there. */
    static Stamp stampOf (const juce::File&);

    /** A stream over the content from its start (null when not open). Each stream keeps its own
        position; they may outlive this object. */
    std::unique_ptr<juce::InputStream> createInputStream() const;

    /** The whole content into data, when it is at most maxBytes; false otherwise. */
    bool readWhole (juce::MemoryBlock& data, juce::int64 maxBytes) const;

private:
    struct Descriptor;
    std::shared_ptr<const Descriptor> descriptor;
    int error = 0; // errno of the failure; notRegular for a file of another kind

    static constexpr int notRegular = -1;
};
