/*
 * Runs plug-in scans over folders of fixture bundles and checks which files end up listed, which
 * blacklisted, and what the settings keep. Scans run their workers as child processes that write
 * to a log, so the tests can count the starts. Completion arrives through the message loop: a test
 * requests a scan, then pumps messages until a counter or flag changes. ScanSetup ties a temporary
 * folder, worker, listener and manager together, while tests that need other folders or another
 * worker build their own manager. Where a worker hangs or crashes, the child processes are checked
 * too, so that none is left behind.
 */
#include <gtest/gtest.h>

#include "app/QuendoApplication.h"
#include "audio/PluginManager.h"
#include "audio/PluginScanThread.h"
#include "support/MessagePump.h"
#include "support/PluginFixtures.h"

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace PluginFixtures;

namespace
{
// Keeps the progress calls in the order they arrive, so a test can check that the value does not
// fall, and counts the finish calls, so a second one for the same scan would show. The thread flag
// tells only about the latest finish.
struct RecordingListener : PluginManager::Listener
{
    std::vector<std::pair<juce::String, float>> progress;
    int finished = 0;
    bool finishedOnMessageThread = false;

    void pluginScanProgress (const juce::String& name, float value) override { progress.emplace_back (name, value); }

    void pluginScanFinished() override
    {
        ++finished;
        finishedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    }
};

/** A per-test settings file, as the application keeps it, that can be opened again. */
struct SettingsFile
{
    explicit SettingsFile (const juce::File& fileToUse) : file (fileToUse) {}

    // Each call makes a new object that reads the file from disk. A second one therefore sees only
    // what was really written, not what the first still holds in memory.
    std::unique_ptr<juce::PropertiesFile> open() const
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Tolvo";
        options.filenameSuffix = ".settings";
        return std::make_unique<juce::PropertiesFile> (file, options);
    }

    juce::File file;
};

/** A manager whose worker is a recording stand-in and whose only folder is `pluginFolder`. */
struct ScanSetup
{
    // The folder is filled before the manager exists, and the listener is added last, so a test
    // starts with nothing recorded. The text in afterWorker is passed on to the recording worker's
    // script; the slow test uses such text to make a worker hang after its result.
    explicit ScanSetup (std::initializer_list<juce::File> bundles, const juce::String& afterWorker = {})
    {
        pluginFolder.createDirectory();
        linkBundles (pluginFolder, bundles);
        worker = writeRecordingWorker (temp.get(), log, afterWorker);
        manager = std::make_unique<PluginManager> (juce::FileSearchPath (pluginFolder.getFullPathName()), worker);
        manager->addListener (&listener);
    }

    ~ScanSetup()
    {
        // A test may already have destroyed the manager; it must then have removed the listener
        // itself.
        if (manager != nullptr)
            manager->removeListener (&listener);
    }

    /** Starts a scan and runs the message loop until it has completed; false on time-out. */
    bool scan (int timeoutMs = 20000)
    {
        // The completion holds a share of the counter. If the wait times out and this function
        // returns, a completion delivered later still writes to live memory, which a captured
        // local would not give.
        auto done = std::make_shared<int> (0);
        manager->scanForPlugins ([done] { ++*done; });
        return pumpMessagesUntil ([done] { return *done > 0; }, timeoutMs);
    }

    // The manager knows a plug-in by the path of its link in the scanned folder, not by the
    // fixture's own path, so lookups in the list and the blacklist have to go through this one.
    juce::File linked (const juce::File& bundle) const { return pluginFolder.getChildFile (bundle.getFileName()); }

    bool isBlacklisted (const juce::File& bundle) const
    {
        return manager->getKnownPluginList().getBlacklistedFiles().contains (linked (bundle).getFullPathName());
    }

    bool isListed (const juce::File& bundle) const
    {
        return manager->getKnownPluginList().getTypeForFile (linked (bundle).getFullPathName()) != nullptr;
    }

