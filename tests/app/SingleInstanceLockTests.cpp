#include <gtest/gtest.h>

#include "app/SingleInstanceLock.h"

#include <cstdlib>

TEST (SingleInstanceLock, OneHolderPerUserFolder)
{
    juce::TemporaryFile root;
    const auto userA = root.getFile().getChildFile ("a");
    const auto userB = root.getFile().getChildFile ("b");

    auto first = std::make_unique<SingleInstanceLock> (userA, "Tolvo");
    EXPECT_TRUE (first->isHeld());
    EXPECT_FALSE (SingleInstanceLock (userA, "Tolvo").isHeld()) << "a second instance of the same user";
    EXPECT_TRUE (SingleInstanceLock (userB, "Tolvo").isHeld()) << "another user is not kept out";

    first.reset();
    EXPECT_TRUE (SingleInstanceLock (userA, "Tolvo").isHeld()) << "the lock ends with its holder";

    // A lock file that is a link (planted by someone else) is not followed.
    const auto userC = root.getFile().getChildFile ("c");
    ASSERT_TRUE (userC.createDirectory());
    ASSERT_TRUE (root.getFile().getChildFile ("elsewhere").createSymbolicLink (userC.getChildFile ("Tolvo.lock"), false));
    EXPECT_FALSE (SingleInstanceLock (userC, "Tolvo").isHeld());
    root.getFile().deleteRecursively();
}

TEST (SingleInstanceLock, TheUsersRuntimeFolderComesFirst)
{
    juce::TemporaryFile runtime;
    ASSERT_TRUE (runtime.getFile().createDirectory());
    const juce::File fallback ("/nonexistent/fallback");
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    ::setenv ("XDG_RUNTIME_DIR", runtime.getFile().getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (SingleInstanceLock::folderForUser (fallback), runtime.getFile());
    for (const char* unusable : { "", "relative/dir", "/nonexistent/runtime" })
    {
        ::setenv ("XDG_RUNTIME_DIR", unusable, 1);
        EXPECT_EQ (SingleInstanceLock::folderForUser (fallback), fallback) << unusable;
    }

    if (saved.isEmpty())
        ::unsetenv ("XDG_RUNTIME_DIR");
    else
        ::setenv ("XDG_RUNTIME_DIR", saved.toRawUTF8(), 1);
    runtime.getFile().deleteRecursively();
}
