/*
 * Tries the single-instance lock, and the check on whether settings can be kept, against real
 * files, links and permissions in temporary folders. A lock makes its attempt in its constructor;
 * the tests then read its state and, after a failure, the path and reason. The tables pair a
 * function that sets up an obstacle with the result expected from it, and skip cases that the
 * effective user cannot stage. The last test passes the settings problem on to the alert text, so
 * both are checked together. Modes and environment variables are changed for real and have to be
 * put back.
 */
#include <gtest/gtest.h>

#include "app/QuendoApplication.h"
#include "app/SingleInstanceLock.h"
#include "support/OtherUser.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

TEST (SingleInstanceLock, OneHolderPerUserFolder)
{
    // This only picks an unused name. Nothing here creates the folder or its children, so a held
    // lock also shows that missing folders are made on the way.
    juce::TemporaryFile root;
    const auto userA = root.getFile().getChildFile ("a");
    const auto userB = root.getFile().getChildFile ("b");

    auto first = std::make_unique<SingleInstanceLock> (userA, "Tolvo");
    EXPECT_TRUE (first->isHeld());
    // Both locks live in this one process, so the refusal must not depend on the holder being a
    // different process.
    EXPECT_EQ (SingleInstanceLock (userA, "Tolvo").getState(), SingleInstanceLock::State::heldByAnother)
        << "a second instance of the same user";
    EXPECT_TRUE (SingleInstanceLock (userB, "Tolvo").isHeld()) << "another user is not kept out";

    first.reset();
    EXPECT_TRUE (SingleInstanceLock (userA, "Tolvo").isHeld()) << "the lock ends with its holder";

    // The temporary file object removes a single file or an empty folder, not a tree with lock
    // files in it.
    root.getFile().deleteRecursively();
}

