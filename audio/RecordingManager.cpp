#include "audio/RecordingManager.h"

#include "audio/ProcessEnd.h"
#include "audio/WavHeaderRescue.h"
#include "model/IDs.h"
#include "model/SpaceObjectType.h"

#include <algorithm>
#include <set>
#include <thread>

namespace
{
constexpr int outputBufferBytes = 32768;
constexpr int stopTimeoutMs = 2000;
constexpr int noticeLookMs = 250;

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, outputBufferBytes);
    if (! stream->openedOk())
        return {};

    // A file of that name is replaced, never appended to.
    stream->setPosition (0);
    stream->truncate();
    return stream;
}

/** A take whose disk took nothing of it when the process was to end: its thread runs on. */
struct AbandonedTake : ProcessEnd::Remnant
{
    explicit AbandonedTake (std::unique_ptr<RecordingTake> t) : take (std::move (t)) {}
    bool hasLetGo() override { return take->isComplete(); }

    std::unique_ptr<RecordingTake> take;
};

/** The headers of an abandoned take's files, written on a thread of their own for the whole
    frames that reached the disk, which may hold it for good. */
struct HeaderRescue : ProcessEnd::Remnant
{
    HeaderRescue (juce::Array<juce::File> files, double sampleRate)
    {
        // Detached: the disk may hold it for good, and the process ends without it then.
        std::thread ([state = state, files, sampleRate] {
            for (const auto& file : files)
                if (! WavHeaderRescue::complete (file, sampleRate))
                    juce::Logger::writeToLog ("The header of \"" + file.getFullPathName() + "\" could not be completed");
            state->signal();
        }).detach();
    }

    bool hasLetGo() override { return state->wait (0); }
    bool finishWriting (int timeoutMs) override { return state->wait (timeoutMs); }

    std::shared_ptr<juce::WaitableEvent> state { std::make_shared<juce::WaitableEvent> (true) };
};
} // namespace

//==============================================================================================
RecordingManager::RecordingManager (juce::PropertySet* settingsToUse, ProcessEnd* end)
    : settings (settingsToUse), processEnd (end)
{
    shared->silenceBuffer.clear();
}

RecordingManager::~RecordingManager()
{
    // A take that completes while the recorder goes is told to no one.
    onTakeFinished = nullptr;
    onDiskNotice = nullptr;
    stopTimer();
    if (isRecordingActive())
        stopRecording();

    // Waits while the disk takes the files; one that stalls would hold the process for good.
    while (! waitForUnfinishedTakes())
        if (processEnd != nullptr)
            abandonUnfinishedTakes();
    shared->drainThread.stopThread (stopTimeoutMs);
    cancelPendingUpdate();
}

juce::File RecordingManager::getBaseFolder (const juce::String& recordingDir)
{
    if (recordingDir.isNotEmpty())
        return juce::File (recordingDir);

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tolvo Recordings");
}

juce::StringArray RecordingManager::makeFileNames (const std::vector<ObjectInfo>& objects)
{
    std::map<juce::String, int> baseNameCount;
    for (const auto& object : objects)
        ++baseNameCount[object.name.isEmpty() ? "Untitled" : object.name];

    juce::StringArray names;
    std::set<juce::String> used;

    for (const auto& object : objects)
    {
        auto stem = object.name.isEmpty() ? juce::String ("Untitled") : object.name;
        if (baseNameCount[stem] > 1)
            stem << "_" << object.uuid.substring (0, 8);

        for (auto c : juce::String ("/\\:*?\"<>|"))
            stem = stem.replaceCharacter (c, '_');

        // Replacing characters, or a uuid suffix, can still make two names equal.
        auto name = stem + ".wav";
        for (int n = 2; used.count (name) > 0; ++n)
            name = stem + "_" + juce::String (n) + ".wav";

        used.insert (name);
        names.add (name);
    }
    return names;
}