    // The order of these members matters: the paths below are made from temp, so it comes first.
    // The manager is last and so is destroyed first, while the listener, the worker script and the
    // folders still exist.
    TemporaryFolder temp;
    juce::File pluginFolder = temp.getChildFile ("plugins");
    juce::File log = temp.getChildFile ("workers.log");
    juce::File worker;
    std::unique_ptr<juce::PropertiesFile> settings = SettingsFile (temp.getChildFile ("Tolvo.settings")).open();
    RecordingListener listener;
    std::unique_ptr<PluginManager> manager;
};

/** Gives the process another home folder while it lives. */
class ScopedHome
{
public:
    // The old value is read in the initialiser, before the body overwrites it. The variable
    // belongs to the whole process, so whatever reads the home folder during this object's life
    // gets the new one.
    explicit ScopedHome (const juce::File& home)
        : previous (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
    {
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome() { ::setenv ("HOME", previous.toRawUTF8(), 1); }

private:
    const juce::String previous;
};

// A set drops order and duplicates, so two lists compare equal when they hold the same files,
// however they were filled.
std::set<juce::String> fileNamesOf (const juce::KnownPluginList& list)
{
    std::set<juce::String> files;

    for (const auto& type : list.getTypes())
        files.insert (type.fileOrIdentifier);

    return files;
}

std::set<juce::String> blacklistOf (const juce::KnownPluginList& list)
{
    const auto& blacklist = list.getBlacklistedFiles();
    return { blacklist.begin(), blacklist.end() };
}
} // namespace

TEST (PluginScanThread, DisplayNameIsTheFileNameWithoutExtensionOrThePartAfterTheLastColon)
{
    // The last two cases are those where nothing follows the separator: the whole text is shown
    // then, so the name is never empty for them. With several colons only the last part counts:
    // "Shell:Effects:Chorus" gives "Chorus".
    const struct
    {
        const char* fileOrIdentifier;
        const char* shown;
    } cases[] {
        { "/usr/lib/vst3/Echo.vst3", "Echo" },
        { "/home/me/.vst3/Sub/Echo.vst3", "Echo" },
        { "/opt/plugins/Reverb", "Reverb" },
        { "Shell:Effects:Chorus", "Chorus" },
        { "Broken:", "Broken:" },
        { "/usr/lib/vst3/", "/usr/lib/vst3/" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PluginScanThread::getDisplayName (c.fileOrIdentifier), c.shown) << c.fileOrIdentifier;
}

TEST (PluginManager, OnlyTheVst3FormatIsRegistered)
{
    PluginManager manager;
    ASSERT_EQ (manager.getFormatManager().getNumFormats(), 1);
    EXPECT_EQ (manager.getFormatManager().getFormat (0)->getName(), "VST3");
}

TEST (PluginManager, SearchPathsLiveInTheSettingsAndNullSettingsDoNothing)
{
    const TemporaryFolder temp;
    const SettingsFile file (temp.getChildFile ("Tolvo.settings"));
    auto settings = file.open();
    PluginManager manager;

    manager.loadPluginList (nullptr);
    manager.savePluginList (nullptr);
    // With no settings to write to, the folder must not be remembered anywhere: neither the null
    // read nor the read of the real settings below may return "/a".
    manager.setCustomSearchPaths (juce::FileSearchPath ("/a"), nullptr);
    EXPECT_EQ (manager.getCustomSearchPaths (nullptr).getNumPaths(), 0);
    EXPECT_EQ (manager.getCustomSearchPaths (settings.get()).getNumPaths(), 0) << "absent key reads as no folders";

    juce::FileSearchPath paths;
    paths.add (juce::File ("/opt/vst3"));
    paths.add (juce::File ("/srv/more plug-ins"));
    manager.setCustomSearchPaths (paths, settings.get());

    // Written to the key as text, and to disk at once.
    EXPECT_EQ (settings->getValue ("pluginSearchPaths"), "/opt/vst3;/srv/more plug-ins");
    // No save is called here, so finding the folders in a newly opened file shows that the setter
    // itself wrote them to disk.
    const auto reopened = file.open();
    EXPECT_EQ (manager.getCustomSearchPaths (reopened.get()).toString(), paths.toString());

    // The getter reads the settings it is given, not what the manager uses.
    reopened->setValue ("pluginSearchPaths", "/elsewhere");
    EXPECT_EQ (manager.getCustomSearchPaths (reopened.get()).toString(), "/elsewhere");
}

// Tests hand their managers fixture folders; the application's own manager must still search
// where users install plug-ins.
TEST (PluginManager, AsTheApplicationBuildsItItSearchesTheDefaultFoldersThenTheUsersOwn)
{
    const TemporaryFolder temp;
    const auto userFolder = temp.getChildFile ("home").getChildFile (".vst3");
    const auto extraFolder = temp.getChildFile ("extra");
    userFolder.createDirectory();
    extraFolder.createDirectory();
    linkBundles (userFolder, { gain });
    linkBundles (extraFolder, { talkative });
    // The home folder has to be replaced before the manager is built and scans, so that the user's
    // default folder is the one prepared above and not that of whoever runs the tests.
    const ScopedHome home (userFolder.getParentDirectory());

    // The user's extra folders, one of them a default folder again, which is searched once.
    auto settings = SettingsFile (temp.getChildFile ("Tolvo.settings")).open();
    // The user folder comes second here although it is also searched by default. The log must show
    // its plug-in once, at its default place ahead of the extra folder's, not again at the end.
    settings->setValue ("pluginSearchPaths", extraFolder.getFullPathName() + ";" + userFolder.getFullPathName());

    const auto log = temp.getChildFile ("workers.log");
    const auto manager = QuendoApplication::createPluginManager (settings.get(), writeLoggingWorker (temp.get(), log));
    bool done = false;
    manager->scanForPlugins ([&] { done = true; });
    // The wait is long because the system folders are searched as well, and every plug-in
    // installed there costs the start of one more worker.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }, 60000));

    // Whatever this machine has installed, as the format itself lists it.
    juce::StringArray expected;
    expected.add (userFolder.getChildFile (gain.getFileName()).getFullPathName());
    expected.addArray (juce::VST3PluginFormat().searchPathsForPlugins (juce::FileSearchPath ("/usr/lib/vst3;/usr/local/lib/vst3"),
                                                                       true, false));
    expected.add (extraFolder.getChildFile (talkative.getFileName()).getFullPathName());
    // The joined texts compare order and number as well as names, so a folder searched twice or in
    // the wrong place fails the test.
    EXPECT_EQ (readLog (log).joinIntoString ("\n"), expected.joinIntoString ("\n"));
}

TEST (PluginManager, ScanWithNothingNewStartsNoWorkerAndIgnoresASecondRequest)
{
    ScanSetup setup ({});
    int firstCompleted = 0, secondCompleted = 0;

    setup.manager->scanForPlugins ([&] { ++firstCompleted; });
    // This request comes before any message has been pumped, so the first scan cannot have
    // delivered its completion yet and still counts as running.
    setup.manager->scanForPlugins ([&] { ++secondCompleted; });

    ASSERT_TRUE (pumpMessagesUntil ([&] { return firstCompleted > 0; }, 10000));
    // The wait above ends with the first completion. Pumping on gives a wrongly kept second one
    // the time to arrive before the counts are read.
    pumpMessagesFor (300);

    EXPECT_EQ (firstCompleted, 1);
    EXPECT_EQ (secondCompleted, 0) << "a request during a scan is dropped with its completion";
    EXPECT_EQ (setup.listener.finished, 1);
    EXPECT_TRUE (setup.listener.finishedOnMessageThread);
    EXPECT_TRUE (readLog (setup.log).isEmpty());

    // Idle again: the next request runs.
    EXPECT_TRUE (setup.scan());
    EXPECT_EQ (setup.listener.finished, 2);
}

TEST (PluginManager, CrashingPlugInIsBlacklistedAndTriedAgainByTheNextScan)
{
    ScanSetup setup ({ crash });

    ASSERT_TRUE (setup.scan());
    EXPECT_TRUE (setup.isBlacklisted (crash));
    EXPECT_FALSE (setup.isListed (crash));
    EXPECT_EQ (readLog (setup.log).size(), 1);

    // The plug-in is on the blacklist at this point, so a second line in the log can come only
    // from a scan that did not skip it. It crashes again and so returns to the blacklist.
    ASSERT_TRUE (setup.scan());
    EXPECT_EQ (readLog (setup.log).size(), 2) << "each scan empties the blacklist first";
    EXPECT_TRUE (setup.isBlacklisted (crash));
    EXPECT_TRUE (childProcesses().empty());
}

TEST (PluginManager, AScanDropsTheTypesWhoseFilesAreGoneWhereverTheyLay)
{
    ScanSetup setup ({});
    auto& list = setup.manager->getKnownPluginList();
    list.addType (listedType ("Gone", setup.temp.getChildFile ("elsewhere/Gone.vst3")));
    list.addType (listedType ("Dangling", setup.pluginFolder.getChildFile ("Dangling.vst3")));
    // The target is never created, so the link is there but leads to no file. Its type must go
    // just like the one whose path does not exist at all.
    setup.temp.getChildFile ("nothing").createSymbolicLink (setup.pluginFolder.getChildFile ("Dangling.vst3"), true);
    list.addType (listedType ("Kept", gain)); // outside the folders searched, but there

    ASSERT_TRUE (setup.scan());
    // The kept type lies outside the searched folder and was not found by this scan. It stays
    // because its file exists: only a missing file removes a type.
    EXPECT_EQ (fileNamesOf (list), std::set<juce::String> { gain.getFullPathName() });
    EXPECT_TRUE (readLog (setup.log).isEmpty());
}

TEST (PluginManager, TellsWhatStandsAgainstCreatingAPluginWithoutLoadingIt)
{
    const TemporaryFolder temp;
    PluginManager manager;
    const auto gone = listedType ("Gone", temp.getChildFile ("Gone.vst3"));
    const auto present = listedType ("Present", gain);
    manager.getKnownPluginList().addType (gone);
    manager.getKnownPluginList().addType (present);

    using Kind = PluginProblem::Kind;
    // A listed type whose file is missing is told apart from an identifier the list does not hold.
    // The third case has the name of a listed plug-in but another file, which makes another
    // identifier; the empty one matches nothing either.
    const struct
    {
        juce::String pluginId;
        Kind kind;
        juce::String words;
    } cases[] {
        { present.createIdentifierString(), Kind::none, "" },
        { gone.createIdentifierString(), Kind::fileNotFound, "file not found (" + gone.fileOrIdentifier + ")" },
        { listedType ("Present", temp.getChildFile ("Other.vst3")).createIdentifierString(), Kind::notFound,
          "not found among the scanned plug-ins" },
        { "", Kind::notFound, "not found among the scanned plug-ins" },
    };

    for (const auto& c : cases)
    {
        const auto problem = manager.findProblem (c.pluginId);
        EXPECT_EQ (problem.kind, c.kind) << c.pluginId;
        EXPECT_EQ (problem.describe(), c.words) << c.pluginId;
    }
}

TEST (PluginManager, ResultFileIsPrivateAndReadOnlyWhenTheWorkerWroteItItself)
{
    ScanSetup setup ({ gain });

    // A sound result, planted at the output path as a link instead of being written there.
    const auto planted = setup.temp.getChildFile ("planted.pluginscan");
    // The planted result comes from a real scan of the very path the manager will scan, so its
    // content would be accepted. That leaves the link as the reason for its refusal.
    ASSERT_EQ (runTolvo ({ "--scan-plugin", "--format", "VST3", "--id", setup.linked (gain).getFullPathName(),
                           "--output", planted.getFullPathName() },
                         setup.temp.get()),
               0);

    const auto seen = setup.temp.getChildFile ("seen.txt");
    const auto worker = setup.temp.getChildFile ("planting-worker.sh");
    // The script walks its arguments and takes the one after --output. It writes the folder's mode
    // and then its path to seen.txt, and puts the link where the result should be.
    worker.replaceWithText ("#!/bin/sh\n"
                            "while [ $# -gt 0 ]; do [ \"$1\" = --output ] && output=\"$2\"; shift; done\n"
                            "folder=$(dirname \"$output\")\n"
                            "stat -c '%a' \"$folder\" > "
                                + seen.getFullPathName().quoted ('\'') + "\n"
                                                                         "echo \"$folder\" >> "
                                + seen.getFullPathName().quoted ('\'') + "\n"
                                                                         "ln -s "
                                + planted.getFullPathName().quoted ('\'') + " \"$output\"\n",
                            false, false, "\n");
    worker.setExecutePermission (true);

    // A second manager is needed because the one in the setup is bound to the recording worker. It
    // searches the same folder, so the linked path is the same for both.
    PluginManager manager (juce::FileSearchPath (setup.pluginFolder.getFullPathName()), worker);
    bool done = false;
    manager.scanForPlugins ([&] { done = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return done; }, 10000));

    juce::StringArray lines;
    seen.readLines (lines);
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "700") << "only this user may enter the folder of the results";
    EXPECT_FALSE (juce::File (lines[1]).exists()) << "removed after the scan";

