#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Puts a FIFO in a file's place at the very moment something opens the file by its path: the
    race a reader must survive when it checks what a path names and only then opens it. While
    armed, the test program's own calls of open() for that path first replace the file with a FIFO
    (once), then open as asked.

    run() calls a reader on the caller's thread and gives it a bounded time: a reader that
    blocks on the FIFO is then released from another thread by opening the FIFO's other end, so a
    regression fails the test instead of hanging it. */
class FifoAtOpen
{
public:
    explicit FifoAtOpen (const juce::File& file);
    ~FifoAtOpen();

    /** Whether the file was replaced (an open of its path happened). */
    bool fired() const;

    /** Runs the reader; false when it had not ended after timeoutMs (it was then released). */
    bool run (const std::function<void()>& reader, int timeoutMs = 5000);

private:
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (FifoAtOpen)
};
