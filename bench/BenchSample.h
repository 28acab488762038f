#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace benchdata
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

/** A 24-bit WAV of some seconds with some movement in it (stereo, or mono from the left channel's
    signal; another variant moves at other speeds), in a temporary file the caller deletes. */
inline juce::File writeSampleFile (int channels = 2, int seconds = 2, int variant = 0)
{
    auto file = juce::File::createTempFile (".wav");
    juce::AudioBuffer<float> sample (channels, (int) kRate * seconds);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (c, i, 0.2f * std::sin (0.003f * (float) i * (float) (c + 1 + variant)) + 0.05f * std::sin (0.11f * (float) i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), kRate, (unsigned int) channels, 24, {}, 0));
    writer->writeFromAudioSampleBuffer (sample, 0, sample.getNumSamples());
    return file;
}
} // namespace benchdata
