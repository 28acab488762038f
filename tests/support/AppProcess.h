#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** One run of the real application with a home folder of its own, started as from a shell
    (SIGPIPE at its default), its output and errors going to a file or to a pipe whose reader
    has gone. Its update check goes to a closed port on this machine, never out to the network.
    The sanitizers that watch this test (their *SAN_OPTIONS) write what they find in it, and in
    the programs it starts, to files in its home, which `howItEnded` shows. Killed when it goes
    out of scope. */
class AppProcess
{
public:
    struct Options
    {
        juce::File runtime;            // XDG_RUNTIME_DIR; unset without one
        juce::StringArray environment; // "NAME=value" entries set beside the home's
    };

    AppProcess (const juce::File& home, const juce::File& log, const Options& options = {});

    /** Output and errors to a pipe nobody reads any more, as a launcher's log pipe once the
        launcher has gone. */
    struct BrokenOutput
    {
    };
    AppProcess (const juce::File& home, BrokenOutput, const Options& options = {});

    ~AppProcess();

    bool isStarted() const noexcept { return pid > 0; }

    /** True once the process has ended; it is reaped then. */
    bool hasEnded();
    bool finishes (int timeoutMs);

    /** "exit status N", "killed by signal N (name)", or "running"; followed by the reports of
        the sanitizers, when they found anything in it. */
    juce::String howItEnded();

private:
    AppProcess (const juce::File& home, int output, const Options& options);
    juce::String sanitizerReports() const;

    juce::File reportPrefix;
    pid_t pid = -1;
    int status = 0;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE (AppProcess)
};
