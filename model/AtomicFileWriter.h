#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <sys/types.h>

/** Writes a file whole or not at all: into a new temporary file in the same folder, checking
    every write, the flush to the disk and the close, and only then renaming it over the old
    file. A full disk, a read-only folder or a failing device leaves the old file exactly as it
    was, and the failure comes back with its reason in words. Any thread. */
class AtomicFileWriter
{
public:
    /** The system calls a write makes. Tests give their own to fail as a full disk or a
        read-only folder would, whoever runs them. */
    class SystemCalls
    {
    public:
        virtual ~SystemCalls() = default;
        virtual int open (const char* path, int flags, mode_t mode);
        virtual ssize_t write (int fd, const void* data, size_t size);
        virtual int fsync (int fd);
        virtual int close (int fd);
        virtual int rename (const char* from, const char* to);
    };

    /** The real calls. */
    static SystemCalls& systemCalls();

    explicit AtomicFileWriter (SystemCalls& calls = systemCalls()) : sys (&calls) {}

    /** Replaces target with the bytes. */
    juce::Result write (const juce::File& target, const void* data, size_t size) const;
    /** Replaces target with the text as UTF-8, without a byte-order mark. */
    juce::Result writeText (const juce::File& target, const juce::String& text) const;
    /** Replaces target with a copy of source, read and written piece by piece. */
    juce::Result copy (const juce::File& source, const juce::File& target) const;

    /** Removes from the folder the temporary files that writes killed before their end left
        behind: those of the target named (or of any target, when the name is empty). Only
        regular files of this user under exactly the names this writer gives them, untouched
        for leftoverAgeSeconds and held by no write; only in a folder of this user that is no
        symbolic link. Gives how many were removed. */
    static int removeLeftovers (const juce::File& folder, const juce::String& targetName = {});
    /** The same for any target in the folder's child folder of that name, reached from the
        folder without following a link. */
    static int removeLeftoversInSubfolder (const juce::File& folder, const juce::String& subfolderName);

    /** A temporary file untouched this long is no write in progress, whoever made it: a write
        locks its file only just after creating it, and writes into it as it goes. */
    static constexpr int leftoverAgeSeconds = 10 * 60;

    /** The name of a temporary file for the target: "." + its name + ".tmp-" + the token in
        16 lower-case hexadecimal digits. */
    static juce::String temporaryName (const juce::String& targetName, juce::uint64 token);
    /** Whether the name is one temporaryName gives for the target (for any target when empty). */
    static bool isTemporaryName (const juce::String& name, const juce::String& targetName = {});

private:
    static inline const juce::String temporaryMark { ".tmp-" };
    static constexpr int tokenDigits = 16;

    /** removeLeftovers in the folder open as the descriptor, which it closes. */
    static int removeLeftoversAt (int folder, const juce::String& targetName);

    /** Writes into a new temporary file beside target whatever `fill` hands to the writer it
        is given, then puts it in target's place. */
    juce::Result replace (const juce::File& target, const std::function<juce::Result (const std::function<juce::Result (const void*, size_t)>&)>& fill) const;

    SystemCalls* sys;
};
