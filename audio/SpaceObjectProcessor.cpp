/*
 * Hands a decoded sample to a source in two phases: prepareSample does the slow work on its own
 * data, then swapSample exchanges the result for the current sample between the sampleWillChange
 * and sampleChanged hooks. setFileData and loadFile both end in setSharedFileData, which runs the
 * two phases in turn. fileBuffer only points into sharedSample, so the two must change together.
 */
#include "audio/SpaceObjectProcessor.h"

#include "audio/AudioFileLoader.h"

#include <atomic>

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
    auto prepared = prepareSample (std::move (decoded));
    // The replaced sample comes back in prepared, so this reference to it is dropped as the
    // function returns.
    swapSample (prepared);
}

SpaceObjectProcessor::PreparedSample SpaceObjectProcessor::prepareSample (std::shared_ptr<const DecodedAudio> decoded) const
{
    // An already mono sample passes through as the same shared object; only a multichannel one
    // costs a new buffer.
    if (decoded != nullptr && wantsMonoSample() && decoded->buffer.getNumChannels() > 1)
    {
        auto mono = std::make_shared<DecodedAudio>();
        mono->buffer = AudioFileLoader::mixToMono (decoded->buffer);
        mono->sampleRate = decoded->sampleRate;
        decoded = std::move (mono);
    }

    PreparedSample prepared;
    if (decoded != nullptr)
        prepared.peaks = peaksOf (decoded->buffer);
    prepared.sample = std::move (decoded);
    return prepared;
}

void SpaceObjectProcessor::swapSample (PreparedSample& prepared) noexcept
{
    // This hook runs while fileBuffer and length still describe the old sample.
    sampleWillChange();
    std::swap (sharedSample, prepared.sample);
    std::swap (waveformPeaks, prepared.peaks);
    waveformPeaksVersion = nextPeaksVersion();

    // A sample without channels counts as none: length becomes 0, while fileSampleRate keeps its
    // earlier value.
    if (sharedSample != nullptr && sharedSample->buffer.getNumChannels() > 0)
    {
        const auto& source = sharedSample->buffer;
        // The shared copy is read-only; the referring buffer only ever reads through these (it
        // keeps up to 32 channel pointers in place, so referring allocates nothing).
        fileBuffer = juce::AudioBuffer<float> (const_cast<float* const*> (source.getArrayOfReadPointers()),
                                               source.getNumChannels(), source.getNumSamples());
        length = source.getNumSamples();
        fileSampleRate = sharedSample->sampleRate;
    }
    else
    {
        fileBuffer = juce::AudioBuffer<float>();
        length = 0;
    }

    sampleChanged();
}

void SpaceObjectProcessor::loadFile (const juce::File& file)
{
    setSharedFileData (AudioFileLoader::load (file, wantsMonoSample()));
}

void SpaceObjectProcessor::computeWaveformPeaks()
{
    waveformPeaks = peaksOf (fileBuffer);
    waveformPeaksVersion = nextPeaksVersion();
}

juce::uint64 SpaceObjectProcessor::nextPeaksVersion() noexcept
{
    static std::atomic<juce::uint64> last { 0 };
    return ++last;
}

std::vector<float> SpaceObjectProcessor::peaksOf (const juce::AudioBuffer<float>& sample)
{
    std::vector<float> peaks ((size_t) numWaveformPeaks, 0.0f);
    const auto frames = sample.getNumChannels() > 0 ? sample.getNumSamples() : 0;

    for (int j = 0; j < numWaveformPeaks && frames > 0; ++j)
    {
        // 64-bit products: bucket × length passes 32 bits for long files.
        const auto first = (int) ((juce::int64) j * frames / numWaveformPeaks);
        // Each bucket ends where the next begins: with 1000 frames, bucket 0 covers frames 0 to 2
        // and bucket 1 frames 3 to 6.
        const auto last = (int) std::min ((juce::int64) (j + 1) * frames / numWaveformPeaks, (juce::int64) frames);

        // Below 256 frames some buckets are empty and keep 0: with 100 frames, buckets 0 and 1 get
        // nothing and bucket 2 gets frame 0.
        if (last > first)
            peaks[(size_t) j] = sample.getMagnitude (first, last - first);
    }

    return peaks;
}
