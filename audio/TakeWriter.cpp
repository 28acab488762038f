#include "audio/TakeWriter.h"

#include "audio/WavHeaderRescue.h"

#include <algorithm>
#include <new>

namespace
{
bool isSilent (const float* samples, int numFrames) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numFrames);
    return range.getStart() == 0.0f && range.getEnd() == 0.0f;
}

/** Adds a loss to the list, joining it to the last one when they touch. */
void addLoss (std::vector<TakeWriter::Loss>& losses, juce::int64 start, juce::int64 length, bool notWritten = false)
{
    if (! losses.empty() && losses.back().start + losses.back().length == start)
        losses.back().length += length;
    else
        losses.push_back ({ start, length, notWritten });
}
} // namespace

juce::int64 TakeWriter::MemoryBudget::halfOfPhysicalMemory()
{
    return (juce::int64) juce::SystemStats::getMemorySizeInMegabytes() * (1 << 20) / 2;
}

TakeWriter::TakeWriter (std::unique_ptr<juce::AudioFormatWriter> w, juce::TimeSliceThread& drain, MemoryBudget& b,
                        const juce::AudioBuffer<float>& silenceToWrite, int fifoFrames, const juce::File& fileWritten)
    : writer (std::move (w)),
      file (fileWritten),
      sampleRate (writer->getSampleRate()),
      drainThread (drain),
      budget (b),
      silence (silenceToWrite),
      fifo (fifoFrames),
      fifoBuffer (2, fifoFrames)
{
    jassert (silence.getNumChannels() >= 2 && silence.getNumSamples() > 0);
    drainThread.addTimeSliceClient (this);
}

TakeWriter::~TakeWriter()
{
    if (writer != nullptr)
        finish();
}

//==============================================================================================
bool TakeWriter::write (const float* const* channels, int numFrames) noexcept
{
    if (numFrames <= 0)
        return true;

    // Silence owed goes first: the block must land after it.
    pushPendingSilence();

    // The FIFO takes a block whole or not at all.
    const auto start = framesAppended.load (std::memory_order_relaxed);
    if (pendingSilence == 0 && pushToFifo (channels, numFrames))
    {
        framesAppended.store (start + numFrames, std::memory_order_relaxed);
        return true;
    }

    // No room: the block is lost, and silence of its length is owed in its place.
    if (! isSilent (channels[0], numFrames) || ! isSilent (channels[1], numFrames))
        noteAudioLoss (start, numFrames);
    pendingSilence += numFrames;
    framesAppended.store (start + numFrames, std::memory_order_relaxed);
    return false;
}

bool TakeWriter::pushToFifo (const float* const* channels, int numFrames) noexcept
{
    // Nothing is woken: the drain looks at the FIFO on its own.
    if (fifo.getFreeSpace() < numFrames)
        return false;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (numFrames, start1, size1, start2, size2);
    for (int c = 0; c < 2; ++c)
    {
        fifoBuffer.copyFrom (c, start1, channels[c], size1);
        fifoBuffer.copyFrom (c, start2, channels[c] + size1, size2);
    }
    fifo.finishedWrite (size1 + size2);
    framesQueued.fetch_add (numFrames);
    return true;
}

void TakeWriter::writeSilence (juce::int64 numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    pendingSilence += numFrames;
    framesAppended.fetch_add (numFrames, std::memory_order_relaxed);
    pushPendingSilence();
}

void TakeWriter::pushPendingSilence() noexcept
{
    // In pieces of the silence buffer, as far as the FIFO has room; the rest stays owed.
    while (pendingSilence > 0)
    {
        const auto count = (int) std::min<juce::int64> (pendingSilence, silence.getNumSamples());
        if (! pushToFifo (silence.getArrayOfReadPointers(), count))
            return;
        pendingSilence -= count;
    }
}

void TakeWriter::noteAudioLoss (juce::int64 start, juce::int64 length) noexcept
{
    framesLost.fetch_add (length, std::memory_order_relaxed);
    if (numAudioLosses > 0)
    {
        auto& last = audioLosses[numAudioLosses - 1];
        // Beyond the last place the list holds, the last range widens to the new loss's end.
        if (last.start + last.length == start || numAudioLosses == maxAudioLosses)
        {
            last.length = start + length - last.start;
            return;
        }
    }
    audioLosses[numAudioLosses++] = { start, length };
}

