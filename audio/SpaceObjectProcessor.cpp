#include "audio/SpaceObjectProcessor.h"

#include "audio/AudioFileLoader.h"

SpaceObjectProcessor::SpaceObjectProcessor (AtomicPosition& position)
    : EngineProcessorBase (stereoOutput()), objectPosition (position)
{
}

SpaceObjectProcessor::~SpaceObjectProcessor() = default;

void SpaceObjectProcessor::setFileData (juce::AudioBuffer<float>&& buffer, double newFileSampleRate)
{
    auto decoded = std::make_shared<DecodedAudio>();
    decoded->buffer = std::move (buffer);
    buffer.setSize (0, 0); // a moved-from buffer is left in an unspecified state: make it empty
    decoded->sampleRate = newFileSampleRate;
    setSharedFileData (std::move (decoded));
}

void SpaceObjectProcessor::setSharedFileData (std::shared_ptr<const DecodedAudio> decoded)
{
    if (decoded != nullptr && wantsMonoSample() && decoded->buffer.getNumChannels() > 1)
    {
        auto mono = std::make_shared<DecodedAudio>();
        mono->buffer = AudioFileLoader::mixToMono (decoded->buffer);
        mono->sampleRate = decoded->sampleRate;
        decoded = std::move (mono);
    }

    sampleWillChange();
    sharedSample = std::move (decoded);

    if (sharedSample != nullptr && sharedSample->buffer.getNumChannels() > 0)
    {
        const auto& source = sharedSample->buffer;
        // The shared copy is read-only; the referring buffer only ever reads through these.
        fileBuffer = juce::AudioBuffer<float> (const_cast<float* const*> (source.getArrayOfReadPointers()),
                                               source.getNumChannels(), source.getNumSamples());
        length = source.getNumSamples();
        fileSampleRate = sharedSample->sampleRate;
        computeWaveformPeaks();
    }
    else
    {
        fileBuffer = juce::AudioBuffer<float>();
        length = 0;
        if (sharedSample != nullptr)
            computeWaveformPeaks();
        else
            waveformPeaks.clear();
    }

    sampleChanged();
}

void SpaceObjectProcessor::loadFile (const juce::File& file)
{
    setSharedFileData (AudioFileLoader::load (file, wantsMonoSample()));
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
