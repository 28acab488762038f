#include "audio/RecordingManager.h"

#include "app/QuendoApplication.h"
#include "model/IDs.h"
#include "model/SpaceObjectType.h"

#include <set>

namespace
{
constexpr int outputBufferBytes = 32768;
constexpr int stopTimeoutMs = 2000;

/** Channel 0 and 1 of the block (channel 0 twice for a mono buffer). */
bool writeBlock (juce::AudioFormatWriter::ThreadedWriter& writer, const juce::AudioBuffer<float>& buffer,
                 int numSamples)
{
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return false;

    const float* channels[] { buffer.getReadPointer (0), buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };
    writer.write (channels, numSamples);
    return true;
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

std::unique_ptr<juce::AudioFormatWriter::ThreadedWriter> RecordingManager::openWriter (const juce::File& file,
                                                                                       double sampleRate,
                                                                                       bool& streamOpened)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, outputBufferBytes);
    streamOpened = stream->openedOk();
    if (! streamOpened)
        return {};

    // A file of that name is replaced, never appended to.
    stream->setPosition (0);
    stream->truncate();

    auto* writer = wavFormat.createWriterFor (stream.get(), sampleRate, 2, 24, {}, 0);
    if (writer == nullptr)
        return {}; // the stream is deleted here

    stream.release(); // now owned by the writer
    return std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (writer, writerThread, fifoSamples);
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

        objectWriters[unique[i].uuid] = WriterEntry { std::move (writer), 0 };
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

    writerThread.startThread (juce::Thread::Priority::high);

    const bool opened = newMode == Mix ? openMixWriter (sampleRate, errorMessage)
                                       : openObjectWriters (sampleRate, objects, errorMessage);
    if (! opened)
    {
        writerThread.stopThread (stopTimeoutMs);
        return false;
    }

    blockStartFrame = 0;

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
    writerThread.stopThread (stopTimeoutMs);
    return sessionFolder;
}

void RecordingManager::padObjectFilesToSameLength()
{
    // A recording can end between two objects' writes of one block: give the others that block
    // too. The audio thread no longer touches the writers, so this thread may feed their FIFOs.
    juce::int64 longest = 0;
    for (auto& [uuid, entry] : objectWriters)
        longest = std::max (longest, entry.framesWritten);

    for (auto& [uuid, entry] : objectWriters)
        writeSilence (entry, longest - entry.framesWritten);
}

void RecordingManager::releaseWriters()
{
    // Each writer drains its FIFO, then completes its file's header and closes it.
    mixWriter.reset();
    objectWriters.clear();
}

void RecordingManager::writeSilence (WriterEntry& entry, juce::int64 numSamples)
{
    const float* zeros[] { silenceBuffer.getReadPointer (0), silenceBuffer.getReadPointer (1) };

    while (numSamples > 0)
    {
        const auto chunk = static_cast<int> (std::min<juce::int64> (numSamples, silenceSamples));
        entry.writer->write (zeros, chunk);
        entry.framesWritten += chunk;
        numSamples -= chunk;
    }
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
    if (found == objectWriters.end() || found->second.framesWritten > blockStartFrame)
        return; // not recorded, or this block is already in its file

    auto& entry = found->second;
    const auto n = std::min (numSamples, buffer.getNumSamples());
    if (writeBlock (*entry.writer, buffer, n))
        entry.framesWritten += n;
}

void RecordingManager::writeObjectSilence (const juce::String& uuid, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isRecordingActive())
        return;

    const auto found = objectWriters.find (uuid);
    if (found != objectWriters.end() && found->second.framesWritten <= blockStartFrame)
        writeSilence (found->second, numSamples);
}

void RecordingManager::advanceInactiveWriters (int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isRecordingActive() || numSamples <= 0)
        return;

    const auto blockEnd = blockStartFrame + numSamples;
    for (auto& [uuid, entry] : objectWriters)
        writeSilence (entry, blockEnd - entry.framesWritten);

    blockStartFrame = blockEnd;
}
