#include <gtest/gtest.h>

#include "app/QuendoApplication.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
/** Whether SIGPIPE is set in the signal mask that /proc/<pid>/status lists under `key`. */
bool hasSigpipe (const juce::String& status, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith (key))
            return ((line.fromFirstOccurrenceOf (key, false, false).trim().getHexValue64() >> (SIGPIPE - 1)) & 1) != 0;

    ADD_FAILURE() << "no " << key << " in\n"
                  << status;
    return true;
}
} // namespace

TEST (BrokenPipes, AWriteWithNoReaderFailsAndProgramsStartedLaterGetTheDefaultBack)
{
    // clang-format off
    struct sigaction saved {};
    // clang-format on
    ASSERT_EQ (::sigaction (SIGPIPE, nullptr, &saved), 0);
    ::signal (SIGPIPE, SIG_DFL);

    QuendoApplication::ignoreBrokenPipes();

    int ends[2];
    ASSERT_EQ (::pipe2 (ends, O_CLOEXEC), 0);
    ::close (ends[0]);
    errno = 0;
    EXPECT_EQ (::write (ends[1], "x", 1), -1);
    EXPECT_EQ (errno, EPIPE) << "this process is still here, and the write says why it failed";
    ::close (ends[1]);

    // exec resets a handled signal but keeps an ignored one: a program started from here (a scan
    // worker, an opener, a shell pipeline) ends on a broken pipe as it would from a shell.
    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "cat", "/proc/self/status" }));
    const auto status = child.readAllProcessOutput();
    ASSERT_TRUE (child.waitForProcessToFinish (10000));
    EXPECT_FALSE (hasSigpipe (status, "SigIgn:")) << "ignored in the started program";
    EXPECT_FALSE (hasSigpipe (status, "SigCgt:")) << "caught in the started program";

    ::sigaction (SIGPIPE, &saved, nullptr);
}
