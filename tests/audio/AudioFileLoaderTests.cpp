#include <gtest/gtest.h>

#include "audio/AudioFileLoader.h"
#include "audio/GranularProcessor.h"
#include "audio/WaveLooperProcessor.h"
#include "support/TestAudioFiles.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace
{
struct WavFields
{
    int format = 1, channels = 1, sampleRate = 48000, byteRate = -1, bits = 16;
    juce::uint32 dataBytes = 0;
};

/** A WAV header with the given fields, then the payload (the data chunk may claim more). */
juce::MemoryBlock wav (WavFields f, const void* payload = nullptr, size_t payloadBytes = 0)
{
    juce::MemoryOutputStream out;
    const int blockAlign = f.channels * f.bits / 8;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + f.dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort ((short) f.format);
    out.writeShort ((short) f.channels);
    out.writeInt (f.sampleRate);
    out.writeInt (f.byteRate >= 0 ? f.byteRate : f.sampleRate * blockAlign);
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) f.bits);
    out.write ("data", 4);
    out.writeInt ((int) f.dataBytes);
    out.write (payload, payloadBytes);
    return out.getMemoryBlock();
}

/** An extensible WAV header (format 0xfffe, PCM) of the given channel count and speaker mask,
    then 64 zero bytes. */
juce::MemoryBlock extensibleWav (int channels, int mask)
{
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (4 + 8 + 40 + 8 + 64);
    out.write ("WAVEfmt ", 8);
    out.writeInt (40);
    out.writeShort ((short) 0xfffe);
    out.writeShort ((short) channels);
    out.writeInt (48000);
    out.writeInt (48000 * channels * 2);
    out.writeShort ((short) (channels * 2));
    out.writeShort (16);
    out.writeShort (22);
    out.writeShort (16);
    out.writeInt (mask);
    const juce::uint8 pcm[16] { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
    out.write (pcm, sizeof (pcm));
    out.write ("data", 4);
    out.writeInt (64);
    const char zeros[64] {};
    out.write (zeros, sizeof (zeros));
    return out.getMemoryBlock();
}

/** An AIFF header at 48 kHz with the given channel count and bit depth, then 64 zero bytes (the
    sound data chunk may claim more). */
juce::MemoryBlock aiff (short channels, short bits, int frames, int soundBytes = 8 + 64)
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 16 + 64);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (channels);
    out.writeIntBigEndian (frames);
    out.writeShortBigEndian (bits);
    const unsigned char rate48k[10] { 0x40, 0x0e, 0xbb, 0x80, 0, 0, 0, 0, 0, 0 };
    out.write (rate48k, sizeof (rate48k));
    out.write ("SSND", 4);
    out.writeIntBigEndian (soundBytes);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    for (int i = 0; i < 64; ++i)
        out.writeByte (0);
    return out.getMemoryBlock();
}

/** The AIFF with chunks added at its end, its FORM size grown to hold them. */
juce::MemoryBlock withChunks (juce::MemoryBlock aiff, const juce::MemoryBlock& chunks)
{
    aiff.append (chunks.getData(), chunks.getSize());
    const auto formSize = (juce::uint32) aiff.getSize() - 8;
    for (int i = 0; i < 4; ++i)
        static_cast<juce::uint8*> (aiff.getData())[4 + i] = (juce::uint8) (formSize >> (24 - 8 * i));
    return aiff;
}