std::vector<RecordingManager::ObjectInfo> RecordingManager::collectObjects (const juce::ValueTree& compositionRoot)
{
    std::vector<ObjectInfo> objects;

    for (const auto& space : compositionRoot.getChildWithName (IDs::spaces))
        if (space.hasType (IDs::space))
            for (const auto& object : space.getChildWithName (IDs::objects))
                if (object.hasType (IDs::spaceObject)
                    && spaceObjectTypeFromInt (object[IDs::type]) != SpaceObjectType::Path)
                    objects.push_back ({ object[IDs::uuid].toString(), object[IDs::name].toString() });

    return objects;
}

bool RecordingManager::createSessionFolder (juce::String& errorMessage)
{
    const auto base = getBaseFolder (settings != nullptr ? settings->getValue ("recordingDir") : juce::String());
    const auto name = juce::Time::getCurrentTime().formatted ("Session_%Y-%m-%d_%H-%M-%S");

    // A recording started within the same second as the last one gets a folder of its own.
    sessionFolder = base.getChildFile (name);
    for (int n = 2; sessionFolder.exists(); ++n)
        sessionFolder = base.getChildFile (name + "_" + juce::String (n));

    if (sessionFolder.createDirectory().failed() || ! sessionFolder.isDirectory())
    {
        errorMessage = "Could not create session directory: " + sessionFolder.getFullPathName();
        return false;
    }
    return true;
}

std::unique_ptr<TakeWriter> RecordingManager::openWriter (const juce::File& file, double sampleRate, bool& streamOpened)
{
    auto stream = openStream != nullptr ? openStream (file) : openFileStream (file);
    streamOpened = stream != nullptr;
    if (! streamOpened)
        return {};

    std::unique_ptr<juce::AudioFormatWriter> writer (wavFormat.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0));
    if (writer == nullptr)
        return {}; // the stream is deleted here

    stream.release(); // now owned by the writer
    return std::make_unique<TakeWriter> (std::move (writer), shared->drainThread, shared->memory, shared->silenceBuffer, fifoSamples, file);
}

bool RecordingManager::openMixWriter (double sampleRate, std::unique_ptr<TakeWriter>& mixWriter, juce::String& errorMessage)
{
    bool streamOpened = false;
    mixWriter = openWriter (sessionFolder.getChildFile ("Mix.wav"), sampleRate, streamOpened);

    if (mixWriter == nullptr)
        errorMessage = streamOpened ? "Could not create WAV writer for Mix.wav" : "Could not create Mix.wav";

    return mixWriter != nullptr;
}

bool RecordingManager::openObjectWriters (double sampleRate, const std::vector<ObjectInfo>& objects,
                                          std::map<juce::String, WriterEntry>& objectWriters, juce::String& errorMessage)
{
    // One file per object: an object listed twice is recorded once.
    std::vector<ObjectInfo> unique;
    std::set<juce::String> seen;
    for (const auto& object : objects)
        if (seen.insert (object.uuid).second)
            unique.push_back (object);

    const auto fileNames = makeFileNames (unique);

    for (size_t i = 0; i < unique.size(); ++i)
    {
        const auto& fileName = fileNames[(int) i];
        bool streamOpened = false;
        auto writer = openWriter (sessionFolder.getChildFile (fileName), sampleRate, streamOpened);

        if (writer == nullptr)
        {
            errorMessage = streamOpened ? "Could not create WAV writer for: " + fileName
                                        : "Could not create file: " + fileName;
            objectWriters.clear(); // completes the files made so far: nothing but their headers
            return false;
        }

        objectWriters[unique[i].uuid] = WriterEntry { std::move (writer), fileName };
    }
    return true;
}

bool RecordingManager::prepareRecording (Mode newMode, double sampleRate, const std::vector<ObjectInfo>& objects,
                                         juce::String& errorMessage)
{
    if (isRecordingActive())
    {
        errorMessage = "Already recording.";
        return false;
    }

    mode = newMode;

    if (! createSessionFolder (errorMessage))
        return false;

    std::unique_ptr<TakeWriter> mixWriter;
    std::map<juce::String, WriterEntry> objectWriters;
    const bool opened = newMode == Mix ? openMixWriter (sampleRate, mixWriter, errorMessage)
                                       : openObjectWriters (sampleRate, objects, objectWriters, errorMessage);
    if (! opened)
        return false;

    // Takes that still finish go on beside this one, each on its own thread.
    current = std::make_unique<RecordingTake> (sessionFolder, sampleRate, shared);
    current->setOnComplete ([this] { triggerAsyncUpdate(); });
    if (mixWriter != nullptr)
        current->add (*mixWriter, "Mix.wav");
    for (auto& [uuid, entry] : objectWriters)
        current->add (*entry.writer, entry.fileName);
    current->start();
    shared->drainThread.startThread (juce::Thread::Priority::high);

    // Last, with every writer in place: from here on the audio thread writes.
    router.start (std::move (mixWriter), std::move (objectWriters));
    notices = {};
    startTimer (noticeLookMs);
    return true;
}

