#include "audio/AudioFileLoader.h"

#include "audio/NonFinite.h"
#include "model/FileKind.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include <sys/stat.h>

namespace
{
bool isUncompressedPcm (const juce::AudioFormatReader& reader)
{
    const auto name = reader.getFormatName();
    return name == juce::WavAudioFormat().getFormatName() || name == juce::AiffAudioFormat().getFormatName();
}

/** The fields the decoder relies on, checked before anything is allocated. A WAV or AIFF reader
    decodes only 8, 16, 24 and 32 bits (floats only at 32) and loops over frames that must fit
    its buffer; its claimed length is believed only when the file can hold it. */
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
        if (length * channels * (juce::int64) (bits / 8) > fileBytes)
            return false;
    }

    return true;
}

std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    if (! FileKind::isRegularFile (file))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr || ! decoderCanHonour (*reader, file.getSize()))
        return {};
    return reader;
}

std::shared_ptr<const DecodedAudio> decode (const juce::File& file, bool monoMix)
{
    auto reader = openReader (file);
    if (reader == nullptr)
        return {};

    const auto length = (int) reader->lengthInSamples;
    auto decoded = std::make_shared<DecodedAudio>();
    decoded->sampleRate = reader->sampleRate;

    try
    {
        juce::AudioBuffer<float> whole ((int) reader->numChannels, length);
        if (! reader->read (&whole, 0, length, 0, true, true))
            return {};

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

/** What tells one version of a file from another: the same path with another size, time of
    change (to the nanosecond) or inode is another file. */
struct FileVersion
{
    juce::int64 size = -1, modifiedNs = 0;
    juce::uint64 device = 0, inode = 0;

    static FileVersion of (const juce::File& file)
    {
        FileVersion v;
        struct stat info {};
        if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0)
            v = { (juce::int64) info.st_size, (juce::int64) info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec,
                  (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
        return v;
    }

    bool operator== (const FileVersion&) const = default;
};

/** Decoded files still held by someone, keyed by path and form. */
struct SharedDecodes
{
    struct Entry
    {
        FileVersion version;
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
    return openReader (file) != nullptr;
}

std::shared_ptr<const DecodedAudio> AudioFileLoader::load (const juce::File& file, bool monoMix)
{
    auto& shared = SharedDecodes::get();
    const std::pair key { file.getFullPathName(), monoMix };
    const auto version = FileVersion::of (file);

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