/** `count` chunks of the type, each only long enough for its entry count, which claims 65535. */
juce::MemoryBlock claimingChunks (const char* type, int count)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < count; ++i)
    {
        out.write (type, 4);
        out.writeIntBigEndian (2);
        out.writeShortBigEndian ((short) 0xffff);
    }
    return out.getMemoryBlock();
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** A FLAC file's bytes with its STREAMINFO (the first block, always) claiming `frames`. */
juce::MemoryBlock claimingFlac (juce::MemoryBlock flac, juce::uint64 frames)
{
    auto* b = static_cast<juce::uint8*> (flac.getData());
    b[21] = (juce::uint8) ((b[21] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        b[22 + i] = (juce::uint8) (frames >> (24 - 8 * i));
    return flac;
}

/** An Ogg file's bytes with its last page's granule position (where the stream ends, in frames)
    set to `frames`, and that page's checksum made right again. */
juce::MemoryBlock claimingOgg (juce::MemoryBlock ogg, juce::uint64 frames)
{
    auto* b = static_cast<juce::uint8*> (ogg.getData());
    const auto size = ogg.getSize();
    size_t page = size - 4;
    while (page > 0 && std::memcmp (b + page, "OggS", 4) != 0)
        --page;

    for (int i = 0; i < 8; ++i)
        b[page + 6 + (size_t) i] = (juce::uint8) (frames >> (8 * i));

    // CRC-32 with the polynomial 0x04c11db7, unreflected, over the page with a zero checksum.
    std::memset (b + page + 22, 0, 4);
    juce::uint32 crc = 0;
    for (auto i = page; i < size; ++i)
    {
        crc ^= (juce::uint32) b[i] << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        b[page + 22 + (size_t) i] = (juce::uint8) (crc >> (8 * i));
    return ogg;
}

/** Silence as an Ogg Vorbis file at the lowest quality: the most frames per byte it gives. */
juce::File quietestOgg (TestAudioFiles& files, const juce::String& name, int channels, int frames)
{
    juce::OggVorbisAudioFormat format;
    auto file = files.getFolder().getChildFile (name + ".ogg");
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), 48000.0, (unsigned int) channels, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (TestAudioFiles::constant (channels, frames, 0.0f), 0, frames);
    return file;
}
} // namespace

TEST (AudioFileLoader, RefusesWhatTheDecoderCannotHonourWithoutHangingOrAllocating)
{
    TestAudioFiles files;
    const char zeros[64] {};

    const std::pair<const char*, juce::MemoryBlock> cases[] {
        // Bits above 64 take the frame size from the byte rate: half a GiB per frame here.
        { "frame-from-byte-rate.wav", wav ({ 1, 1, 1, 0x20000004, 72, 0xfffffff0u }, zeros, sizeof (zeros)) },
        { "wide-frame.aiff", aiff (2, 32760, 16) },
        { "negative-bits.aiff", aiff (2, -8, 16) },
        { "12-bit.wav", wav ({ 1, 1, 48000, -1, 12, 64 }, zeros, sizeof (zeros)) },
        { "20-bit.wav", wav ({ 1, 2, 48000, -1, 20, 60 }, zeros, 60) },
        { "12-bit-float.wav", wav ({ 3, 1, 48000, -1, 12, 64 }, zeros, sizeof (zeros)) },
        { "20-bit.aiff", aiff (1, 20, 16) },
        // A 108-byte file whose data chunk claims half a GiB.
        { "claims-more.wav", wav ({ 1, 2, 48000, -1, 16, 0x20000000u }, zeros, sizeof (zeros)) },
        { "claims-more.aiff", aiff (2, 16, 100000000, 0x7ffffff0) },
        { "too-many-channels.wav", wav ({ 1, 65, 48000, -1, 8, 65 }, zeros, sizeof (zeros)) },
        // Refused before the reader names a speaker for each: past 128 unnamed ones it forms
        // values its speaker enum cannot hold (seen under UBSan).
        { "too-many-speakers.wav", extensibleWav (300, 0x3) },
        { "rate-1hz.wav", wav ({ 1, 1, 1, -1, 16, 64 }, zeros, sizeof (zeros)) },
        // Entry counts their chunks cannot hold, each read to its end by the reader.
        { "markers-beyond-their-chunks.aiff", withChunks (aiff (2, 16, 16), claimingChunks ("MARK", 20)) },
        { "comments-beyond-their-chunks.aiff", withChunks (aiff (2, 16, 16), claimingChunks ("COMT", 20)) },
    };

    for (const auto& [name, bytes] : cases)
    {
        const auto file = files.writeBytes (name, bytes.getData(), bytes.getSize());
        EXPECT_FALSE (AudioFileLoader::canRead (file)) << name;
        EXPECT_EQ (AudioFileLoader::load (file, false), nullptr) << name;
    }

    // The same headers with honest fields are read.
    const auto honest = wav ({ 1, 2, 48000, -1, 16, 64 }, zeros, sizeof (zeros));
    const auto good = AudioFileLoader::load (files.writeBytes ("honest.wav", honest.getData(), honest.getSize()), false);
    ASSERT_NE (good, nullptr);
    EXPECT_EQ (good->buffer.getNumSamples(), 16);
    const auto stereo = extensibleWav (2, 0x3);
    EXPECT_NE (AudioFileLoader::load (files.writeBytes ("extensible.wav", stereo.getData(), stereo.getSize()), false), nullptr);
    const auto goodAiff = aiff (2, 16, 16);
    EXPECT_NE (AudioFileLoader::load (files.writeBytes ("honest.aiff", goodAiff.getData(), goodAiff.getSize()), false), nullptr);
    juce::MemoryOutputStream marker; // one marker named "a"
    marker.write ("MARK", 4);
    marker.writeIntBigEndian (10);
    marker.writeShortBigEndian (1);
    marker.writeShortBigEndian (1);
    marker.writeIntBigEndian (0);
    marker.write ("\x01"
                  "a",
                  2);
    const auto marked = withChunks (goodAiff, marker.getMemoryBlock());
    EXPECT_NE (AudioFileLoader::load (files.writeBytes ("marked.aiff", marked.getData(), marked.getSize()), false), nullptr);
}

TEST (AudioFileLoader, OnlyRegularFilesAreOpened)
{
    TestAudioFiles files;
    const auto real = files.write ("real", "wav", TestAudioFiles::constant (1, 100, 0.25f));
    ASSERT_NE (AudioFileLoader::load (real, false), nullptr);

    // Each would block the reader (a FIFO without a writer) or never end (a device).
    const auto fifo = files.getFolder().getChildFile ("fifo.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto zero = files.getFolder().getChildFile ("zero.wav");
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zero, false));
    const auto folder = files.getFolder().getChildFile ("folder.wav");
    ASSERT_TRUE (folder.createDirectory());
    const auto link = files.getFolder().getChildFile ("link.wav");
    ASSERT_TRUE (real.createSymbolicLink (link, false));

    for (const auto& f : { fifo, zero, folder })
    {
        EXPECT_FALSE (AudioFileLoader::canRead (f)) << f.getFileName();
        EXPECT_EQ (AudioFileLoader::load (f, false), nullptr) << f.getFileName();
    }
    EXPECT_NE (AudioFileLoader::load (link, false), nullptr) << "a link to a regular file is one";
}

