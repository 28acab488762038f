#include "audio/AudioFileLoader.h"

#include "audio/NonFinite.h"
#include "model/RegularFile.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include <FLAC/stream_decoder.h>
#include <vorbis/vorbisfile.h>

namespace
{
bool isUncompressedPcm (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName();
}

bool isFlac (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::FlacAudioFormat().getFormatName();
}

bool isOggVorbis (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::OggVorbisAudioFormat().getFormatName();
}

/** The most frames a file of this many bytes can hold in the reader's format, from what every
    unit of the format must carry. Bounds for the compressed formats are loose on purpose: no
    real file comes near them, and a header claiming more is a lie. */
juce::int64 mostFramesIn (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto channels = (juce::int64) reader.numChannels;

    if (isUncompressedPcm (reader))
        return fileBytes / juce::jmax<juce::int64> (1, channels * (juce::int64) (reader.bitsPerSample / 8));

    // A FLAC frame decodes to at most 65536 samples and carries at least a 6-byte header (sync
    // and fields, a one-byte frame number, its CRC-8), a subframe header byte per channel and a
    // CRC-16.
    if (isFlac (reader))
        return (fileBytes / (6 + channels + 2) + 1) * 65536;

    // A Vorbis audio packet decodes to at most 4096 samples (half the largest block) and takes
    // at least one byte of data and one lacing byte of its page.
    if (isOggVorbis (reader))
        return (fileBytes / 2 + 1) * 4096;

    return std::numeric_limits<juce::int64>::max();
}

/** The fields the decoder relies on, checked before anything is allocated. A WAV or AIFF reader
    decodes only 8, 16, 24 and 32 bits (floats only at 32) and loops over frames that must fit
    its buffer; a claimed length is believed only when the file can hold it. */
bool decoderCanHonour (const juce::AudioFormatReader& reader, juce::int64 fileBytes)
{
    const auto channels = (juce::int64) reader.numChannels;
    const auto length = reader.lengthInSamples;

    if (channels < 1 || channels > AudioFileLoader::maxChannels)
        return false;
    // Below 1 kHz nothing is audio the engine plays; such a rate also lets a WAV header's byte
    // rate give a frame larger than the reader's buffer, which it would then loop on for ever.
    if (! std::isfinite (reader.sampleRate) || reader.sampleRate < 1000.0 || reader.sampleRate > 1.0e6)
        return false;
    if (length < 0 || length > std::numeric_limits<int>::max()
        || length * channels > AudioFileLoader::maxDecodedBytes / (juce::int64) sizeof (float))
        return false;

    if (isUncompressedPcm (reader))
    {
        const auto bits = reader.bitsPerSample;
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            return false;
        if (reader.usesFloatingPointData && bits != 32)
            return false;
    }

    return length <= mostFramesIn (reader, fileBytes);
}

/** JUCE's AIFF reader reads as many markers and comments as a MARK or COMT chunk's count says
    (up to 65535, each into its metadata), however short the chunk or the file: a file of such
    chunks keeps it busy for minutes. Every entry takes at least 8 bytes, so a count that the
    chunk's bytes cannot hold is a lie. The chunks are walked as that reader walks them. */
bool aiffCountsFitTheirChunks (juce::InputStream& in)
{
    const auto tag = [] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };
    if (in.readInt() != tag ("FORM"))
        return true; // not read as AIFF at all
    const auto formLength = in.readIntBigEndian();
    const auto end = in.getPosition() + formLength;
    if (const auto kind = in.readInt(); kind != tag ("AIFF") && kind != tag ("AIFC"))
        return true;

    while (in.getPosition() < end && ! in.isExhausted())
    {
        const auto type = in.readInt();
        const auto length = (juce::uint32) in.readIntBigEndian();
        const auto chunkEnd = in.getPosition() + length;
        const auto present = juce::jmin ((juce::int64) length, in.getTotalLength() - in.getPosition()); // of a chunk cut short
        if (type == tag ("MARK") || type == tag ("COMT"))
            if (2 + 8 * (juce::int64) (juce::uint16) in.readShortBigEndian() > present)
                return false;
        in.setPosition (chunkEnd + (chunkEnd & 1));
    }
    return true;
}

/** JUCE's WAV reader builds a speaker layout from an extensible header before anything can be
    checked, naming one speaker per channel beyond the mask: past 128 such channels it forms
    speaker values its own enum cannot hold. The engine refuses files of more than maxChannels
    channels anyway, so such a header is refused before that reader sees it. */
bool wavChannelsWithinLimit (juce::InputStream& in)
{
    const auto tag = [] (const char* name) { return (int) juce::ByteOrder::littleEndianInt (name); };
    if (const auto riff = in.readInt(); riff != tag ("RIFF") && riff != tag ("RF64"))
        return true; // not read as WAV at all
    in.skipNextBytes (4);
    if (in.readInt() != tag ("WAVE"))
        return true;

    while (! in.isExhausted())
    {
        const auto type = in.readInt();
        const auto length = (juce::uint32) in.readInt();
        const auto chunkEnd = in.getPosition() + length;
        if (type == tag ("fmt "))
        {
            in.skipNextBytes (2); // the format tag
            return (juce::uint16) in.readShort() <= AudioFileLoader::maxChannels;
        }
        in.setPosition (chunkEnd + (chunkEnd & 1));
    }
    return true;
}