juce::File RecordingManager::stopRecording()
{
    router.stop();
    stopTimer();
    if (current == nullptr)
        return sessionFolder;

    // The drain never waits on the disk, so stopping it waits for a moment at most; what the
    // FIFOs still hold goes to memory as the take's thread finishes its files.
    shared->drainThread.stopThread (stopTimeoutMs);
    current->end (router.takeWriters());
    unfinished.push_back (std::move (current));
    return sessionFolder;
}

void RecordingManager::timerCallback()
{
    const auto notice = notices.look (getDiskState(), juce::Time::getMillisecondCounter());
    if (notice.isNotEmpty() && onDiskNotice != nullptr)
        onDiskNotice (notice);
}

TakeDiskState RecordingManager::getDiskState() const
{
    return current != nullptr ? current->getDiskState() : TakeDiskState();
}

RecordingManager::UnfinishedTakes RecordingManager::getUnfinishedTakes() const
{
    UnfinishedTakes left;
    for (const auto& take : unfinished)
    {
        left.bytesWritten += take->getBytesWritten();
        if (! take->isComplete())
        {
            left.folders.add (take->getFolder());
            left.bytesToWrite += take->getBytesToWrite();
        }
    }
    return left;
}

void RecordingManager::handleAsyncUpdate()
{
    std::vector<std::unique_ptr<RecordingTake>> done;
    for (auto it = unfinished.begin(); it != unfinished.end();)
    {
        if ((*it)->isComplete())
        {
            done.push_back (std::move (*it));
            it = unfinished.erase (it);
        }
        else
        {
            ++it;
        }
    }

    // Told once nothing refers to the list: whoever is told may start a take.
    for (auto& take : done)
    {
        const auto result = take->getResult();
        take.reset(); // its thread ends: it has nothing left to do
        if (onTakeFinished != nullptr)
            onTakeFinished (result);
    }
}

bool RecordingManager::waitForUnfinishedTakes()
{
    auto written = getUnfinishedTakes().bytesWritten;
    auto progressAt = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const auto waiting = std::find_if (unfinished.begin(), unfinished.end(), [] (const auto& take) { return ! take->isComplete(); });
        if (waiting == unfinished.end())
            break;
        if ((*waiting)->waitUntilComplete (20))
            continue;

        const auto now = juce::Time::getMillisecondCounter();
        if (const auto nowWritten = getUnfinishedTakes().bytesWritten; nowWritten != written)
        {
            written = nowWritten;
            progressAt = now;
        }
        else if (now - progressAt >= noProgressMs)
        {
            handleAsyncUpdate();
            return false;
        }
    }

    cancelPendingUpdate();
    handleAsyncUpdate();
    return true;
}

void RecordingManager::abandonUnfinishedTakes()
{
    handleAsyncUpdate(); // those that are complete are told as usual
    if (processEnd == nullptr)
        return; // no one to leave them to: they are waited for

    for (auto& take : unfinished)
    {
        juce::Logger::writeToLog ("The recording in \"" + take->getFolder().getFullPathName() + "\" is left unfinished with "
                                  + juce::File::descriptionOfSizeInBytes (take->getBytesToWrite())
                                  + " not yet written: its files keep what reached the disk");
        take->forget();
        processEnd->leave (std::make_unique<HeaderRescue> (take->getFiles(), take->getSampleRate()));
        processEnd->leave (std::make_unique<AbandonedTake> (std::move (take)));
    }
    unfinished.clear();
}
