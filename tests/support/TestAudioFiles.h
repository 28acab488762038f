#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

/** Audio files made by the tests themselves, with JUCE's own writers, in a temporary folder that
    goes away with the object. */
class TestAudioFiles
{
public:
    TestAudioFiles();
    ~TestAudioFiles();

    /** Writes the buffer as "<name>.<extension>": "wav" (32-bit float), "aiff" (24-bit), "flac"
        (24-bit) or "ogg" (Vorbis, best quality). */
    juce::File write (const juce::String& name, const juce::String& extension, const juce::AudioBuffer<float>& buffer,
                      double sampleRate = 48000.0);

    /** A file of raw bytes, for headers no writer would produce. */
    juce::File writeBytes (const juce::String& name, const void* data, size_t size);

    const juce::File& getFolder() const noexcept { return folder; }

    static juce::AudioBuffer<float> make (int channels, int frames, const std::function<float (int channel, int frame)>& value);
    static juce::AudioBuffer<float> constant (int channels, int frames, float value);

private:
    juce::File folder;
};