/** A reader of the format the file's name claims, reading through the opened file. */
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file, const RegularFile& opened)
{
    if (! opened.isOpen())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;
        if (format->getFormatName() == juce::AiffAudioFormat().getFormatName() && ! aiffCountsFitTheirChunks (*opened.createInputStream()))
            return {};
        if (format->getFormatName() == juce::WavAudioFormat().getFormatName() && ! wavChannelsWithinLimit (*opened.createInputStream()))
            return {};

        if (std::unique_ptr<juce::AudioFormatReader> reader { format->createReaderFor (opened.createInputStream().release(), true) })
        {
            if (! decoderCanHonour (*reader, opened.getSize()))
                return {};
            return reader;
        }
    }
    return {};
}

/** Frames from a decoder that hands over blocks until its stream ends. The buffer grows with what
    actually arrives, never past the claimed length, so a header that lies within the file's
    bound costs what the file holds, not what it claims. */
class DecodedFrames
{
public:
    DecodedFrames (int channels, juce::int64 claimedFrames) : limit ((int) claimedFrames)
    {
        buffer.setSize (channels, juce::jmin (limit, 1 << 16));
        buffer.clear();
    }

    /** Appends a block (samples times scale); false once the claimed length is reached. */
    template <typename Sample>
    bool append (const Sample* const* channels, int numChannels, int numFrames, float scale)
    {
        const auto n = juce::jmin (numFrames, limit - frames);
        if (frames + n > buffer.getNumSamples())
            buffer.setSize (buffer.getNumChannels(),
                            (int) juce::jmin ((juce::int64) limit, juce::jmax ((juce::int64) frames + n, 2 * (juce::int64) buffer.getNumSamples())),
                            true, true);

        for (int c = 0; c < juce::jmin (numChannels, buffer.getNumChannels()); ++c)
        {
            auto* dest = buffer.getWritePointer (c, frames);
            for (int i = 0; i < n; ++i)
                dest[i] = (float) channels[c][i] * scale;
        }
        frames += n;
        return frames < limit;
    }

    /** What arrived, at its own length. */
    juce::AudioBuffer<float> take()
    {
        if (frames < buffer.getNumSamples())
        {
            juce::AudioBuffer<float> exact (buffer.getNumChannels(), frames);
            for (int c = 0; c < exact.getNumChannels(); ++c)
                exact.copyFrom (c, 0, buffer, c, 0, frames);
            return exact;
        }
        return std::move (buffer);
    }

private:
    juce::AudioBuffer<float> buffer;
    int frames = 0, limit;
};

