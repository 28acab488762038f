#include "audio/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

ProcessEnd::~ProcessEnd()
{
    // Only what has let go is deleted: the rest would wait for good. `end` has run by now.
    closeAllThatLetGo();
    for (auto& remnant : remnants)
        remnant.release();
}

void ProcessEnd::leave (std::unique_ptr<Remnant> remnant)
{
    if (remnant != nullptr)
        remnants.push_back (std::move (remnant));
}

void ProcessEnd::closeAllThatLetGo()
{
    closeWhatLetGo();
}

bool ProcessEnd::waitForWrites (int timeoutMs)
{
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    bool written = true;
    for (auto& remnant : remnants)
    {
        const auto now = juce::Time::getMillisecondCounter();
        written = remnant->finishWriting (until > now ? (int) (until - now) : 0) && written;
    }
    return written;
}

int ProcessEnd::end (int status)
{
    const bool written = waitForWrites (finishWritingMs);
    closeAllThatLetGo();
    if (remnants.empty() && written)
        return status;

    // Threads still run, and may wake at any moment into what exit tears down (static
    // destructors, the leak checks, library clean-ups). Everything of the user's that could be
    // kept is kept by now; only buffered output is left to go.
    std::fflush (nullptr);
    std::_Exit (status);
}
