#include "audio/PluginScanThread.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A folder only this user may enter (mode 0700), made afresh for one scan by mkdtemp, so nobody
    else can guess, plant or read the result files in it. Removed with its contents at the end. */
class PrivateScanFolder
{
public:
    PrivateScanFolder()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolvo-scan-XXXXXX")
                           .getFullPathName()
                           .toStdString();

        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (juce::String::fromUTF8 (pattern.c_str()));
    }

    ~PrivateScanFolder()
    {
        if (exists())
            folder.deleteRecursively();
    }

    bool exists() const { return folder != juce::File(); }

    /** Where the child of one job writes; no file of that name exists before the child runs. */
    juce::File getResultFile (size_t jobIndex) const
    {
        return folder.getChildFile ("job" + juce::String ((juce::uint64) jobIndex) + ".pluginscan");
    }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (PrivateScanFolder)
};

/** The bytes of a result file, or none when it is missing or empty or is not a plain file of
    this user's: a link, a pipe or anything else found in its place is not read. */
juce::MemoryBlock readFileCreatedByChild (const juce::File& file)
{
    juce::MemoryBlock data;
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return data;

    // clang-format off
    struct stat info {};
    // clang-format on

    if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && info.st_size > 0)
    {
        data.setSize ((size_t) info.st_size);
        size_t total = 0;

        while (total < data.getSize())
        {
            const auto numRead = ::read (fd, static_cast<char*> (data.getData()) + total, data.getSize() - total);

            if (numRead < 0 && errno == EINTR)
                continue;

            if (numRead <= 0)
                break;

            total += (size_t) numRead;
        }

        data.setSize (total);
    }

    ::close (fd);
    return data;
}

/** One worker child. Its output pipe is emptied on a thread of its own for as long as it is open:
    a plug-in that prints more than the pipe holds would otherwise block on the full pipe and be
    killed as hung. A killed child is always reaped, so none is left behind as a zombie. */
class WorkerProcess
{
public:
    WorkerProcess() = default;

    ~WorkerProcess()
    {
        if (! started)
            return;

        killAndReap();

        // The pipe closes with the child unless something the plug-in started still holds it
        // open; then the drain thread is left to end by itself, owning what it reads from.
        if (shared->drained.wait (drainWaitMs))
            drainer.join();
        else
            drainer.detach();
    }

    bool start (const juce::StringArray& arguments)
    {
        if (! shared->process.start (arguments))
            return false;

        started = true;

        try
        {
            drainer = std::thread ([state = shared] {
                char buffer[4096];

                while (state->process.readProcessOutput (buffer, (int) sizeof (buffer)) > 0)
                {
                }

                state->drained.signal();
            });
        }
        catch (const std::system_error&)
        {
            // Without a reader the child could block on its output: don't let it run at all.
            killAndReap();
            started = false;
            return false;
        }

        return true;
    }

    /** True once the child has ended; waits up to the given time for it. */
    bool waitForEnd (int milliseconds)
    {
        if (! ended)
            ended = shared->process.waitForProcessToFinish (milliseconds);

        return ended;
    }

    void killAndReap()
    {
        if (ended)
            return;

        shared->process.kill();

        while (! shared->process.waitForProcessToFinish (reapStepMs))
        {
        }

        ended = true;
    }

private:
    struct State
    {
        juce::ChildProcess process;
        juce::WaitableEvent drained { true };
    };

    static constexpr int drainWaitMs = 2000;
    static constexpr int reapStepMs = 50;

    std::shared_ptr<State> shared = std::make_shared<State>();
    std::thread drainer;
    bool started = false;
    bool ended = false;

    JUCE_DECLARE_NON_COPYABLE (WorkerProcess)
};
} // namespace

PluginScanThread::PluginScanThread (juce::AudioPluginFormatManager& formats,
                                    juce::KnownPluginList& knownList,
                                    juce::FileSearchPath searchPaths,
                                    juce::File worker,
                                    std::atomic<float>& progress,
                                    juce::String& name,
                                    juce::CriticalSection& lock,
                                    std::function<void()> completion)
    : juce::Thread ("PluginScanner"),
      formatManager (formats),
      knownPluginList (knownList),
      foldersToSearch (std::move (searchPaths)),
      workerExecutable (std::move (worker)),
      scanProgress (progress),
      currentPluginName (name),
      nameLock (lock),
      onComplete (std::move (completion))
{
}

PluginScanThread::~PluginScanThread()
{
    // juce::Thread's own destructor would wait only after these members are gone.
    stopThread (-1);
}

