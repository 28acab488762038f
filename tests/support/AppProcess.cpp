/*
 * Runs the application under test as a child process with its own environment, output and signal
 * state, then polls, reaps and reports on it. Both public constructors turn their argument into
 * one output descriptor and pass it to the private constructor, which spawns the child and closes
 * that descriptor here. From then on `pid`, `status` and `ended` hold the state. `finishes`,
 * `howItEnded` and the destructor all learn of the end through `hasEnded`, so an exit is collected
 * once.
 */
#include "support/AppProcess.h"

#include "support/X11Windows.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
// Returns the write end of a pipe whose read end is already closed, so a write to it raises
// SIGPIPE or fails with EPIPE; -1 when no pipe can be made.
int brokenPipe()
{
    int ends[2];
    if (::pipe2 (ends, O_CLOEXEC) != 0)
        return -1;
    ::close (ends[0]);
    return ends[1];
}

// "HOME=/tmp/a" gives "HOME"; an entry without "=" comes back whole.
juce::String nameOf (const juce::String& entry)
{
    return entry.upToFirstOccurrenceOf ("=", false, false);
}

/** Options of the sanitizers that watch this program, each with a log path added: a report
    then lands in `prefix.<pid>` of the program that made it, whatever becomes of its output. */
juce::StringArray sanitizerLogPaths (const juce::File& prefix)
{
    juce::StringArray entries;
    // A variable that is unset or empty here gets no entry.
    for (const auto* name : { "ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS" })
        if (const auto value = juce::SystemStats::getEnvironmentVariable (name, {}); value.isNotEmpty())
            entries.add (juce::String (name) + "=" + value + ":log_path=" + prefix.getFullPathName());
    return entries;
}
} // namespace

AppProcess::AppProcess (const juce::File& home, const juce::File& log, const Options& options)
    : AppProcess (home, ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600), options)
{
}

AppProcess::AppProcess (const juce::File& home, BrokenOutput, const Options& options) : AppProcess (home, brokenPipe(), options)
{
}

AppProcess::AppProcess (const juce::File& home, int output, const Options& options)
    : reportPrefix (home.getChildFile ("sanitizer-report"))
{
    // No descriptor, no child: `pid` stays -1, so `isStarted` is false.
    if (output < 0)
        return;

    juce::StringArray added { "HOME=" + home.getFullPathName(),
                              // A start that cannot read its settings checks for updates at the
                              // default address: it goes to a closed port on this machine.
                              "https_proxy=http://127.0.0.1:9" };
    if (options.runtime != juce::File())
        added.add ("XDG_RUNTIME_DIR=" + options.runtime.getFullPathName());
    added.addArray (options.environment);
    added.addArray (sanitizerLogPaths (reportPrefix));

    // These go even when nothing replaces them: an inherited no_proxy could exempt the update
    // address from the closed port.
    juce::StringArray dropped { "XDG_RUNTIME_DIR", "HTTPS_PROXY", "no_proxy", "NO_PROXY" };
    for (const auto& entry : added)
        dropped.add (nameOf (entry));

    std::vector<std::string> environment;
    for (auto** variable = environ; *variable != nullptr; ++variable)
        if (! dropped.contains (nameOf (*variable)))
            environment.emplace_back (*variable);
    for (const auto& entry : added)
        environment.push_back (entry.toStdString());

    // The pointers lead into the strings of `environment`, so that vector must be complete before
    // this and stay unchanged until the spawn.
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);
    std::string path (TOLVO_APP_PATH);
    char* argv[] = { path.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    sigset_t defaults, none;
    // An ignored SIGPIPE and a blocked signal mask would otherwise be inherited through exec.
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    sigemptyset (&none);
    posix_spawn_file_actions_init (&actions);
    // The duplicates lack the close-on-exec flag, so they survive into the application while
    // `output` itself does not.
    posix_spawn_file_actions_adddup2 (&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, output, STDERR_FILENO);
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // A failed spawn returns an error number and may leave `pid` unspecified.
    if (::posix_spawn (&pid, path.c_str(), &actions, &attributes, argv, envp.data()) != 0)
        pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    ::close (output);
}

AppProcess::~AppProcess()
{
    // A reaped pid may already belong to another process, so `hasEnded` is asked before the kill.
    // The blocking wait then leaves no zombie.
    if (pid > 0 && ! hasEnded())
    {
        ::kill (pid, SIGKILL);
        ::waitpid (pid, &status, 0);
    }
}

bool AppProcess::hasEnded()
{
    // With WNOHANG, waitpid returns 0 while the child runs. `ended` stops a second wait after the
    // reaping, which would fail and lose the answer.
    if (pid > 0 && ! ended)
        ended = ::waitpid (pid, &status, WNOHANG) == pid;
    return ended;
}

bool AppProcess::finishes (int timeoutMs)
{
    return x11test::waitFor ([this] { return hasEnded(); }, timeoutMs);
}

juce::String AppProcess::howItEnded()
{
    // `status` means something only after the reaping.
    if (! hasEnded())
        return "running";

    juce::String how;
    if (WIFEXITED (status))
        how = "exit status " + juce::String (WEXITSTATUS (status));
    else
        how = "killed by signal " + juce::String (WTERMSIG (status)) + " (" + juce::String (::strsignal (WTERMSIG (status))) + ")";

    if (const auto reports = sanitizerReports(); reports.isNotEmpty())
        how << "\n"
            << reports;
    return how;
}

juce::String AppProcess::sanitizerReports() const
{
    juce::String text;
    // The sanitizers append the pid to the prefix, so programs the application started are matched
    // too.
    for (const auto& report : reportPrefix.getParentDirectory().findChildFiles (juce::File::findFiles, false, reportPrefix.getFileName() + ".*"))
        text << report.getFileName() << ":\n"
             << report.loadFileAsString();
    return text;
}
