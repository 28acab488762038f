#include "audio/RecordingManager.h"

#include "app/QuendoApplication.h"
#include "audio/WavHeaderRescue.h"
#include "model/IDs.h"
#include "model/SpaceObjectType.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

namespace
{
constexpr int outputBufferBytes = 32768;
constexpr int stopTimeoutMs = 2000;
constexpr int diskIdleMs = 50;
constexpr int bytesPerFrame = 6; // two channels of 24 bits
constexpr int rescueWaitMs = 3000;
constexpr juce::uint32 headerEveryMs = 1000;
constexpr int noticeLookMs = 250;

/** Channel 0 and 1 of the block (channel 0 twice for a mono buffer). */
void writeBlock (TakeWriter& writer, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return;

    const float* channels[] { buffer.getReadPointer (0), buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };
    writer.write (channels, numSamples);
}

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
} // namespace

//==============================================================================================
/** One take once its files are open: the thread "RecordingThread" that writes them to disk while
    the take is recorded, and completes them (what memory still holds, the headers, the close)
    once it has stopped, however long the disk takes. */
class RecordingManager::Take : private juce::TimeSliceClient
{
public:
    Take (RecordingManager& recorder, std::shared_ptr<Shared> sharedByTakes, const juce::File& takeFolder, double rate)
        : owner (&recorder), shared (std::move (sharedByTakes)), folder (takeFolder), sampleRate (rate)
    {
    }

    ~Take() override
    {
        writerThread.removeTimeSliceClient (this);
        writerThread.stopThread (stopTimeoutMs);
    }

    /** Before `start`. */
    void add (TakeWriter& writer, const juce::String& fileName) { files.push_back ({ &writer, fileName }); }

    void start()
    {
        writerThread.startThread (juce::Thread::Priority::high);
        writerThread.addTimeSliceClient (this);
    }

    /** Message thread, once the audio thread and the drain have left the writers: takes them
        over, and has its thread complete the files. Waits on nothing. */
    void end (std::unique_ptr<TakeWriter> mix, std::map<juce::String, WriterEntry> objects)
    {
        mixWriter = std::move (mix);
        objectWriters = std::move (objects);
        for (const auto& file : files)
            framesToWrite += file.writer->getFramesAppended();

        ended.store (true, std::memory_order_release);
        writerThread.moveToFrontOfQueue (this);
    }

    bool isComplete() const noexcept { return complete.load (std::memory_order_acquire); }
    bool waitUntilComplete (int timeoutMs) const { return completed.wait (timeoutMs); }

    /** What the take lost; once it is complete. */
    FinishedTake getResult() const { return result; }
    const juce::File& getFolder() const noexcept { return folder; }

    juce::int64 getBytesWritten() const noexcept
    {
        juce::int64 frames = 0;
        for (const auto& file : files)
            frames += file.writer->getFramesOnDisk();
        return frames * bytesPerFrame;
    }

    /** Any thread: reads only what the writers count. */
    TakeDiskState getDiskState() const
    {
        TakeDiskState state;
        state.recording = true;
        state.sampleRate = sampleRate;
        for (const auto& file : files)
        {
            const auto& writer = *file.writer;
            state.framesOnDisk += writer.getFramesOnDisk();
            state.framesHeld = std::max (state.framesHeld, writer.getFramesAppended() - writer.getFramesOnDisk());
            state.framesLost += writer.getFramesLost();
            if (const auto refused = writer.getFirstFrameRefused(); refused >= 0)
                state.refused.push_back ({ file.name, refused });
        }
        return state;
    }

    /** Message thread, once ended. */
    juce::int64 getBytesToWrite() const noexcept
    {
        return juce::jmax<juce::int64> (0, framesToWrite * bytesPerFrame - getBytesWritten());
    }

