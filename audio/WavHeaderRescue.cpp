#include "audio/WavHeaderRescue.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
constexpr int channels = 2, bits = 24, frameBytes = channels * bits / 8;

/** The header JUCE's writer begins such a file with: sizes for no frames, "data" last. */
juce::MemoryBlock beginningHeader (double sampleRate)
{
    juce::MemoryBlock header;
    auto* out = new juce::MemoryOutputStream (header, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (out, sampleRate, channels, bits, {}, 0));
    if (writer == nullptr)
    {
        delete out;
        return {};
    }
    writer.reset(); // writes the header again, still for no frames
    return header;
}

/** The RF64 header JUCE's writer ends a file of more than 4 GiB with; as long as `riff`'s. */
juce::MemoryBlock rf64Header (double sampleRate, juce::int64 riffBytes, juce::int64 dataBytes)
{
    static const juce::uint8 pcm[] { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
    juce::MemoryOutputStream out;
    out.write ("RF64", 4);
    out.writeInt (-1);
    out.write ("WAVEds64", 8);
    out.writeInt (28);
    out.writeInt64 (riffBytes);
    out.writeInt64 (dataBytes);
    out.writeRepeatedByte (0, 12); // sample count and table length, as JUCE leaves them
    out.write ("fmt ", 4);
    out.writeInt (40);
    out.writeShort ((short) (juce::uint16) 0xfffe); // WAVE_FORMAT_EXTENSIBLE
    out.writeShort (channels);
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) (frameBytes * sampleRate));
    out.writeShort (frameBytes);
    out.writeShort (bits);
    out.writeShort (22);
    out.writeShort (bits);
    out.writeInt (0); // no channel mask for stereo
    out.write (pcm, sizeof (pcm));
    out.write ("data", 4);
    out.writeInt (-1);
    return out.getMemoryBlock();
}

void putInt32 (juce::MemoryBlock& block, size_t at, juce::uint32 value)
{
    for (size_t i = 0; i < 4; ++i)
        block[at + i] = (char) ((value >> (8 * i)) & 0xff);
}
} // namespace

juce::int64 WavHeaderRescue::framesIn (const juce::File& file, double sampleRate)
{
    const auto headerBytes = (juce::int64) beginningHeader (sampleRate).getSize();
    if (headerBytes < 12 || ! file.existsAsFile())
        return -1;
    return juce::jmax<juce::int64> (0, file.getSize() - headerBytes) / frameBytes;
}

bool WavHeaderRescue::complete (const juce::File& file, double sampleRate)
{
    auto header = beginningHeader (sampleRate);
    const auto headerBytes = (juce::int64) header.getSize();
    if (headerBytes < 12 || ! file.existsAsFile())
        return false;

    const auto dataBytes = juce::jmax<juce::int64> (0, file.getSize() - headerBytes) / frameBytes * frameBytes;
    const auto riffBytes = headerBytes - 8 + dataBytes;

    if (riffBytes <= 0xffffffffLL)
    {
        putInt32 (header, 4, (juce::uint32) riffBytes);
        putInt32 (header, (size_t) headerBytes - 4, (juce::uint32) dataBytes);
    }
    else
    {
        header = rf64Header (sampleRate, riffBytes, dataBytes);
        if ((juce::int64) header.getSize() != headerBytes)
            return false; // JUCE lays its header out otherwise: no guess at it
    }

    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.setPosition (0) || ! out.write (header.getData(), header.getSize()))
        return false;

    // Whole frames only: a partial last one would be read as the start of a frame that is not there.
    return out.setPosition (headerBytes + dataBytes) && out.truncate().wasOk();
}