/** Decodes a FLAC stream to its real end. */
bool decodeFlac (juce::InputStream& in, DecodedFrames& out)
{
    struct Client
    {
        juce::InputStream& in;
        DecodedFrames& out;
        bool failed = false;
    } client { in, out };

    const auto read = [] (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) -> FLAC__StreamDecoderReadStatus {
        auto& c = *static_cast<Client*> (data);
        if (*bytes == 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        const auto got = c.in.read (buffer, (int) juce::jmin<size_t> (*bytes, 1 << 20));
        *bytes = (size_t) juce::jmax (0, got);
        return got > 0 ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };

    const auto write = [] (const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const channels[],
                           void* data) -> FLAC__StreamDecoderWriteStatus {
        auto& c = *static_cast<Client*> (data);
        const auto bits = (int) frame->header.bits_per_sample;
        try
        {
            if (bits >= 1 && bits <= 32
                && c.out.append (channels, (int) frame->header.channels, (int) frame->header.blocksize,
                                 (float) std::ldexp (1.0, 1 - bits)))
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
        }
        catch (const std::bad_alloc&)
        {
            c.failed = true;
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    };
    const auto error = [] (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {};

    auto* decoder = FLAC__stream_decoder_new();
    if (decoder == nullptr)
        return false;
    // Every frame is read once, front to back, and decoding stops where the data does.
    if (FLAC__stream_decoder_init_stream (decoder, read, nullptr, nullptr, nullptr, nullptr, write, nullptr, error, &client)
        == FLAC__STREAM_DECODER_INIT_STATUS_OK)
        FLAC__stream_decoder_process_until_end_of_stream (decoder);
    FLAC__stream_decoder_delete (decoder);
    return ! client.failed;
}

/** Decodes an Ogg Vorbis stream to its real end. */
bool decodeOggVorbis (juce::InputStream& in, DecodedFrames& out)
{
    ov_callbacks callbacks {};
    callbacks.read_func = [] (void* buffer, size_t size, size_t count, void* source) -> size_t {
        const auto wanted = size == 0 ? 0 : juce::jmin<size_t> (count, (size_t) (1 << 20) / size);
        const auto got = static_cast<juce::InputStream*> (source)->read (buffer, (int) (wanted * size));
        return got > 0 ? (size_t) got / size : 0;
    };
    callbacks.seek_func = [] (void* source, ogg_int64_t offset, int whence) -> int {
        auto& s = *static_cast<juce::InputStream*> (source);
        const auto base = whence == SEEK_CUR ? s.getPosition() : whence == SEEK_END ? s.getTotalLength()
                                                                                    : 0;
        return s.setPosition (base + offset) ? 0 : -1;
    };
    callbacks.tell_func = [] (void* source) -> long { return (long) static_cast<juce::InputStream*> (source)->getPosition(); };

    OggVorbis_File stream;
    if (ov_open_callbacks (&in, &stream, nullptr, 0, callbacks) != 0)
        return false;

    bool failed = false;
    for (;;)
    {
        float** channels = nullptr;
        int section = 0;
        const auto n = ov_read_float (&stream, &channels, 4096, &section);
        if (n == OV_HOLE)
            continue; // a gap in the pages: what follows still plays
        if (n <= 0)
            break;

        const auto* info = ov_info (&stream, section);
        try
        {
            if (info == nullptr || ! out.append (channels, info->channels, (int) n, 1.0f))
                break;
        }
        catch (const std::bad_alloc&)
        {
            failed = true;
            break;
        }
    }
    ov_clear (&stream);
    return ! failed;
}

std::shared_ptr<const DecodedAudio> decode (const juce::File& file, bool monoMix)
{
    const RegularFile opened (file);
    auto reader = openReader (file, opened);
    if (reader == nullptr)
        return {};

    const auto channels = (int) reader->numChannels;
    const auto length = (int) reader->lengthInSamples;
    auto decoded = std::make_shared<DecodedAudio>();
    decoded->sampleRate = reader->sampleRate;

    try
    {
        juce::AudioBuffer<float> whole;

        // The compressed readers trust the claimed length (and fill its rest with silence):
        // these streams are decoded to where their data ends.
        if (isFlac (*reader) || isOggVorbis (*reader))
        {
            DecodedFrames frames (channels, length);
            const auto in = opened.createInputStream();
            if (! (isFlac (*reader) ? decodeFlac (*in, frames) : decodeOggVorbis (*in, frames)))
                return {};
            whole = frames.take();
        }
        else
        {
            whole.setSize (channels, length);
            if (! reader->read (&whole, 0, length, 0, true, true))
                return {};
        }

        NonFinite::clear (whole);
        if (monoMix && whole.getNumChannels() > 1)
            whole = AudioFileLoader::mixToMono (whole);
        decoded->buffer = std::move (whole);
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }

    return decoded;
}

/** Decoded files still held by someone, keyed by path and form. */
struct SharedDecodes
{
    struct Entry
    {
        RegularFile::Stamp version; // the same path with another stamp is another file
        std::weak_ptr<const DecodedAudio> decoded;
    };

    std::mutex lock;
    std::map<std::pair<juce::String, bool>, Entry> entries;

    static SharedDecodes& get()
    {
        static SharedDecodes instance;
        return instance;
    }
};
} // namespace

bool AudioFileLoader::canRead (const juce::File& file)
{
    return openReader (file, RegularFile (file)) != nullptr;
}

std::shared_ptr<const DecodedAudio> AudioFileLoader::load (const juce::File& file, bool monoMix)
{
    auto& shared = SharedDecodes::get();
    const std::pair key { file.getFullPathName(), monoMix };
    const auto version = RegularFile::stampOf (file);

    // Held while decoding, so two loads of one file decode it once.
    const std::lock_guard<std::mutex> guard (shared.lock);

    for (auto it = shared.entries.begin(); it != shared.entries.end();)
        it = it->second.decoded.expired() ? shared.entries.erase (it) : std::next (it);

    if (const auto it = shared.entries.find (key); it != shared.entries.end() && it->second.version == version)
        if (auto existing = it->second.decoded.lock())
            return existing;

    std::shared_ptr<const DecodedAudio> decoded;

    // A mono mix of a file whose channels are held already is made from them, not decoded again.
    if (const auto whole = shared.entries.find ({ key.first, false }); monoMix && whole != shared.entries.end()
                                                                       && whole->second.version == version)
        if (const auto channels = whole->second.decoded.lock())
        {
            if (channels->buffer.getNumChannels() <= 1)
                decoded = channels;
            else
                try
                {
                    decoded = std::make_shared<DecodedAudio> (DecodedAudio { AudioFileLoader::mixToMono (channels->buffer), channels->sampleRate });
                }
                catch (const std::bad_alloc&)
                {
                    return {};
                }
        }

    if (decoded == nullptr)
        decoded = decode (file, monoMix);
    if (decoded != nullptr)
        shared.entries[key] = { version, decoded };
    return decoded;
}

juce::AudioBuffer<float> AudioFileLoader::mixToMono (const juce::AudioBuffer<float>& buffer)
{
    const auto channels = buffer.getNumChannels();
    if (channels <= 1)
        return buffer;

    juce::AudioBuffer<float> mono (1, buffer.getNumSamples());
    mono.clear();
    for (int c = 0; c < channels; ++c)
        mono.addFrom (0, 0, buffer, c, 0, buffer.getNumSamples(), 1.0f / (float) channels);
    return mono;
}