    /** Message thread: no one waits for this take any more, and its recorder may go. Its files
        get headers for what reached the disk on a thread of their own (`rescue`). */
    void abandon (std::function<void (juce::Array<juce::File>, double)> rescue)
    {
        {
            const std::lock_guard<std::mutex> lock (ownerLock);
            owner = nullptr;
        }
        juce::Array<juce::File> paths;
        for (const auto& file : files)
            paths.add (folder.getChildFile (file.name));
        rescue (paths, sampleRate);
    }

private:
    int useTimeSlice() override
    {
        if (! ended.load (std::memory_order_acquire))
        {
            bool wrote = false;
            for (auto& file : files)
                wrote = file.writer->writeToDisk() > 0 || wrote;

            // The files read up to a second ago whatever becomes of the process or the disk.
            if (const auto now = juce::Time::getMillisecondCounter(); now - headerAt >= headerEveryMs)
            {
                headerAt = now;
                for (auto& file : files)
                    file.writer->updateHeader();
            }
            return wrote ? 0 : diskIdleMs;
        }

        result.folder = folder;
        result.sampleRate = sampleRate;
        for (auto& file : files)
            for (const auto& loss : file.writer->finish())
                result.lostAudio.push_back ({ file.name, loss.start, loss.length, loss.notWritten });

        complete.store (true, std::memory_order_release);
        completed.signal();
        {
            const std::lock_guard<std::mutex> lock (ownerLock);
            if (owner != nullptr)
                owner->triggerAsyncUpdate();
        }
        return -1; // done: the thread calls no more
    }

    struct OpenFile
    {
        TakeWriter* writer;
        juce::String name;
    };

    std::mutex ownerLock;
    RecordingManager* owner;              // told when the files are complete; null once abandoned
    const std::shared_ptr<Shared> shared; // the writers' memory and silence, kept while they are
    const juce::File folder;
    const double sampleRate;
    std::vector<OpenFile> files; // fixed from `start` on
    std::unique_ptr<TakeWriter> mixWriter;
    std::map<juce::String, WriterEntry> objectWriters;
    juce::int64 framesToWrite = 0;                               // message thread
    juce::uint32 headerAt = juce::Time::getMillisecondCounter(); // the take's thread
    std::atomic<bool> ended { false }, complete { false };
    juce::WaitableEvent completed { true };
    FinishedTake result; // the take's thread until complete, then read only
    juce::TimeSliceThread writerThread { "RecordingThread" };

    JUCE_DECLARE_NON_COPYABLE (Take)
};

namespace
{
/** The writing of the headers of the files of takes left unfinished. */
struct HeaderRescue
{
    juce::WaitableEvent done { true };
};

std::vector<std::shared_ptr<HeaderRescue>>& headerRescues()
{
    static std::vector<std::shared_ptr<HeaderRescue>> rescues;
    return rescues;
}

void rescueHeaders (juce::Array<juce::File> files, double sampleRate)
{
    auto rescue = std::make_shared<HeaderRescue>();
    headerRescues().push_back (rescue);

    // Detached: the disk may hold it for good, and the process ends without it then.
    std::thread ([rescue, files, sampleRate] {
        for (const auto& file : files)
            if (! WavHeaderRescue::complete (file, sampleRate))
                juce::Logger::writeToLog ("The header of \"" + file.getFullPathName() + "\" could not be completed");
        rescue->done.signal();
    }).detach();
}
} // namespace

