// libFuzzer target for the audio-file loader: any bytes, in a file named as a WAV, AIFF, FLAC or
// Ogg Vorbis file, either give nothing or decoded audio within the loader's bounds, every sample
// finite, without a fault.

#include "audio/AudioFileLoader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
/** The extension the data's own signature asks for; otherwise one chosen by its length, so every
    reader sees every kind of data. */
const char* extensionFor (const std::uint8_t* data, std::size_t size)
{
    const auto startsWith = [&] (const char* magic) { return size >= 4 && std::memcmp (data, magic, 4) == 0; };
    if (startsWith ("RIFF"))
        return "wav";
    if (startsWith ("FORM"))
        return "aiff";
    if (startsWith ("fLaC"))
        return "flac";
    if (startsWith ("OggS"))
        return "ogg";
    static const char* const any[] { "wav", "aiff", "flac", "ogg" };
    return any[size % 4];
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // A folder of this process's own, gone again when it exits.
    static const struct Folder
    {
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
        const juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("TolvoAudioFuzz-" + juce::String ((int) ::getpid()));
    } folder;
    const auto file = folder.dir.getChildFile (juce::String ("input.") + extensionFor (data, size));
    if (! file.replaceWithData (data, size))
        std::abort();

    const bool readable = AudioFileLoader::canRead (file);
    for (const bool monoMix : { false, true })
    {
        const auto decoded = AudioFileLoader::load (file, monoMix);
        if (decoded == nullptr)
            continue;

        const auto& buffer = decoded->buffer;
        if (! readable || buffer.getNumChannels() < 1 || buffer.getNumChannels() > AudioFileLoader::maxChannels
            || (monoMix && buffer.getNumChannels() != 1)
            || (juce::int64) buffer.getNumChannels() * buffer.getNumSamples() * (juce::int64) sizeof (float) > AudioFileLoader::maxDecodedBytes)
            std::abort();

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (c, i)))
                    std::abort();
    }

    file.deleteFile();
    return 0;
}