TEST (SingleInstanceLock, ALockFileThatCannotBeUsedIsAFailureNotAnotherInstance)
{
    // What a start under sudo, a planted link or a stray file leaves in the settings folder. Each
    // is told apart from a running instance, with the path in the way and the system's reason.
    enum class Runs
    {
        always,
        asNormalUser, // root may write anywhere
        asRoot        // only root can give a file to another user
    };

    struct Case
    {
        const char* what;
        // Puts the obstacle in place. It returns false if that did not work, which stops the test
        // before a lock is tried on the wrong setup.
        std::function<bool (const juce::File& home, const juce::File& folder)> leave;
        bool folderIsInTheWay; // else the lock file is
        // Looked for anywhere in the reported reason, so the full text may say more.
        const char* reason;
        Runs runs = Runs::always;
        // The last two cases differ in this alone. Both must end as failed: a lock held by the
        // file's foreign owner does not count as another instance of this user.
        bool heldByItsOwner = false;
    };

    const auto chmod = [] (const juce::File& f, mode_t mode) { return ::chmod (f.getFullPathName().toRawUTF8(), mode) == 0; };
    // The file is written first and given away afterwards, which takes root.
    const auto othersOpenLock = [] (auto&, auto& folder) {
        const auto lock = folder.getChildFile ("Tolvo.lock");
        return lock.replaceWithText ("") && otheruser::giveAwayOpenToAll (lock);
    };
    // Mode bits stand in for a foreign owner where root is not needed. A folder with mode 0555 can
    // be entered but takes no new file, so the lock file is reported; with the folder deleted and
    // its parent at 0555, the folder itself is. A lock file with mode 0 exists but cannot be
    // opened.
    const Case cases[] = {
        { "the folder is a file", [] (auto&, auto& folder) { return folder.replaceWithText ("x"); }, true, "Not a directory" },
        { "the lock is a link to a file",
          [] (auto& home, auto& folder) { return home.getChildFile ("target").replaceWithText ("keep") && home.getChildFile ("target").createSymbolicLink (folder.getChildFile ("Tolvo.lock"), false); },
          false, "symbolic link" },
        { "the lock is a dangling link", [] (auto& home, auto& folder) { return home.getChildFile ("nowhere").createSymbolicLink (folder.getChildFile ("Tolvo.lock"), false); }, false, "symbolic link" },
        { "the lock is a folder", [] (auto&, auto& folder) { return folder.getChildFile ("Tolvo.lock").createDirectory().wasOk(); }, false, "Is a directory" },
        { "the lock is a FIFO", [] (auto&, auto& folder) { return ::mkfifo (folder.getChildFile ("Tolvo.lock").getFullPathName().toRawUTF8(), 0600) == 0; }, false, "not a regular file" },
        { "the folder is another user's", [&] (auto&, auto& folder) { return chmod (folder, 0555); }, false, "Permission denied", Runs::asNormalUser },
        { "the lock is another user's", [&] (auto&, auto& folder) { return folder.getChildFile ("Tolvo.lock").replaceWithText ("") && chmod (folder.getChildFile ("Tolvo.lock"), 0); }, false, "Permission denied", Runs::asNormalUser },
        { "the folder cannot be made", [&] (auto& home, auto& folder) { return folder.deleteRecursively() && chmod (home, 0555); }, true, "Permission denied", Runs::asNormalUser },
        { "another user's lock, open to all, held by them", othersOpenLock, false, "belongs to another user", Runs::asRoot, true },
        { "another user's lock, open to all, not held", othersOpenLock, false, "belongs to another user", Runs::asRoot },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Permission bits do not stop root, and only root can change a file's owner, so neither
        // kind of case can be staged under the wrong user.
        if ((c.runs == Runs::asNormalUser && ::geteuid() == 0) || (c.runs == Runs::asRoot && ::geteuid() != 0))
            continue;

        juce::TemporaryFile temporary;
        const auto home = temporary.getFile();
        const auto folder = home.getChildFile (".Tolvo");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (c.leave (home, folder));
        // The owner's hold must be in place before the lock below makes its attempt. -1 means that
        // the case asks for none.
        const int held = c.heldByItsOwner ? otheruser::holdLock (folder.getChildFile ("Tolvo.lock")) : -1;
        ASSERT_TRUE (! c.heldByItsOwner || held >= 0);

        {
            // The inner scope destroys the lock before the checks on the links, so they also cover
            // what its destructor does.
            SingleInstanceLock lock (folder, "Tolvo");
            EXPECT_EQ (lock.getState(), SingleInstanceLock::State::failed);
            EXPECT_EQ (lock.getFailedPath(), c.folderIsInTheWay ? folder : folder.getChildFile ("Tolvo.lock"));
            EXPECT_TRUE (lock.getFailureReason().contains (c.reason)) << lock.getFailureReason();
        }

        if (held >= 0)
            ::close (held);

        // Nothing was made or changed through a link.
        if (home.getChildFile ("target").exists())
        {
            EXPECT_EQ (home.getChildFile ("target").loadFileAsString(), "keep");
        }
        // Opening a dangling link with permission to create would make the file it points to, and
        // this is where that would show.
        EXPECT_FALSE (home.getChildFile ("nowhere").exists());

        ::chmod (home.getFullPathName().toRawUTF8(), 0700);
        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        // The modes are restored first because a folder at 0555 cannot be emptied. Links are
        // removed themselves, not followed.
        std::filesystem::remove_all (home.getFullPathName().toStdString());
    }
}

TEST (SingleInstanceLock, OnePlacePerUserWhateverTheEnvironment)
{
    // Not the runtime folder: a start without it (another shell, a service) would run beside one
    // with it, on the same settings file.
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // A real folder, so that the variable names a place that could be used and is not passed over
    // merely for being absent.
    juce::TemporaryFile runtime;
    ASSERT_TRUE (runtime.getFile().createDirectory());

    ::setenv ("XDG_RUNTIME_DIR", runtime.getFile().getFullPathName().toRawUTF8(), 1);
    const auto withRuntime = QuendoApplication::getInstanceFolder();
    ::unsetenv ("XDG_RUNTIME_DIR");
    const auto withoutRuntime = QuendoApplication::getInstanceFolder();

    // These checks do not stop the test when they fail, so the environment is still put back for
    // the tests that follow in this process.
    EXPECT_EQ (withRuntime, withoutRuntime);
    EXPECT_EQ (withRuntime, QuendoApplication::getSettingsOptions().getDefaultFile().getParentDirectory());

    // The variable is unset by now, which is already right if it was not set before.
    if (saved.isNotEmpty())
        ::setenv ("XDG_RUNTIME_DIR", saved.toRawUTF8(), 1);
    runtime.getFile().deleteRecursively();
}

