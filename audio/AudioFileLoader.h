#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "audio/DecodedAudio.h"

#include <memory>

/** The one way audio files come into the system. It opens only regular files (a FIFO would block
    the message thread, a device never ends), refuses a stream whose format fields the decoder
    cannot honour or whose claimed length the file cannot hold, decodes a compressed stream only
    as far as its data goes, and makes every decoded sample finite. Objects naming the same file (same path, size and modification time) share one
    decoded copy, decoded once; a mono mix is shared the same way.

    Message thread (the cache is guarded, so other threads may use it too). */
class AudioFileLoader
{
public:
    /** Largest decoded file held in memory (all channels, 32-bit samples). */
    static constexpr juce::int64 maxDecodedBytes = juce::int64 (1) << 30;
    static constexpr int maxChannels = 64;

    /** True when the file opens as audio this loader would decode; decodes nothing. */
    static bool canRead (const juce::File& file);

    /** The decoded file, shared with every other holder of the same file in the same form;
        null when it cannot be read. With monoMix the channels are averaged into one. */
    static std::shared_ptr<const DecodedAudio> load (const juce::File& file, bool monoMix);

    /** The average of the buffer's channels (the buffer itself when it has at most one). */
    static juce::AudioBuffer<float> mixToMono (const juce::AudioBuffer<float>& buffer);

    AudioFileLoader() = delete;
};
