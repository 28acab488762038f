#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Writes small audio files for tests with JUCE's own writers. */
namespace testaudio
{
/** Writes `numSamples` frames of a constant `value` per channel (a sine when `value` is negative
    is not needed anywhere yet). The format follows the file's extension: .wav, .aif/.aiff,
    .flac or .ogg. Returns false when no writer could be made. */
bool writeConstant (const juce::File& file, int numChannels, int numSamples, double sampleRate, float value);

/** Writes the given buffer at the given rate. */
bool writeBuffer (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample = 24);
} // namespace testaudio
