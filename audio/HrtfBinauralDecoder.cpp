#include "audio/HrtfBinauralDecoder.h"

#include "audio/HrtfTables.h"

#include <cmath>
#include <cstring>

namespace
{
// Four floats in one SSE register (GCC and Clang vector extension; plain C++ arithmetic on it
// compiles to packed instructions without any target-specific intrinsics).
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p) noexcept
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v)); // unaligned load: the history window starts anywhere
    return v;
}

inline float sum4 (Float4 v) noexcept { return (v[0] + v[1]) + (v[2] + v[3]); }

// Taps per step of the convolution: two registers per ear, so two independent accumulator
// chains per ear keep the adder busy.
constexpr int kLanes = 8;

int nextPowerOfTwoAtLeast (int n)
{
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}
} // namespace

// Measured once with pink noise (the usual stand-in for music) from one object, power of both
// channels over a second, at 48 kHz: in the middle of the room (0.5, 0.5, 0.5) the plain decode
// was 21.7 dB below stereo, and 19.6 to 23.5 dB with the object 0.1 off the middle along one
// axis, of which 10.9 dB is the encoder's distance gain at distance 0.5 and the rest the
// decode to eight speakers and their ear responses. The make-up of +21.5 dB brings those
// within 2 dB of stereo. White noise comes out about 5 dB louder than pink against stereo: the
// responses weigh the highs more than the lows. Towards the edges each mode keeps its own
// distance law, so they part there (binaural is louder near distance 0, quieter near 1).
const float HrtfBinauralDecoder::kMakeUpGain = 11.885f;

std::vector<float> resampleHrir (const float* input, int length, double sourceRate, double targetRate)
{
    if (input == nullptr || length <= 0 || ! (sourceRate > 0.0) || ! (targetRate > 0.0)
        || ! std::isfinite (sourceRate) || ! std::isfinite (targetRate))
        return {};

    const double ratio = sourceRate / targetRate;
    const auto outLength = (size_t) std::ceil ((double) length / ratio);
    std::vector<float> out (outLength, 0.0f);

    for (size_t j = 0; j < outLength; ++j)
    {
        const double t = (double) j * ratio;
        const auto i = (int) t;
        const auto frac = (float) (t - (double) i);

        if (i < length)
        {
            const float next = (i + 1 < length) ? input[i + 1] : 0.0f;
            out[j] = input[i] + frac * (next - input[i]);
        }
    }

    return out;
}

void HrtfBinauralDecoder::computeDecodeWeights() noexcept
{
    // First-order decode to a cube: W at 1/8, the directional channels at sqrt(3)/8 times the
    // speaker's direction cosine.
    constexpr float w = 0.125f;
    const float k = std::sqrt (3.0f) / 8.0f;

    for (size_t s = 0; s < decodeWeights.size(); ++s)
    {
        const auto& speaker = hrtf::kSpeakers[s];
        decodeWeights[s] = { w, k * speaker.y, k * speaker.z, k * speaker.x };
    }
}

void HrtfBinauralDecoder::buildCombinedHrirs (double sampleRate)
{
    const bool resample = std::abs (sampleRate - hrtf::kHrirSampleRate) > 1.0;

    std::array<std::array<std::vector<float>, kNumEars>, hrtf::kNumSpeakers> responses;

    for (size_t s = 0; s < responses.size(); ++s)
    {
        const float* ears[kNumEars] = { hrtf::kSpeakers[s].hrirLeft, hrtf::kSpeakers[s].hrirRight };

        for (size_t e = 0; e < kNumEars; ++e)
            responses[s][e] = resample ? resampleHrir (ears[e], hrtf::kHrirLength, hrtf::kHrirSampleRate, sampleRate)
                                       : std::vector<float> (ears[e], ears[e] + hrtf::kHrirLength);
    }

    filterLength = (int) responses[0][0].size();

    for (size_t c = 0; c < kNumChannels; ++c)
    {
        for (size_t e = 0; e < kNumEars; ++e)
        {
            auto& filter = combined[c][e];
            filter.assign ((size_t) filterLength, 0.0f);

            for (size_t s = 0; s < responses.size(); ++s)
                for (size_t l = 0; l < filter.size(); ++l)
                    filter[l] += decodeWeights[s][c] * responses[s][e][l];
        }
    }

    buildKernel();
}

