#pragma once

#include <cstdint>

/** Counts the heap operations made on the constructing thread while the counter is alive:
    every form of the global operator new and delete, and the C allocation calls JUCE's HeapBlock
    (and so AudioBuffer) uses, frees included. Used to show that a render path neither allocates
    nor frees. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    int64_t count() const;

    /** From now on, heap operations made while a function of a loaded library whose file name
        contains `fileNamePart` (a string that lives for the whole run) is on the stack are not
        counted: a hosted plug-in's own code is the plug-in's business, not the host's. Call it
        on one thread, before the measurements. */
    static void ignoreLibrary (const char* fileNamePart);

private:
    int64_t start;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
