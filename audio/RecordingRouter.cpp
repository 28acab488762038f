#include "audio/RecordingRouter.h"

#include <algorithm>

namespace
{
/** Channel 0 and 1 of the block (channel 0 twice for a mono buffer). */
void writeBlock (TakeWriter& writer, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (buffer.getNumChannels() == 0 || numSamples <= 0)
        return;

    const float* channels[] { buffer.getReadPointer (0), buffer.getReadPointer (buffer.getNumChannels() > 1 ? 1 : 0) };
    writer.write (channels, numSamples);
}
} // namespace

void RecordingRouter::start (std::unique_ptr<TakeWriter> mix, std::map<juce::String, WriterEntry> objects)
{
    jassert (! isActive());
    mixWriter = std::move (mix);
    objectWriters = std::move (objects);
    blockStartFrame = 0;

    // Last, with every writer in place: from here on the audio thread writes.
    recordingActive.store (true, std::memory_order_release);
}

void RecordingRouter::stop()
{
    {
        // Waits for a write in progress; none can start after the flag is cleared.
        const juce::ScopedLock lock (writerLock);
        recordingActive.store (false, std::memory_order_release);
    }
    padObjectFilesToSameLength();
}

std::vector<std::unique_ptr<TakeWriter>> RecordingRouter::takeWriters()
{
    std::vector<std::unique_ptr<TakeWriter>> writers;
    if (mixWriter != nullptr)
        writers.push_back (std::move (mixWriter));
    for (auto& [uuid, entry] : objectWriters)
        writers.push_back (std::move (entry.writer));
    objectWriters.clear();
    return writers;
}

void RecordingRouter::padObjectFilesToSameLength()
{
    // A recording can end between two objects' writes of one block: give the others that block
    // too. The audio thread no longer touches the writers, so this thread may feed their FIFOs.
    juce::int64 longest = 0;
    for (auto& [uuid, entry] : objectWriters)
        longest = std::max (longest, entry.writer->getFramesAppended());

    for (auto& [uuid, entry] : objectWriters)
        entry.writer->writeSilence (longest - entry.writer->getFramesAppended());
}

juce::int64 RecordingRouter::getFramesWaitingInFifos() const noexcept
{
    juce::int64 waiting = mixWriter != nullptr ? mixWriter->getFramesWaiting() : 0;
    for (const auto& [uuid, entry] : objectWriters)
        waiting += entry.writer->getFramesWaiting();
    return waiting;
}

void RecordingRouter::writeMix (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isActive() || mixWriter == nullptr)
        return;

    writeBlock (*mixWriter, buffer, std::min (numSamples, buffer.getNumSamples()));
}

void RecordingRouter::writeObject (const juce::String& uuid, const juce::AudioBuffer<float>& buffer, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isActive())
        return;

    const auto found = objectWriters.find (uuid);
    if (found == objectWriters.end() || found->second.writer->getFramesAppended() > blockStartFrame)
        return; // not recorded, or this block is already in its file

    writeBlock (*found->second.writer, buffer, std::min (numSamples, buffer.getNumSamples()));
}

void RecordingRouter::writeObjectSilence (const juce::String& uuid, int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isActive())
        return;

    const auto found = objectWriters.find (uuid);
    if (found != objectWriters.end() && found->second.writer->getFramesAppended() <= blockStartFrame)
        found->second.writer->writeSilence (numSamples);
}

void RecordingRouter::advanceInactiveWriters (int numSamples)
{
    const juce::ScopedTryLock lock (writerLock);
    if (! lock.isLocked() || ! isActive() || numSamples <= 0)
        return;

    const auto blockEnd = blockStartFrame + numSamples;
    for (auto& [uuid, entry] : objectWriters)
        entry.writer->writeSilence (blockEnd - entry.writer->getFramesAppended());

    blockStartFrame = blockEnd;
}
