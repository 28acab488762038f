#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "model/AtomicFileWriter.h"

/** The files that let a start after an abnormal end give the user back their unsaved work, all in
    one folder of the user's own (never a session folder): the recovery copy of the document with
    unsaved changes, the mark of a run in progress, and the crash report a fatal signal leaves.
    Message thread (or one thread at a time). */
class RecoveryStore
{
public:
    explicit RecoveryStore (const juce::File& folder, AtomicFileWriter writer = AtomicFileWriter());

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getCopyFile() const { return folder.getChildFile (copyFileName); }
    juce::File getCrashFile() const { return folder.getChildFile (crashFileName); }

    /** What a recovery copy holds: the document as it was at its last change, the session folder
        it belongs to (none for a session never saved) and the time of that change. */
    struct Copy
    {
        juce::ValueTree document;
        juce::File session;
        juce::Time lastChange;
    };

    /** Replaces the copy, whole or not at all. */
    juce::Result writeCopy (const Copy&) const;

    enum class Found
    {
        none,
        readable,
        unreadable
    };
    struct ReadCopy
    {
        Found found = Found::none;
        Copy copy;
        juce::String problem; // why an unreadable copy cannot be used, in words
    };
    ReadCopy readCopy() const;

    /** Removes the copy; true when none is left. */
    bool removeCopy() const;

    /** Moves the copy out of the way under a name of its own in the same folder, kept for the
        user; `unreadable` names it so. The file it now is; none when there was no copy or it
        could not be moved. */
    juce::File keepCopyAside (bool unreadable) const;

    /** The mark of a run in progress: made at start, removed at a clean end. Found at a start, it
        tells that the last run ended abnormally. */
    bool wasRunning() const { return folder.getChildFile (runningFileName).existsAsFile(); }
    bool markRunning() const;
    void markEnded() const;

    static inline const juce::String copyFileName { "recovery.json" };
    static inline const juce::String crashFileName { "crash.txt" };
    static inline const juce::String runningFileName { "running" };

private:
    juce::File folder;
    AtomicFileWriter writer;
};
