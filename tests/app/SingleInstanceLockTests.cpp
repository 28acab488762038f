#include <gtest/gtest.h>

#include "app/QuendoApplication.h"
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

TEST (SingleInstanceLock, OnePlacePerUserWhateverTheEnvironment)
{
    // Not the runtime folder: a start without it (another shell, a service) would run beside one
    // with it, on the same settings file.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    juce::TemporaryFile runtime;
    ASSERT_TRUE (runtime.getFile().createDirectory());

    ::setenv ("XDG_RUNTIME_DIR", runtime.getFile().getFullPathName().toRawUTF8(), 1);
    const auto withRuntime = QuendoApplication::getInstanceFolder();
    ::unsetenv ("XDG_RUNTIME_DIR");
    const auto withoutRuntime = QuendoApplication::getInstanceFolder();

    EXPECT_EQ (withRuntime, withoutRuntime);
    EXPECT_EQ (withRuntime, QuendoApplication::getSettingsOptions().getDefaultFile().getParentDirectory());

    if (saved.isNotEmpty())
        ::setenv ("XDG_RUNTIME_DIR", saved.toRawUTF8(), 1);
    runtime.getFile().deleteRecursively();
}