//==============================================================================================
RecordingManager::RecordingManager (juce::PropertySet* settingsToUse) : settings (settingsToUse)
{
    shared->silenceBuffer.clear();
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

RecordingManager::~RecordingManager()
{
    // A take that completes while the recorder goes is told to no one.
    onTakeFinished = nullptr;
    onDiskNotice = nullptr;
    stopTimer();
    if (isRecordingActive())
        stopRecording();

    // Waits while the disk takes the files; one that stalls would hold the process for good.
    if (! waitForUnfinishedTakes())
        abandonUnfinishedTakes();
    releaseWriters();
    shared->drainThread.stopThread (stopTimeoutMs);
    cancelPendingUpdate();
}

juce::File RecordingManager::getBaseFolder (const juce::String& recordingDir)
{
    if (recordingDir.isNotEmpty())
        return juce::File (recordingDir);

    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tolvo Recordings");
}

juce::String RecordingManager::readRecordingDir() const
{
    if (settings != nullptr)
        return settings->getValue ("recordingDir");

    if (auto* app = QuendoApplication::getRunningInstance())
        if (auto* userSettings = app->getApplicationProperties().getUserSettings())
            return userSettings->getValue ("recordingDir");

    return {};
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
    const auto base = getBaseFolder (readRecordingDir());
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

bool RecordingManager::openMixWriter (double sampleRate, juce::String& errorMessage)
{
    mixWriter.reset();

    bool streamOpened = false;
    mixWriter = openWriter (sessionFolder.getChildFile ("Mix.wav"), sampleRate, streamOpened);

    if (mixWriter == nullptr)
        errorMessage = streamOpened ? "Could not create WAV writer for Mix.wav" : "Could not create Mix.wav";

    return mixWriter != nullptr;
}

bool RecordingManager::openObjectWriters (double sampleRate, const std::vector<ObjectInfo>& objects,
                                          juce::String& errorMessage)
{
    objectWriters.clear();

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
            releaseWriters();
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

    const bool opened = newMode == Mix ? openMixWriter (sampleRate, errorMessage)
                                       : openObjectWriters (sampleRate, objects, errorMessage);
    if (! opened)
        return false;

    // Takes that still finish go on beside this one, each on its own thread.
    current = std::make_unique<Take> (*this, shared, sessionFolder, sampleRate);
    forEachWriter ([this] (TakeWriter& writer, const juce::String& fileName) { current->add (writer, fileName); });
    current->start();

    blockStartFrame = 0;
    shared->drainThread.startThread (juce::Thread::Priority::high);

    // Last, with every writer in place: from here on the audio thread writes.
    recordingActive.store (true, std::memory_order_release);
    notices = {};
    startTimer (noticeLookMs);
    return true;
}

juce::File RecordingManager::stopRecording()
{
    {
        // Waits for a write in progress; none can start after the flag is cleared.
        const juce::ScopedLock lock (writerLock);
        recordingActive.store (false, std::memory_order_release);
    }

    stopTimer();
    if (current == nullptr)
        return sessionFolder;

    // While the drain still runs: a writer takes blocks only then.
    padObjectFilesToSameLength();

    // The drain never waits on the disk, so stopping it waits for a moment at most; what the
    // FIFOs still hold goes to memory as the take's thread finishes its files.
    shared->drainThread.stopThread (stopTimeoutMs);
    current->end (std::move (mixWriter), std::move (objectWriters));
    mixWriter.reset();
    objectWriters.clear();
    unfinished.push_back (std::move (current));
    return sessionFolder;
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
    std::vector<std::unique_ptr<Take>> done;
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

std::vector<std::unique_ptr<RecordingManager::Take>>& RecordingManager::abandonedTakes()
{
    static std::vector<std::unique_ptr<Take>> takes;
    return takes;
}

void RecordingManager::abandonUnfinishedTakes()
{
    handleAsyncUpdate(); // those that are complete are told as usual

    for (auto& take : unfinished)
    {
        juce::Logger::writeToLog ("The recording in \"" + take->getFolder().getFullPathName() + "\" is left unfinished with "
                                  + juce::File::descriptionOfSizeInBytes (take->getBytesToWrite())
                                  + " not yet written: its files keep what reached the disk");
        take->abandon (rescueHeaders);
        abandonedTakes().push_back (std::move (take));
    }
    unfinished.clear();
}

int RecordingManager::closeAbandonedTakes()
{
    auto& takes = abandonedTakes();
    takes.erase (std::remove_if (takes.begin(), takes.end(), [] (const auto& take) { return take->isComplete(); }), takes.end());
    return (int) takes.size();
}

bool RecordingManager::waitForRescuedHeaders (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    auto& rescues = headerRescues();
    for (auto it = rescues.begin(); it != rescues.end();)
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (! (*it)->done.wait (end > now ? (int) (end - now) : 0))
            return false;
        it = rescues.erase (it);
    }
    return true;
}

int RecordingManager::endProcess (int status)
{
    const bool headersWritten = waitForRescuedHeaders (rescueWaitMs);
    if (closeAbandonedTakes() == 0 && headersWritten)
        return status;

    // Threads still wait on the disk, and may wake at any moment into what exit tears down.
    // Everything of the user's that could be kept is kept by now; only buffered output is left.
    std::fflush (nullptr);
    std::_Exit (status);
}

void RecordingManager::padObjectFilesToSameLength()
{
    // A recording can end between two objects' writes of one block: give the others that block
    // too. The audio thread no longer touches the writers, so this thread may feed their FIFOs.
    juce::int64 longest = 0;
    for (auto& [uuid, entry] : objectWriters)
        longest = std::max (longest, entry.writer->getFramesAppended());

    for (auto& [uuid, entry] : objectWriters)
        entry.writer->writeSilence (longest - entry.writer->getFramesAppended());
}

template <typename Function>
void RecordingManager::forEachWriter (Function&& function)
{
    if (mixWriter != nullptr)
        function (*mixWriter, juce::String ("Mix.wav"));
    for (auto& [uuid, entry] : objectWriters)
        function (*entry.writer, entry.fileName);
}

juce::String RecordingManager::FinishedTake::describeLostAudio() const
{
    if (lostAudio.empty())
        return {};

    const auto time = [this] (juce::int64 frame) { return TakeNotices::time (frame, sampleRate); };
    const auto duration = [this] (juce::int64 frames) { return TakeNotices::duration (frames, sampleRate); };

    // The files of a multitrack take mostly lose the same places: each place once, with its files.
    struct Place
    {
        juce::int64 start, length;
        bool notWritten;
        juce::StringArray files;
    };
    std::vector<Place> places;
    for (const auto& loss : lostAudio)
    {
        auto same = std::find_if (places.begin(), places.end(), [&loss] (const Place& p) {
            return p.start == loss.start && p.length == loss.length && p.notWritten == loss.notWritten;
        });
        if (same == places.end())
            places.push_back ({ loss.start, loss.length, loss.notWritten, { loss.fileName } });
        else
            same->files.add (loss.fileName);
    }
    std::stable_sort (places.begin(), places.end(), [] (const Place& a, const Place& b) { return a.start < b.start; });

    constexpr int placesShown = 10, filesShown = 3;
    const auto list = [&] (bool notWritten) {
        juce::String lines;
        int shown = 0, more = 0;
        for (const auto& place : places)
        {
            if (place.notWritten != notWritten)
                continue;
            if (shown == placesShown)
            {
                ++more;
                continue;
            }
            auto files = place.files.joinIntoString (", ", 0, filesShown);
            if (const auto others = place.files.size() - filesShown; others == 1)
                files << ", " << place.files[filesShown];
            else if (others > 1)
                files << " and " << others << " more files";
            lines << "\n"
                  << time (place.start) << " to " << time (place.start + place.length) << " (" << duration (place.length)
                  << "): " << files;
            ++shown;
        }
        if (more > 0)
            lines << "\n... and " << more << " more places";
        return lines;
    };

    juce::String text;
    if (const auto dropped = list (false); dropped.isNotEmpty())
        text << "The disk fell behind for longer than memory could hold the recording, so part of this take was lost. "
                "Silence stands in its place, so the files keep their length and stay aligned:\n"
             << dropped;
    if (const auto refused = list (true); refused.isNotEmpty())
        text << (text.isEmpty() ? "" : "\n\n") << "The disk refused to write part of this take (it may be full):\n"
             << refused;
    return text;
}

juce::int64 RecordingManager::getFramesWaitingInFifos() const noexcept
{
    juce::int64 waiting = mixWriter != nullptr ? mixWriter->getFramesWaiting() : 0;
    for (const auto& [uuid, entry] : objectWriters)
        waiting += entry.writer->getFramesWaiting();
    return waiting;
}

void RecordingManager::releaseWriters()
{
    // Nothing was written yet but their headers.
    mixWriter.reset();
    objectWriters.clear();
}

void RecordingManager::writeMix (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isRecordingActive() || mixWriter == nullptr)
        return;

    writeBlock (*mixWriter, buffer, std::min (numSamples, buffer.getNumSamples()));
}

void RecordingManager::writeObject (const juce::String& uuid, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isRecordingActive())
        return;

    const auto found = objectWriters.find (uuid);
    if (found == objectWriters.end() || found->second.writer->getFramesAppended() > blockStartFrame)
        return; // not recorded, or this block is already in its file

    writeBlock (*found->second.writer, buffer, std::min (numSamples, buffer.getNumSamples()));
}

void RecordingManager::writeObjectSilence (const juce::String& uuid, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isRecordingActive())
        return;

    const auto found = objectWriters.find (uuid);
    if (found != objectWriters.end() && found->second.writer->getFramesAppended() <= blockStartFrame)
        found->second.writer->writeSilence (numSamples);
}

void RecordingManager::advanceInactiveWriters (int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isRecordingActive() || numSamples <= 0)
        return;

    const auto blockEnd = blockStartFrame + numSamples;
    for (auto& [uuid, entry] : objectWriters)
        entry.writer->writeSilence (blockEnd - entry.writer->getFramesAppended());

    blockStartFrame = blockEnd;
}