TEST (AudioFileLoader, DecodedSamplesAreFinite)
{
    TestAudioFiles files;
    const float samples[] { 0.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), -0.25f };
    const auto bytes = wav ({ 3, 1, 48000, -1, 32, sizeof (samples) }, samples, sizeof (samples));
    const auto decoded = AudioFileLoader::load (files.writeBytes ("nan.wav", bytes.getData(), bytes.getSize()), false);

    ASSERT_NE (decoded, nullptr);
    ASSERT_EQ (decoded->buffer.getNumSamples(), 5);
    const float expected[] { 0.5f, 0.0f, 0.0f, 0.0f, -0.25f };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (decoded->buffer.getSample (0, i), expected[i]) << i;
}

TEST (AudioFileLoader, ObjectsOnOneFileShareOneDecodedCopy)
{
    TestAudioFiles files;
    const auto file = files.write ("shared", "wav", TestAudioFiles::make (2, 1000, [] (int c, int) { return c == 0 ? 0.5f : -0.1f; }));

    AtomicPosition position;
    WaveLooperProcessor a (position), b (position);
    GranularProcessor cloudA (position), cloudB (position);
    a.loadFile (file);
    b.loadFile (file);
    cloudA.loadFile (file);
    cloudB.loadFile (file);

    const auto stereo = AudioFileLoader::load (file, false);
    const auto mono = AudioFileLoader::load (file, true);
    ASSERT_NE (stereo, nullptr);
    ASSERT_NE (mono, nullptr);
    EXPECT_EQ (stereo.use_count(), 3) << "both loopers and this test hold the one stereo copy";
    EXPECT_EQ (mono.use_count(), 3) << "both clouds and this test hold the one mono mix";
    EXPECT_EQ (stereo->buffer.getNumChannels(), 2);
    EXPECT_EQ (mono->buffer.getNumChannels(), 1);
    EXPECT_NEAR (mono->buffer.getSample (0, 10), 0.2f, 1e-6f);
    EXPECT_NEAR (cloudB.getWaveformPeaks()[10], 0.2f, 1e-6f);

    // A mono file's mix is the file itself.
    const auto monoFile = files.write ("mono", "wav", TestAudioFiles::constant (1, 100, 0.5f));
    const auto monoChannels = AudioFileLoader::load (monoFile, false);
    EXPECT_EQ (AudioFileLoader::load (monoFile, true), monoChannels);

    // Another file at the same path is decoded anew; the objects keep what they play.
    files.write ("shared", "wav", TestAudioFiles::constant (2, 1000, 0.75f));
    const auto fresh = AudioFileLoader::load (file, false);
    ASSERT_NE (fresh, nullptr);
    EXPECT_NE (fresh, stereo);
    EXPECT_EQ (fresh->buffer.getSample (0, 0), 0.75f);
    EXPECT_NEAR (a.getWaveformPeaks()[10], 0.5f, 1e-6f);
}

