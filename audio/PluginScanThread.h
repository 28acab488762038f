#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** The thread of one plug-in scan ("PluginScanner"). It lists the plug-in files of every format in
    the folders it is given and their subfolders that are new or changed and not blacklisted, and
    scans each one in a short-lived child process of the worker executable ("--scan-plugin"), one
    at a time: what the child reports joins the known list; a file whose child crashes, hangs or
    leaves no sound result is blacklisted. First it drops the known types whose files are gone,
    wherever they lay, so the list offers nothing that cannot be loaded.

    It reaches only what it is given. When it ends, by itself or when asked to exit, it stores
    progress 1, clears the name and posts the completion to the message thread, exactly once. */
class PluginScanThread : public juce::Thread
{
public:
    PluginScanThread (juce::AudioPluginFormatManager& formatManager,
                      juce::KnownPluginList& knownPluginList,
                      juce::FileSearchPath foldersToSearch,
                      juce::File workerExecutable,
                      std::atomic<float>& scanProgress,
                      juce::String& currentPluginName,
                      juce::CriticalSection& nameLock,
                      std::function<void()> onComplete);

    /** Asks the thread to exit and waits until it has, before any member it uses goes. */
    ~PluginScanThread() override;

    void run() override;

    /** The name a plug-in file or identifier is shown under while it is scanned: the part after
        the last ":" if there is one, else the file name without its extension; the whole string
        when that is empty. */
    static juce::String getDisplayName (const juce::String& fileOrIdentifier);

    static constexpr int pollIntervalMs = 200;
    static constexpr int childTimeoutMs = 30000;

private:
    struct Job
    {
        juce::String formatName;
        juce::String fileOrIdentifier;
    };

    void dropTypesWhoseFilesAreGone();
    std::vector<Job> collectJobs();
    void runJobs (const std::vector<Job>& jobs);

    /** Runs one child and judges its result; false when the thread was asked to exit first. */
    bool scanInChild (const Job& job, const juce::File& resultFile);
    void readResult (const juce::String& fileOrIdentifier, const juce::File& resultFile);
    bool isBlacklisted (const juce::String& fileOrIdentifier);
    void blacklist (const juce::String& fileOrIdentifier);
    void setCurrentName (const juce::String& name);
    void finish();

    juce::AudioPluginFormatManager& formatManager;
    juce::KnownPluginList& knownPluginList;
    juce::FileSearchPath foldersToSearch;
    juce::File workerExecutable;
    std::atomic<float>& scanProgress;
    juce::String& currentPluginName;
    juce::CriticalSection& nameLock;
    std::function<void()> onComplete;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginScanThread)
};