//==============================================================================================
int TakeWriter::useTimeSlice()
{
    drainFifo();
    // Often enough that a FIFO of a second or more never fills while the drain has time.
    return 5;
}

void TakeWriter::drainFifo()
{
    int start1, size1, start2, size2;
    fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
    if (size1 > 0)
        keep (fifoBuffer.getReadPointer (0, start1), fifoBuffer.getReadPointer (1, start1), size1);
    if (size2 > 0)
        keep (fifoBuffer.getReadPointer (0, start2), fifoBuffer.getReadPointer (1, start2), size2);
    fifo.finishedRead (size1 + size2);
}

void TakeWriter::keep (const float* left, const float* right, int numFrames)
{
    const std::lock_guard<std::mutex> lock (piecesLock);

    // Silence needs no memory: it is counted, not stored.
    if (isSilent (left, numFrames) && isSilent (right, numFrames))
    {
        appendSilence (numFrames);
        framesDrained += numFrames;
        return;
    }

    int done = 0;
    while (done < numFrames)
    {
        if (pieces.empty() || pieces.back()->isSilence() || pieces.back()->frames == pieceFrames)
        {
            auto piece = newPiece();
            if (piece == nullptr)
            {
                // The budget is spent: the rest is lost, and silence keeps its place.
                addLoss (drainLosses, framesDrained.load() + done, numFrames - done);
                framesLost.fetch_add (numFrames - done, std::memory_order_relaxed);
                appendSilence (numFrames - done);
                break;
            }
            pieces.push_back (std::move (piece));
        }

        auto& back = *pieces.back();
        const auto count = (int) std::min<juce::int64> (numFrames - done, pieceFrames - back.frames);
        std::copy_n (left + done, count, back.samples.get() + back.frames);
        std::copy_n (right + done, count, back.samples.get() + pieceFrames + back.frames);
        back.frames += count;
        done += count;
    }
    framesDrained += numFrames;
}

void TakeWriter::appendSilence (juce::int64 numFrames)
{
    if (pieces.empty() || ! pieces.back()->isSilence())
        pieces.push_back (std::make_unique<Piece>());
    pieces.back()->frames += numFrames;
}

std::unique_ptr<TakeWriter::Piece> TakeWriter::newPiece()
{
    if (spare != nullptr)
        return std::move (spare);

    if (budget.used.fetch_add (pieceBytes) + pieceBytes > budget.limit.load())
    {
        budget.used.fetch_sub (pieceBytes);
        return {};
    }

    auto piece = std::make_unique<Piece>();
    piece->samples.reset (new (std::nothrow) float[2 * (size_t) pieceFrames]);
    if (piece->samples == nullptr)
    {
        budget.used.fetch_sub (pieceBytes);
        return {};
    }
    return piece;
}

void TakeWriter::recycle (std::unique_ptr<Piece> piece)
{
    if (piece->isSilence())
        return;

    piece->frames = piece->written = 0;
    const std::lock_guard<std::mutex> lock (piecesLock);
    if (spare == nullptr)
        spare = std::move (piece);
    else
        budget.used.fetch_sub (pieceBytes);
}

//==============================================================================================
juce::int64 TakeWriter::writeToDisk()
{
    // Only this thread takes pieces away, and the drain only adds frames behind `frames`: the
    // piece and the frames read stay as they are while the lock is let go.
    Piece* piece = nullptr;
    juce::int64 from = 0, to = 0;
    {
        const std::lock_guard<std::mutex> lock (piecesLock);
        if (pieces.empty())
            return 0;
        piece = pieces.front().get();
        from = piece->written;
        to = piece->frames;
    }

    writePiece (*piece, from, to);

    std::unique_ptr<Piece> done;
    {
        const std::lock_guard<std::mutex> lock (piecesLock);
        piece->written = to;
        if (isFrontDone())
        {
            done = std::move (pieces.front());
            pieces.pop_front();
        }
    }
    if (done != nullptr)
        recycle (std::move (done));
    return to - from;
}

bool TakeWriter::isFrontDone() const
{
    const auto& front = *pieces.front();
    return front.written == front.frames && (pieces.size() > 1 || (! front.isSilence() && front.frames == pieceFrames));
}