    const auto& list = manager.getKnownPluginList();
    EXPECT_EQ (list.getNumTypes(), 0) << "a link is not read";
    // Without a result that it may read, the scan treats the plug-in as failed, although the
    // worker did leave something at the output path.
    EXPECT_TRUE (list.getBlacklistedFiles().contains (setup.linked (gain).getFullPathName()));
}

TEST (PluginManager, StopScanKillsTheRunningWorkerAndGivesNoVerdict)
{
    ScanSetup setup ({ hang });
    int completed = 0;

    setup.manager->scanForPlugins ([&] { ++completed; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readLog (setup.log).size() == 1; }, 10000));
    // The log line shows only that the worker has started. The extra time lets it get as far as
    // the plug-in that hangs, so that the stop meets a worker that is really stuck.
    pumpMessagesFor (300);
    EXPECT_FALSE (childProcesses().empty()) << "the hanging worker runs";

    const auto stopped = juce::Time::getMillisecondCounterHiRes();
    setup.manager->stopScan();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return completed > 0; }, 5000));
    // Two seconds are far below the 30 s a hanging worker is given, so a pass means that the stop
    // ended it and not the time limit.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - stopped, 2000.0);

    // A stopped scan says nothing about the plug-in: it is neither good nor faulty. The completion
    // and the finish call still come, once each.
    EXPECT_FALSE (setup.isBlacklisted (hang));
    EXPECT_FALSE (setup.isListed (hang));
    EXPECT_EQ (setup.listener.finished, 1);
    EXPECT_TRUE (childProcesses().empty()) << "killed and reaped";
}