TEST (AudioFileLoader, ACompressedStreamClaimingMoreThanItsBytesCanHoldIsRefused)
{
    TestAudioFiles files;
    const auto tone = [] (int frames) { return TestAudioFiles::make (1, frames, [] (int, int i) { return 0.25f * std::sin (0.05f * (float) i); }); };
    const auto flac = bytesOf (files.write ("tone", "flac", tone (1000)));
    // Long enough for several pages: the first one's position stays true.
    const auto ogg = bytesOf (files.write ("tone", "ogg", tone (96000)));

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        int frames, slack; // frames 0: refused
    };

    // Some kilobytes claiming 250 million frames (a GB decoded, just below the cap) are refused.
    // A claim the file could hold is decoded as far as the data goes (an Ogg stream's last page
    // then no longer cuts the encoder's padding off its last block).
    const Case cases[] { { "honest.flac", claimingFlac (flac, 1000), 1000, 0 },
                         { "claims-more.flac", claimingFlac (flac, 250000000), 0, 0 },
                         { "claims-a-little-more.flac", claimingFlac (flac, 1000000), 1000, 0 },
                         { "honest.ogg", claimingOgg (ogg, 96000), 96000, 0 },
                         { "claims-more.ogg", claimingOgg (ogg, 250000000), 0, 0 },
                         { "claims-a-little-more.ogg", claimingOgg (ogg, 1000000), 96000, 2048 } };

    for (const auto& c : cases)
    {
        const auto file = files.writeBytes (c.name, c.bytes.getData(), c.bytes.getSize());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ (AudioFileLoader::canRead (file), c.frames > 0) << c.name;
        const auto decoded = AudioFileLoader::load (file, false);
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (1)) << c.name;
        ASSERT_EQ (decoded != nullptr, c.frames > 0) << c.name;
        if (decoded != nullptr)
        {
            EXPECT_GE (decoded->buffer.getNumSamples(), c.frames) << c.name;
            EXPECT_LE (decoded->buffer.getNumSamples(), c.frames + c.slack) << c.name;
            EXPECT_NEAR (decoded->buffer.getSample (0, 500), 0.25f * std::sin (25.0f), 0.01f) << c.name;
        }
    }
}

TEST (AudioFileLoader, RealCompressedFilesAreReadWhateverTheyHold)
{
    TestAudioFiles files;
    const auto tenSeconds = 10 * 48000;
    const auto stereoTone = TestAudioFiles::make (2, 4800, [] (int c, int i) { return (c == 0 ? 0.25f : -0.5f) * std::sin (0.05f * (float) i); });

    struct Case
    {
        juce::File file;
        juce::AudioBuffer<float> written;
        float tolerance;
    };

    // Long silence compresses best; a single frame is nearly all overhead.
    const auto silence = TestAudioFiles::constant (2, tenSeconds, 0.0f);
    const auto monoSilence = TestAudioFiles::constant (1, tenSeconds, 0.0f);
    const auto oneFrame = TestAudioFiles::constant (1, 1, 0.5f);
    // A FLAC stream written without its length (an encoder that could not go back to the header)
    // has 0 in its STREAMINFO's 36-bit sample count, at bytes 21 to 25.
    auto unknownLength = files.write ("unknown-length", "flac", stereoTone);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (unknownLength.loadFileAsData (bytes));
        auto* b = static_cast<juce::uint8*> (bytes.getData());
        b[21] &= 0xf0;
        for (int i = 22; i <= 25; ++i)
            b[i] = 0;
        ASSERT_TRUE (unknownLength.replaceWithData (bytes.getData(), bytes.getSize()));
    }

    const Case cases[] { { files.write ("silence", "flac", silence), silence, 0.0f },
                         { unknownLength, stereoTone, 1.0e-6f },
                         { files.write ("one-frame", "flac", oneFrame), oneFrame, 1.0e-6f },
                         { files.write ("tone", "flac", stereoTone), stereoTone, 1.0e-6f },
                         { quietestOgg (files, "silence", 2, tenSeconds), silence, 0.0f },
                         { quietestOgg (files, "silence-mono", 1, tenSeconds), monoSilence, 0.0f },
                         { quietestOgg (files, "one-frame", 1, 1), TestAudioFiles::constant (1, 1, 0.0f), 0.0f },
                         { files.write ("tone", "ogg", stereoTone), stereoTone, 0.01f } };

    for (const auto& c : cases)
    {
        const auto decoded = AudioFileLoader::load (c.file, false);
        ASSERT_NE (decoded, nullptr) << c.file.getFileName();
        ASSERT_EQ (decoded->buffer.getNumChannels(), c.written.getNumChannels()) << c.file.getFileName();
        ASSERT_EQ (decoded->buffer.getNumSamples(), c.written.getNumSamples()) << c.file.getFileName();
        for (int ch = 0; ch < c.written.getNumChannels(); ++ch)
            for (int i = 0; i < c.written.getNumSamples(); i += 97)
                ASSERT_NEAR (decoded->buffer.getSample (ch, i), c.written.getSample (ch, i), c.tolerance)
                    << c.file.getFileName() << " channel " << ch << " frame " << i;
    }
}
