#include "audio/TakeWriter.h"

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

/** The writer the FIFO drains into, on the drain thread: it keeps the blocks in memory for the
    disk thread. Takes floats as they are. */
class TakeWriter::DrainSink : public juce::AudioFormatWriter
{
public:
    DrainSink (TakeWriter& t, double rate) : juce::AudioFormatWriter (nullptr, "Memory", rate, 2, 32), take (t)
    {
        usesFloatingPointData = true;
    }

    bool write (const int** samples, int numFrames) override
    {
        take.keep (reinterpret_cast<const float*> (samples[0]), reinterpret_cast<const float*> (samples[1]), numFrames);
        return true;
    }

private:
    TakeWriter& take;
};

TakeWriter::TakeWriter (std::unique_ptr<juce::AudioFormatWriter> w, juce::TimeSliceThread& drainThread, MemoryBudget& b,
                        const juce::AudioBuffer<float>& silenceToWrite, int fifoFrames)
    : writer (std::move (w)), budget (b), silence (silenceToWrite)
{
    jassert (silence.getNumChannels() >= 2 && silence.getNumSamples() > 0);
    threadedWriter = std::make_unique<juce::AudioFormatWriter::ThreadedWriter> (new DrainSink (*this, writer->getSampleRate()),
                                                                                drainThread, fifoFrames);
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

    // The writer takes a block whole or not at all.
    if (pendingSilence == 0 && threadedWriter->write (channels, numFrames))
    {
        framesQueued.fetch_add (numFrames);
        framesAppended += numFrames;
        return true;
    }

    // No room: the block is lost, and silence of its length is owed in its place.
    if (! isSilent (channels[0], numFrames) || ! isSilent (channels[1], numFrames))
        noteAudioLoss (framesAppended, numFrames);
    pendingSilence += numFrames;
    framesAppended += numFrames;
    return false;
}

void TakeWriter::writeSilence (juce::int64 numFrames) noexcept
{
    if (numFrames <= 0)
        return;

    pendingSilence += numFrames;
    framesAppended += numFrames;
    pushPendingSilence();
}

void TakeWriter::pushPendingSilence() noexcept
{
    // In pieces of the silence buffer, as far as the FIFO has room; the rest stays owed.
    while (pendingSilence > 0)
    {
        const auto count = (int) std::min<juce::int64> (pendingSilence, silence.getNumSamples());
        if (! threadedWriter->write (silence.getArrayOfReadPointers(), count))
            return;
        framesQueued.fetch_add (count);
        pendingSilence -= count;
    }
}

void TakeWriter::noteAudioLoss (juce::int64 start, juce::int64 length) noexcept
{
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
            addLoss (diskLosses, getFramesOnDisk(), count, true);

        framesOnDisk.fetch_add (count, std::memory_order_relaxed);
        done += count;
    }
}

std::vector<TakeWriter::Loss> TakeWriter::finish()
{
    if (writer == nullptr)
        return {};

    // No block comes any more: what the FIFO holds (its writer drains it into memory here as it
    // goes), then the silence still owed behind it.
    threadedWriter.reset();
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