TEST (PluginManager, DestroyedMidScanItStopsTheWorkerAndItsCompletionIsDropped)
{
    ScanSetup setup ({ hang });
    int completed = 0;

    setup.manager->scanForPlugins ([&] { ++completed; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return readLog (setup.log).size() == 1; }, 10000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The listener has to be removed while the manager exists, because the setup's destructor
    // skips this step once the pointer is null.
    setup.manager->removeListener (&setup.listener);
    setup.manager.reset();
    // Destruction may not wait for the worker's 30 s. When it returns, the child must already be
    // gone, which is checked next.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_TRUE (childProcesses().empty());

    // The thread posted its completion before it ended; delivered now, it must find no manager.
    pumpMessagesFor (300);
    EXPECT_EQ (completed, 0);
}

// Slow: the hanging plug-in's worker is killed only after 30 s. Everything that needs a scan with
// a killed worker shares this one test, so the time is paid once.
TEST (PluginScanSlow, FixtureFolderScanListsTheGoodBlacklistsTheFaultyAndKeepsBothInTheSettings)
{
    // The four fixtures it judges, in a folder of their own: the fixture folder holds more
    // plug-ins, each scanned in a worker of its own, which a slow build would run out of time for.
    ScanSetup setup ({});
    const auto scanFolder = setup.temp.getChildFile ("fixtures");
    scanFolder.createDirectory();
    linkBundles (scanFolder, { gain, crash, hang, talkative });
    const auto inFolder = [&scanFolder] (const juce::File& bundle) { return scanFolder.getChildFile (bundle.getFileName()); };
    // The setup's own folder stays empty, so the fixtures can be found only through these custom
    // folders. The same settings entry is read back at the end of the test.
    setup.manager->setCustomSearchPaths (juce::FileSearchPath (scanFolder.getFullPathName()), setup.settings.get());

    // Beside it, a worker that writes a complete result and then hangs until it is killed.
    const TemporaryFolder lateTemp;
    const auto lateFolder = lateTemp.getChildFile ("plugins");
    lateFolder.createDirectory();
    linkBundles (lateFolder, { gain });
    const auto lateLog = lateTemp.getChildFile ("workers.log");
    juce::AudioPluginFormatManager lateFormats;
    PluginManager::addDefaultFormatsToManager (lateFormats);
    juce::KnownPluginList lateList;
    // The progress, the name and its lock are shared with the scan thread, which writes to them
    // while it runs. They are declared before the thread object so that they outlive it.
    std::atomic<float> lateProgress { 0.0f };
    juce::String lateName;
    juce::CriticalSection lateLock;
    int lateCompleted = 0;
    PluginScanThread lateScan (lateFormats, lateList, juce::FileSearchPath (lateFolder.getFullPathName()),
                               writeRecordingWorker (lateTemp.get(), lateLog, "exec sleep 600"),
                               lateProgress, lateName, lateLock, [&] { ++lateCompleted; });

    int completed = 0;
    bool completedOnMessageThread = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    setup.manager->scanForPlugins ([&] {
        ++completed;
        completedOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    // Both scans run side by side, each with one worker that has to be killed, so their waits of
    // 30 s overlap instead of adding up.
    lateScan.startThread();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return completed > 0 && lateCompleted > 0; }, 90000));
    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;

    EXPECT_GE (seconds, 29.9) << "the hanging worker has 30 s";
    // Two waits one after the other would take at least 60 s, so this also shows that the scans
    // overlapped and that the hanging plug-in was not tried twice.
    EXPECT_LT (seconds, 60.0);

    // Each fixture was scanned once, in a worker.
    const auto scanned = readLog (setup.log);
    for (const auto& bundle : { gain, crash, hang, talkative })
        EXPECT_EQ (std::count (scanned.begin(), scanned.end(), inFolder (bundle).getFullPathName()), 1) << bundle.getFileName();

    const auto& list = setup.manager->getKnownPluginList();
    const auto gainType = list.getTypeForFile (inFolder (gain).getFullPathName());
    ASSERT_NE (gainType, nullptr);
    EXPECT_EQ (gainType->name, "TolvoTestGain");
    const auto talkativeType = list.getTypeForFile (inFolder (talkative).getFullPathName());
    ASSERT_NE (talkativeType, nullptr) << "its output was drained, so it was not taken for hung";
    EXPECT_EQ (talkativeType->name, "TolvoTestTalkative");
    EXPECT_EQ (list.getTypeForFile (inFolder (crash).getFullPathName()), nullptr);
    EXPECT_EQ (list.getTypeForFile (inFolder (hang).getFullPathName()), nullptr);

    // This copy is taken before the second scan and compared after the reload at the end, so it
    // would also reveal a blacklist that changed in between.
    const auto blacklist = blacklistOf (list);
    EXPECT_EQ (blacklist.count (inFolder (crash).getFullPathName()), 1u);
    EXPECT_EQ (blacklist.count (inFolder (hang).getFullPathName()), 1u);
    EXPECT_EQ (blacklist.count (inFolder (gain).getFullPathName()), 0u);
    EXPECT_EQ (blacklist.count (inFolder (talkative).getFullPathName()), 0u);

    // Progress and completion.
    EXPECT_EQ (completed, 1);
    EXPECT_TRUE (completedOnMessageThread);
    EXPECT_EQ (setup.listener.finished, 1);
    EXPECT_TRUE (setup.listener.finishedOnMessageThread);
    ASSERT_FALSE (setup.listener.progress.empty());
    bool sawHang = false;
    for (size_t i = 0; i < setup.listener.progress.size(); ++i)
    {
        const auto& [name, value] = setup.listener.progress[i];
        EXPECT_GE (value, 0.0f);
        EXPECT_LE (value, 1.0f);
        if (i > 0)
        {
            // Equal values are allowed, since several calls may report the same progress; it only
            // must not go back.
            EXPECT_GE (value, setup.listener.progress[i - 1].second);
        }
        sawHang = sawHang || name == "TolvoTestHang";
    }
    EXPECT_TRUE (sawHang) << "the name of the file being scanned is reported";

    // The worker killed at 30 s had written its result: it counts.
    EXPECT_NE (lateList.getTypeForFile (lateFolder.getChildFile (gain.getFileName()).getFullPathName()), nullptr);
    // Being killed is not held against a plug-in whose result is complete. The hanging fixture,
    // killed at the same limit without one, is on the other scan's blacklist.
    EXPECT_TRUE (lateList.getBlacklistedFiles().isEmpty());
    EXPECT_EQ (lateProgress.load(), 1.0f);

    EXPECT_TRUE (childProcesses().empty()) << "every worker was reaped";

    // A second scan over the same list starts no worker: everything is known or blacklisted.
    const auto secondLog = setup.temp.getChildFile ("second.log");
    // The values 0.5 and "stale" are ones a finished scan does not leave. Finding 1 and an empty
    // name afterwards shows that the scan set both, even with nothing to do.
    std::atomic<float> progress { 0.5f };
    juce::String name ("stale");
    juce::CriticalSection lock;
    int secondCompleted = 0;
    {
        // The thread is built directly because a scan through the manager empties the blacklist
        // first and would run the crashing and hanging fixtures again. The inner block destroys it
        // before the name is read below without the lock.
        PluginScanThread secondScan (setup.manager->getFormatManager(),
                                     setup.manager->getKnownPluginList(),
                                     juce::FileSearchPath (scanFolder.getFullPathName()),
                                     writeRecordingWorker (setup.temp.get(), secondLog),
                                     progress, name, lock, [&] { ++secondCompleted; });
        secondScan.startThread();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return secondCompleted > 0; }, 10000));
    }
    EXPECT_TRUE (readLog (secondLog).isEmpty());
    EXPECT_EQ (progress.load(), 1.0f);
    EXPECT_EQ (name, "");
    // A completion posted twice would arrive during this extra pumping and raise the count to 2.
    pumpMessagesFor (100);
    EXPECT_EQ (secondCompleted, 1);

    // The list and the blacklist survive a save to and a load from the settings file.
    setup.manager->savePluginList (setup.settings.get());
    ASSERT_TRUE (setup.settings->save());
    const auto reopened = SettingsFile (setup.settings->getFile()).open();
    const auto stored = reopened->getXmlValue ("pluginList");
    ASSERT_NE (stored, nullptr);
    // The list is stored as the XML that JUCE's own plug-in list writes, blacklist included, under
    // a single key.
    EXPECT_TRUE (stored->hasTagName ("KNOWNPLUGINS"));

    // This manager is new and given only the reopened file, so whatever it lists, blacklists or
    // searches in the checks below has come from disk.
    PluginManager restored;
    restored.loadPluginList (reopened.get());
    EXPECT_EQ (fileNamesOf (restored.getKnownPluginList()), fileNamesOf (list));
    EXPECT_EQ (blacklistOf (restored.getKnownPluginList()), blacklist);
    EXPECT_EQ (restored.getCustomSearchPaths (reopened.get()).toString(), scanFolder.getFullPathName());
}
