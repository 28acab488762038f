#include <gtest/gtest.h>

#include "audio/ProcessEnd.h"

#include <atomic>
#include <chrono>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Something left running that lets go, and writes, once told to. */
struct Left : ProcessEnd::Remnant
{
    explicit Left (std::shared_ptr<std::atomic<bool>> goes) : letGo (std::move (goes)) {}
    // Closing a remnant means destroying it, so this count shows how many were closed.
    ~Left() override { ++closed; }
    bool hasLetGo() override { return letGo->load(); }
    bool finishWriting (int timeoutMs) override
    {
        // Sleeps at least 1 ms per step, so the timeout is a minimum.
        for (int waited = 0; ! letGo->load() && waited < timeoutMs; ++waited)
            juce::Thread::sleep (1);
        return letGo->load();
    }

    std::shared_ptr<std::atomic<bool>> letGo;
    static inline int closed = 0;
};
} // namespace

TEST (ProcessEnd, WhatLetGoIsClosedAndTheProcessEndsAsUsualOnceNothingIsLeft)
{
    ProcessEnd end;
    auto first = std::make_shared<std::atomic<bool>> (false), second = std::make_shared<std::atomic<bool>> (false);
    end.leave (std::make_unique<Left> (first));
    end.leave (std::make_unique<Left> (second));
    Left::closed = 0;

    // The result is how many remain: 2 while neither flag is set, then 1.
    EXPECT_EQ (end.closeWhatLetGo(), 2);
    first->store (true);
    EXPECT_EQ (end.closeWhatLetGo(), 1);
    EXPECT_EQ (Left::closed, 1);
    EXPECT_FALSE (end.waitForWrites (10));

    // The last lets go while the end gives it its moment: main returns as usual.
    std::thread later ([second] {
        juce::Thread::sleep (100);
        second->store (true);
    });
    EXPECT_EQ (end.end (3), 3);
    later.join();
    EXPECT_EQ (Left::closed, 2);
}

TEST (ProcessEnd, WithSomethingStillRunningTheProcessEndsAtOnceAfterItsMomentToWrite)
{
    const auto startedAt = std::chrono::steady_clock::now();
    // Ending the process here would take the test runner with it, so a child does it.
    const auto child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ProcessEnd end;
        end.leave (std::make_unique<Left> (std::make_shared<std::atomic<bool>> (false)));
        end.end (7);
        ::_exit (99); // not reached: the end did not end the process
    }

    int status = 0;
    ASSERT_EQ (waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 7);
    // The extra 3000 ms leaves room for a slow machine.
    EXPECT_LT (std::chrono::steady_clock::now() - startedAt, std::chrono::milliseconds (ProcessEnd::finishWritingMs + 3000));
}