void TakeWriter::writePiece (const Piece& piece, juce::int64 from, juce::int64 to)
{
    for (auto done = from; done < to;)
    {
        const float* channels[2];
        int count = 0;
        if (piece.isSilence())
        {
            count = (int) std::min<juce::int64> (to - done, silence.getNumSamples());
            channels[0] = silence.getReadPointer (0);
            channels[1] = silence.getReadPointer (1);
        }
        else
        {
            count = (int) (to - done);
            channels[0] = piece.samples.get() + done;
            channels[1] = piece.samples.get() + pieceFrames + done;
        }

        if (! writer->writeFromFloatArrays (channels, 2, count))
            noteRefusal (getFramesOnDisk());
        if (const auto refused = firstFrameRefused.load (std::memory_order_relaxed); refused >= 0)
        {
            // Part of a write the disk refused may have reached it.
            const auto lostFrom = std::max (refused, getFramesOnDisk());
            if (const auto end = getFramesOnDisk() + count; end > lostFrom)
                addLoss (diskLosses, lostFrom, end - lostFrom, true);
        }

        framesOnDisk.fetch_add (count, std::memory_order_relaxed);
        done += count;
    }
}

void TakeWriter::noteRefusal (juce::int64 frame)
{
    if (firstFrameRefused.load (std::memory_order_relaxed) >= 0)
        return;

    // What the writer was told of is not what reached the disk: the stream holds a buffer, and
    // a write is cut short. The file tells, and its header is written for that at once, as a
    // crash would find it.
    if (file != juce::File())
    {
        if (const auto onDisk = WavHeaderRescue::framesIn (file, sampleRate); onDisk >= 0)
        {
            if (onDisk < frame)
                diskLosses.push_back ({ onDisk, frame - onDisk, true });
            frame = onDisk;
        }
        WavHeaderRescue::complete (file, sampleRate);
    }
    firstFrameRefused.store (frame, std::memory_order_relaxed);
}

void TakeWriter::updateHeader()
{
    if (firstFrameRefused.load (std::memory_order_relaxed) < 0)
        writer->flush();
}

std::vector<TakeWriter::Loss> TakeWriter::finish()
{
    if (writer == nullptr)
        return {};

    // No block comes any more: what the FIFO holds, then the silence still owed behind it.
    drainThread.removeTimeSliceClient (this);
    drainFifo();
    if (pendingSilence > 0)
    {
        const std::lock_guard<std::mutex> lock (piecesLock);
        appendSilence (pendingSilence);
        pendingSilence = 0;
    }

    for (auto& piece : pieces)
        writePiece (*piece, piece->written, piece->frames);
    while (! pieces.empty())
    {
        recycle (std::move (pieces.front()));
        pieces.pop_front();
    }

    if (spare != nullptr)
    {
        spare.reset();
        budget.used.fetch_sub (pieceBytes);
    }

    // Completes the header and closes the file.
    writer.reset();

    // A disk that cut the last write short refused nothing the writer saw: the file tells.
    if (file != juce::File())
    {
        if (const auto onDisk = WavHeaderRescue::framesIn (file, sampleRate); onDisk >= 0 && onDisk < getFramesOnDisk())
        {
            if (firstFrameRefused.load (std::memory_order_relaxed) < 0)
            {
                firstFrameRefused.store (onDisk, std::memory_order_relaxed);
                diskLosses.push_back ({ onDisk, getFramesOnDisk() - onDisk, true });
            }
        }
        if (firstFrameRefused.load (std::memory_order_relaxed) >= 0)
            WavHeaderRescue::complete (file, sampleRate);
    }

    std::vector<Loss> all (audioLosses, audioLosses + numAudioLosses);
    all.insert (all.end(), drainLosses.begin(), drainLosses.end());
    all.insert (all.end(), diskLosses.begin(), diskLosses.end());
    std::sort (all.begin(), all.end(), [] (const Loss& a, const Loss& b) { return a.start < b.start; });

    // Ranges of one kind that touch (lost by the audio thread, then by the drain) are one place.
    std::vector<Loss> joined;
    for (const auto& loss : all)
    {
        if (! joined.empty() && loss.notWritten == joined.back().notWritten && loss.start <= joined.back().start + joined.back().length)
            joined.back().length = std::max (joined.back().length, loss.start + loss.length - joined.back().start);
        else
            joined.push_back (loss);
    }
    return joined;
}
