/*
 * Turns sample buffers or raw bytes into files in one temporary folder. That folder lasts only as
 * long as the object, so returned files must be used before it goes. Writing a name again replaces
 * the earlier file.
 */
#include "support/TestAudioFiles.h"

TestAudioFiles::TestAudioFiles()
    : folder (juce::File::createTempFile ("tolvo-audio"))
{
    folder.createDirectory();
}

TestAudioFiles::~TestAudioFiles()
{
    folder.deleteRecursively();
}

juce::File TestAudioFiles::write (const juce::String& name, const juce::String& extension,
                                  const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    std::unique_ptr<juce::AudioFormat> format;
    int bits = 24;
    int quality = 0;

    if (extension == "wav")
    {
        format = std::make_unique<juce::WavAudioFormat>();
        bits = 32;
    }
    else if (extension == "aiff")
        format = std::make_unique<juce::AiffAudioFormat>();
    else if (extension == "flac")
        format = std::make_unique<juce::FlacAudioFormat>();
    else
    {
        // Every other extension gets Vorbis data too; quality is an index, so the last of 11
        // options is 10.
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        bits = 16;
        quality = format->getQualityOptions().size() - 1;
    }

    auto file = folder.getChildFile (name + "." + extension);
    // An output stream on an existing file starts at its end, so old content would stay in front.
    file.deleteFile();

    auto stream = file.createOutputStream();
    jassert (stream != nullptr);

    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), bits, {}, quality));
    jassert (writer != nullptr);
    stream.release(); // the writer owns the stream now

    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    // The writer's destructor completes the file on return, before the caller can open it.
    return file;
}

juce::File TestAudioFiles::writeBytes (const juce::String& name, const void* data, size_t size)
{
    auto file = folder.getChildFile (name);
    // With a size of 0, JUCE deletes the file instead of leaving an empty one.
    file.replaceWithData (data, size);
    return file;
}

juce::AudioBuffer<float> TestAudioFiles::make (int channels, int frames, const std::function<float (int, int)>& value)
{
    juce::AudioBuffer<float> b (channels, frames);
    // Channel by channel: 2 channels of 2 frames ask for (0, 0), (0, 1), (1, 0), (1, 1).
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, value (c, i));
    return b;
}

juce::AudioBuffer<float> TestAudioFiles::constant (int channels, int frames, float value)
{
    return make (channels, frames, [value] (int, int) { return value; });
}
