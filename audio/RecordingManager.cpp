#include "audio/RecordingManager.h"

#include "app/QuendoApplication.h"
#include "model/IDs.h"
#include "model/SpaceObjectType.h"

#include <algorithm>
#include <set>

namespace
{
constexpr int outputBufferBytes = 32768;
constexpr int stopTimeoutMs = 2000;
constexpr int drainIntervalMs = 10;
constexpr int diskIdleMs = 50;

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

RecordingManager::RecordingManager (juce::PropertySet* settingsToUse) : settings (settingsToUse)
{
    silenceBuffer.clear();
}

RecordingManager::~RecordingManager()
{
    if (isRecordingActive())
        stopRecording();

    releaseWriters();
    drainThread.stopThread (stopTimeoutMs);
    writerThread.stopThread (stopTimeoutMs);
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
    return std::make_unique<TakeWriter> (std::move (writer), memory, silenceBuffer, fifoSamples);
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
    lostAudio.clear();
    takeSampleRate = sampleRate;

    if (! createSessionFolder (errorMessage))
        return false;

    writerThread.startThread (juce::Thread::Priority::high);
    drainThread.startThread (juce::Thread::Priority::high);

    const bool opened = newMode == Mix ? openMixWriter (sampleRate, errorMessage)
                                       : openObjectWriters (sampleRate, objects, errorMessage);
    if (! opened)
    {
        drainThread.stopThread (stopTimeoutMs);
        writerThread.stopThread (stopTimeoutMs);
        return false;
    }

    blockStartFrame = 0;
    drainThread.addTimeSliceClient (&drain);
    writerThread.addTimeSliceClient (&disk);

    // Last, with every writer in place: from here on the audio thread writes.
    recordingActive.store (true, std::memory_order_release);
    return true;
}

juce::File RecordingManager::stopRecording()
{
    {
        // Waits for a write in progress; none can start after the flag is cleared.
        const juce::ScopedLock lock (writerLock);
        recordingActive.store (false, std::memory_order_release);
    }

    padObjectFilesToSameLength();
    releaseWriters();
    drainThread.stopThread (stopTimeoutMs);
    writerThread.stopThread (stopTimeoutMs);
    return sessionFolder;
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

juce::String RecordingManager::describeLostAudio() const
{
    if (lostAudio.empty())
        return {};

    const auto rate = takeSampleRate > 0.0 ? takeSampleRate : 48000.0;
    const auto time = [rate] (juce::int64 frame) {
        const auto ms = juce::roundToInt ((double) frame / rate * 1000.0);
        return juce::String (ms / 60000) + ":" + juce::String ((ms / 1000) % 60).paddedLeft ('0', 2) + "." + juce::String (ms % 1000).paddedLeft ('0', 3);
    };
    const auto duration = [rate] (juce::int64 frames) {
        const auto seconds = (double) frames / rate;
        return seconds < 1.0 ? juce::String (juce::jmax (1, juce::roundToInt (seconds * 1000.0))) + " ms" : juce::String (seconds, 1) + " s";
    };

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

int RecordingManager::Drain::useTimeSlice()
{
    bool moved = false;
    owner.forEachWriter ([&moved] (TakeWriter& writer, const juce::String&) { moved = writer.drain() > 0 || moved; });
    if (moved)
        owner.writerThread.notify();
    return drainIntervalMs;
}

int RecordingManager::Disk::useTimeSlice()
{
    bool wrote = false;
    owner.forEachWriter ([&wrote] (TakeWriter& writer, const juce::String&) { wrote = writer.writeToDisk() > 0 || wrote; });
    return wrote ? 0 : diskIdleMs;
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
    // The threads leave the writers first (a write to disk in progress ends); then each writer
    // writes out what it holds, completes its file's header and closes it.
    drainThread.removeTimeSliceClient (&drain);
    writerThread.removeTimeSliceClient (&disk);

    forEachWriter ([this] (TakeWriter& writer, const juce::String& fileName) {
        for (const auto& loss : writer.finish())
            lostAudio.push_back ({ fileName, loss.start, loss.length, loss.notWritten });
    });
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