TEST (InstanceLockFailure, SettingsAreSaidToBeLostExactlyWhenTheirFolderCannotTakeThem)
{
    // What lies where the settings go, and whether a run could keep its settings there. Each case
    // prepares a fresh home and returns the settings folder.
    struct Case
    {
        const char* what;
        // Returns an empty File when the setup fails, which the assertion in the loop catches.
        std::function<juce::File (const juce::File& home)> prepare;
        const char* problem;           // "$F" stands for the settings folder; empty when settings can be kept
        bool onlyAsNormalUser = false; // root may write anywhere
    };

    const auto chmod = [] (const juce::File& f, mode_t mode) { return ::chmod (f.getFullPathName().toRawUTF8(), mode) == 0; };
    // Names the folder without creating it, which makes it a case of its own in the table; the
    // next helper creates it.
    const auto folderIn = [] (const juce::File& home) { return home.getChildFile (".Tolvo"); };
    const auto made = [&] (const juce::File& home) { return folderIn (home).createDirectory().wasOk() ? folderIn (home) : juce::File(); };
    // A settings file with mode 0 is no problem, since replacing it needs write access to the
    // folder only. The folder that cannot be made has a regular file as its parent, which stops
    // root too, so that case runs for every user.
    const Case cases[] = {
        { "a folder of the user's", made, "" },
        { "no folder yet, one can be made", folderIn, "" },
        { "a link to a folder",
          [&] (auto& home) { return home.getChildFile ("real").createDirectory().wasOk() && home.getChildFile ("real").createSymbolicLink (folderIn (home), false) ? folderIn (home) : juce::File(); },
          "" },
        { "an unreadable settings file, which is replaced whole",
          [&] (auto& home) { return made (home).getChildFile ("Tolvo.settings").replaceWithText ("x") && chmod (folderIn (home).getChildFile ("Tolvo.settings"), 0) ? folderIn (home) : juce::File(); },
          "" },
        { "a file where the folder should be", [&] (auto& home) { return folderIn (home).replaceWithText ("x") ? folderIn (home) : juce::File(); },
          "\"$F\" is a file, not a folder" },
        { "a folder where the settings file should be",
          [&] (auto& home) { return made (home).getChildFile ("Tolvo.settings").createDirectory().wasOk() ? folderIn (home) : juce::File(); },
          "\"$F/Tolvo.settings\" is a folder" },
        { "a folder that cannot be made",
          [] (auto& home) { return home.getChildFile ("file").replaceWithText ("x") ? home.getChildFile ("file/.Tolvo") : juce::File(); },
          "\"$F\" cannot be made: " },
        { "a folder that cannot be written to", [&] (auto& home) { return chmod (made (home), 0555) ? folderIn (home) : juce::File(); },
          "\"$F\" cannot be written to: Permission denied", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.onlyAsNormalUser && ::geteuid() == 0)
            continue;

        juce::TemporaryFile temporary;
        const auto home = temporary.getFile();
        ASSERT_TRUE (home.createDirectory());
        const auto folder = c.prepare (home);
        ASSERT_NE (folder, juce::File());

        const auto problem = QuendoApplication::whySettingsCannotBeKept (folder.getChildFile ("Tolvo.settings"));
        // For a folder /tmp/h/.Tolvo the pattern "$F" is a file, not a folder, becomes
        // "/tmp/h/.Tolvo" is a file, not a folder. An empty pattern stays empty and marks the
        // cases where settings can be kept.
        const auto expected = juce::String (c.problem).replace ("$F", folder.getFullPathName());
        if (expected.isEmpty())
        {
            EXPECT_EQ (problem, "");
            EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*probe*").isEmpty()) << "the try leaves nothing";
        }
        else
        {
            // Only the beginning is compared, because the system's reason may follow, as after
            // "cannot be made: ".
            EXPECT_TRUE (problem.startsWith (expected)) << problem;
        }

        // The alert says so exactly when the settings are lost, and keeps its first part either way.
        const auto lock = folder.getChildFile ("Tolvo.lock");
        // The lock's reason is the same in each case, so that only the settings problem varies the
        // text.
        const auto message = QuendoApplication::instanceLockFailureMessage (lock, "Permission denied", problem);
        EXPECT_TRUE (message.startsWith ("Tolvo could not use its instance lock \"" + lock.getFullPathName()
                                         + "\": Permission denied.\n\nIt runs anyway, but cannot tell whether it was open already: "
                                           "starting it again opens another window."))
            << message;
        EXPECT_EQ (message.contains ("\n\nIts settings will not be kept this run either: " + problem
                                     + ". Plug-in folders, the recording location and the plug-in list chosen now are lost when it quits."),
                   problem.isNotEmpty())
            << message;
        // Wider than the check above: when settings can be kept, the alert must not mention them
        // in any wording.
        EXPECT_EQ (message.contains ("settings"), problem.isNotEmpty()) << message;

        ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
        std::filesystem::remove_all (home.getFullPathName().toStdString());
    }
}