void HrtfBinauralDecoder::buildKernel()
{
    kernelLength = (filterLength + kLanes - 1) / kLanes * kLanes;

    for (size_t c = 0; c < kNumChannels; ++c)
    {
        for (size_t e = 0; e < kNumEars; ++e)
        {
            auto& kernel = kernels[c][e];
            kernel.assign ((size_t) kernelLength, 0.0f);

            for (int l = 0; l < filterLength; ++l)
                kernel[(size_t) (kernelLength - 1 - l)] = kMakeUpGain * combined[c][e][(size_t) l];
        }
    }
}

void HrtfBinauralDecoder::prepare (double sampleRate, int /*blockSize*/)
{
    prepared = false;

    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate))
        return;

    computeDecodeWeights();
    buildCombinedHrirs (sampleRate);

    historySize = nextPowerOfTwoAtLeast (filterLength);
    historyMask = historySize - 1;

    // A leading stretch of kernelLength zeros keeps the padded kernel's reads inside the
    // vector even when the history is shorter than the kernel (very low sample rates).
    for (auto& history : histories)
        history.assign ((size_t) (kernelLength + 2 * historySize), 0.0f);

    writePosition = 0;
    prepared = true;
}

void HrtfBinauralDecoder::reset() noexcept
{
    for (auto& history : histories)
        std::fill (history.begin(), history.end(), 0.0f);

    writePosition = 0;
    prepared = false;
}

void HrtfBinauralDecoder::decode (const juce::AudioBuffer<float>& ambisonic, juce::AudioBuffer<float>& output,
                                  int numSamples) noexcept
{
    if (! prepared || numSamples <= 0)
        return;

    if (ambisonic.getNumChannels() < kNumChannels || output.getNumChannels() < kNumEars)
        return;

    numSamples = std::min ({ numSamples, ambisonic.getNumSamples(), output.getNumSamples() });

    const float* inputs[kNumChannels];
    float* historyData[kNumChannels];
    const float* kernelLeft[kNumChannels];
    const float* kernelRight[kNumChannels];

    for (size_t c = 0; c < kNumChannels; ++c)
    {
        inputs[c] = ambisonic.getReadPointer ((int) c);
        historyData[c] = histories[c].data();
        kernelLeft[c] = kernels[c][0].data();
        kernelRight[c] = kernels[c][1].data();
    }

    float* outLeft = output.getWritePointer (0);
    float* outRight = output.getWritePointer (1);
    // Locals, so the compiler need not reload members through the output pointers.
    const int length = kernelLength;
    const int size = historySize;
    const int mask = historyMask;
    int position = writePosition;

    for (int j = 0; j < numSamples; ++j)
    {
        const int first = length + position;
        const int second = first + size;

        // The newest input sits at `second`, where the kernel's last entry (tap 0) meets it.
        const int windowStart = second - length + 1;

        Float4 left0 {}, left1 {}, right0 {}, right1 {};

        for (size_t c = 0; c < kNumChannels; ++c)
        {
            float* history = historyData[c];
            history[first] = history[second] = inputs[c][j];

            const float* window = history + windowStart;
            const float* kl = kernelLeft[c];
            const float* kr = kernelRight[c];

            for (int i = 0; i < length; i += kLanes)
            {
                const Float4 h0 = load4 (window + i);
                const Float4 h1 = load4 (window + i + 4);
                left0 += load4 (kl + i) * h0;
                left1 += load4 (kl + i + 4) * h1;
                right0 += load4 (kr + i) * h0;
                right1 += load4 (kr + i + 4) * h1;
            }
        }

        outLeft[j] += sum4 (left0 + left1);
        outRight[j] += sum4 (right0 + right1);
        position = (position + 1) & mask;
    }

    writePosition = position;
}
