#include "audio/SpaceObjectProcessor.h"

#include <limits>

SpaceObjectProcessor::SpaceObjectProcessor (AtomicPosition& position)
    : EngineProcessorBase (stereoOutput()), objectPosition (position)
{
    formatManager.registerBasicFormats();
}

SpaceObjectProcessor::~SpaceObjectProcessor() = default;

void SpaceObjectProcessor::setFileData (juce::AudioBuffer<float>&& buffer, double newFileSampleRate)
{
    sampleWillChange();
    fileBuffer = std::move (buffer);
    buffer.setSize (0, 0); // a moved-from buffer is left in an unspecified state: make it empty
    adaptLoadedSample (fileBuffer);
    length = fileBuffer.getNumChannels() > 0 ? fileBuffer.getNumSamples() : 0;
    fileSampleRate = newFileSampleRate;
    computeWaveformPeaks();
    sampleChanged();
}

void SpaceObjectProcessor::loadFile (const juce::File& file)
{
    if (std::unique_ptr<juce::AudioFormatReader> reader { formatManager.createReaderFor (file) })
    {
        const auto frames = (int) std::min (reader->lengthInSamples, (juce::int64) std::numeric_limits<int>::max());
        juce::AudioBuffer<float> decoded ((int) reader->numChannels, frames);
        reader->read (&decoded, 0, frames, 0, true, true);
        setFileData (std::move (decoded), reader->sampleRate);
        return;
    }

    sampleWillChange();
    fileBuffer.setSize (0, 0);
    length = 0;
    waveformPeaks.clear();
    sampleChanged();
}

void SpaceObjectProcessor::computeWaveformPeaks()
{
    waveformPeaks.assign ((size_t) numWaveformPeaks, 0.0f);

    if (length <= 0)
        return;

    for (int j = 0; j < numWaveformPeaks; ++j)
    {
        // 64-bit products: bucket × length passes 32 bits for long files.
        const auto first = (int) ((juce::int64) j * length / numWaveformPeaks);
        const auto last = (int) std::min ((juce::int64) (j + 1) * length / numWaveformPeaks, (juce::int64) length);

        if (last > first)
            waveformPeaks[(size_t) j] = fileBuffer.getMagnitude (first, last - first);
    }
}
