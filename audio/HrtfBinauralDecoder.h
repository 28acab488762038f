#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** Linear-interpolation resampling of an impulse response from sourceRate to targetRate: the
    output has ceil(length * targetRate / sourceRate) samples and keeps the amplitude as it is.
    Gives an empty vector for a missing input or a rate that is not above 0. Message thread
    only: it allocates. */
std::vector<float> resampleHrir (const float* input, int length, double sourceRate, double targetRate);

/** Decodes the engine's first-order ambisonic sum (W, Y, Z, X) to headphone stereo through the
    eight virtual loudspeakers of hrtf::kSpeakers.

    Decoding to the speakers and convolving each with its two ear responses is linear, so the
    eight speaker weights are folded into one filter per ambisonic channel and ear up front: a
    block costs 4 channels x 2 ears x filter length multiply-adds per sample, with no FFT and no
    added latency.

    prepare() and reset() run on the thread that starts or stops the audio device; decode() on
    the audio thread, under the same engine lock. */
class HrtfBinauralDecoder
{
public:
    static constexpr int kNumChannels = 4; // W, Y, Z, X
    static constexpr int kNumEars = 2;     // left, right

    /** The gain the decoder adds to everything it decodes, so that a scene sounds about as loud
        through it as in stereo (see its definition). */
    static const float kMakeUpGain;

    /** Rebuilds the weights and filters for the sample rate and clears the histories. A sample
        rate that is not above 0 leaves the decoder unprepared. The block size is not used. */
    void prepare (double sampleRate, int blockSize);

    /** Adds the binaural rendering of channels 0..3 (W, Y, Z, X) of ambisonic into channels 0
        and 1 of output. Does nothing unless prepared, or when either buffer is too small. */
    void decode (const juce::AudioBuffer<float>& ambisonic, juce::AudioBuffer<float>& output, int numSamples) noexcept;

    /** Clears the histories and the prepared flag; decode() then adds nothing until the next
        prepare(). */
    void reset() noexcept;

    void computeDecodeWeights() noexcept;
    void buildCombinedHrirs (double sampleRate);

    bool isPrepared() const noexcept { return prepared; }
    int getFilterLength() const noexcept { return filterLength; }
    int getHistorySize() const noexcept { return historySize; }
    float getDecodeWeight (int speaker, int channel) const noexcept { return decodeWeights[(size_t) speaker][(size_t) channel]; }

    /** The folded filter of one ambisonic channel at one ear, tap 0 first. */
    const std::vector<float>& getCombinedFilter (int channel, int ear) const noexcept
    {
        return combined[(size_t) channel][(size_t) ear];
    }

private:
    void buildKernel();

    std::array<std::array<float, kNumChannels>, 8> decodeWeights {};
    int filterLength = 0;
    std::array<std::array<std::vector<float>, kNumEars>, kNumChannels> combined;
    int historySize = 0;
    int historyMask = 0;
    int writePosition = 0;

    // Each history is stored twice in a row (2 x historySize floats, every input written at
    // writePosition and writePosition + historySize), so the last taps inputs always form one
    // contiguous run and the convolution reads plain arrays, four taps per register.
    std::array<std::vector<float>, kNumChannels> histories;
    bool prepared = false;

    // The combined filters reversed (oldest input's tap first) and zero-padded to a whole
    // number of vector lanes, to be multiplied with the contiguous history run.
    int kernelLength = 0;
    std::array<std::array<std::vector<float>, kNumEars>, kNumChannels> kernels;
};