juce::String PluginScanThread::getDisplayName (const juce::String& fileOrIdentifier)
{
    const auto name = fileOrIdentifier.containsChar (':')
                          ? fileOrIdentifier.fromLastOccurrenceOf (":", false, false)
                          : juce::File::createFileWithoutCheckingPath (fileOrIdentifier).getFileNameWithoutExtension();

    return name.isEmpty() ? fileOrIdentifier : name;
}

void PluginScanThread::run()
{
    dropTypesWhoseFilesAreGone();
    const auto jobs = collectJobs();

    if (! jobs.empty() && ! threadShouldExit())
        runJobs (jobs);

    finish();
}

void PluginScanThread::dropTypesWhoseFilesAreGone()
{
    for (auto* format : formatManager.getFormats())
        for (const auto& type : knownPluginList.getTypesForFormat (*format))
        {
            if (threadShouldExit())
                return;

            if (! format->doesPluginStillExist (type))
                knownPluginList.removeType (type);
        }
}

std::vector<PluginScanThread::Job> PluginScanThread::collectJobs()
{
    std::vector<Job> jobs;

    for (auto* format : formatManager.getFormats())
    {
        if (threadShouldExit())
            break;

        for (const auto& file : format->searchPathsForPlugins (foldersToSearch, true, false))
            if (! knownPluginList.isListingUpToDate (file, *format) && ! isBlacklisted (file))
                jobs.push_back ({ format->getName(), file });
    }

    return jobs;
}

void PluginScanThread::runJobs (const std::vector<Job>& jobs)
{
    const PrivateScanFolder folder;

    // With nowhere safe to put results, end without a verdict rather than blacklist every file.
    if (! folder.exists())
        return;

    const auto numJobs = jobs.size();

    for (size_t i = 0; i < numJobs; ++i)
    {
        if (threadShouldExit())
            return;

        scanProgress.store ((float) i / (float) numJobs);
        setCurrentName (getDisplayName (jobs[i].fileOrIdentifier));

        if (! scanInChild (jobs[i], folder.getResultFile (i)))
            return;
    }
}

bool PluginScanThread::scanInChild (const Job& job, const juce::File& resultFile)
{
    juce::StringArray arguments;
    arguments.add (workerExecutable.getFullPathName());
    arguments.add ("--scan-plugin");
    arguments.add ("--format");
    arguments.add (job.formatName);
    arguments.add ("--id");
    arguments.add (job.fileOrIdentifier);
    arguments.add ("--output");
    arguments.add (resultFile.getFullPathName());

    WorkerProcess child;

    if (! child.start (arguments))
    {
        blacklist (job.fileOrIdentifier);
        return true;
    }

    for (int elapsedMs = 0;;)
    {
        if (threadShouldExit())
        {
            child.killAndReap();
            resultFile.deleteFile();
            return false;
        }

        if (child.waitForEnd (pollIntervalMs))
            break;

        elapsedMs += pollIntervalMs;

        if (elapsedMs >= childTimeoutMs)
        {
            child.killAndReap();
            break;
        }
    }

    // A killed child is judged like any other: a complete result it wrote still counts.
    readResult (job.fileOrIdentifier, resultFile);
    resultFile.deleteFile();
    return true;
}

void PluginScanThread::readResult (const juce::String& fileOrIdentifier, const juce::File& resultFile)
{
    const auto data = readFileCreatedByChild (resultFile);

    if (data.isEmpty())
    {
        blacklist (fileOrIdentifier);
        return;
    }

    const auto xml = juce::parseXML (juce::String::createStringFromData (data.getData(), (int) data.getSize()));

    if (xml == nullptr || ! xml->hasTagName ("PLUGINS"))
    {
        blacklist (fileOrIdentifier);
        return;
    }

    for (auto* element : xml->getChildIterator())
    {
        juce::PluginDescription description;

        if (description.loadFromXml (*element))
            knownPluginList.addType (description);
    }
}

bool PluginScanThread::isBlacklisted (const juce::String& fileOrIdentifier)
{
    const juce::ScopedLock lock (nameLock);
    return knownPluginList.getBlacklistedFiles().contains (fileOrIdentifier);
}

void PluginScanThread::blacklist (const juce::String& fileOrIdentifier)
{
    const juce::ScopedLock lock (nameLock);
    knownPluginList.addToBlacklist (fileOrIdentifier);
}

void PluginScanThread::setCurrentName (const juce::String& name)
{
    const juce::ScopedLock lock (nameLock);
    currentPluginName = name;
}

void PluginScanThread::finish()
{
    scanProgress.store (1.0f);
    setCurrentName ({});

    // Moved out as it is posted, so a scan delivers its completion once.
    if (auto completion = std::exchange (onComplete, nullptr))
        juce::MessageManager::callAsync (std::move (completion));
}
