#include <benchmark/benchmark.h>

#include "audio/HrtfBinauralDecoder.h"
#include "audio/SpatialProcessor.h"

#include <chrono>
#include <random>

// The spatial stage and the binaural decoder at 48 kHz in blocks of 512, as the engine runs
// them. Each case reports nanoseconds per sample; the decoder also its multiply-adds per
// nanosecond (8 x filter length per output sample: 4 ambisonic channels x 2 ears).
namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

using Clock = std::chrono::steady_clock;

juce::AudioBuffer<float> noise (int channels, int samples)
{
    std::mt19937 rng (42);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    juce::AudioBuffer<float> buffer (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (c, i, dist (rng));
    return buffer;
}

void reportPerSample (benchmark::State& state, Clock::duration elapsed, double multiplyAddsPerSample = 0.0)
{
    const double ns = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (elapsed).count();
    const double samples = (double) state.iterations() * kBlock;
    state.counters["ns_per_sample"] = ns / samples;

    if (multiplyAddsPerSample > 0.0)
        state.counters["madds_per_ns"] = multiplyAddsPerSample * samples / ns;
}
} // namespace

static void BM_SpatialProcessor (benchmark::State& state)
{
    AtomicPosition position;
    AtomicSpatialRouting routing;
    SpatialProcessor processor (position, routing);
    processor.prepareToPlay (kRate, kBlock);
    const auto source = noise (2, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    float x = 0.0f;

    const auto start = Clock::now();
    for (auto _ : state)
    {
        // A moving object: new targets every block, so the smoothers and the filter update.
        x = x > 1.0f ? 0.0f : x + 0.01f;
        position.x = x;
        position.y = 1.0f - x;
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportPerSample (state, Clock::now() - start);
}
BENCHMARK (BM_SpatialProcessor);

static void BM_HrtfBinauralDecoder (benchmark::State& state)
{
    HrtfBinauralDecoder decoder;
    decoder.prepare (kRate, kBlock);
    const auto ambisonic = noise (4, kBlock);
    juce::AudioBuffer<float> output (2, kBlock);
    output.clear();

    const auto start = Clock::now();
    for (auto _ : state)
    {
        decoder.decode (ambisonic, output, kBlock);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
    reportPerSample (state, Clock::now() - start, 8.0 * decoder.getFilterLength());
    state.counters["filter_length"] = decoder.getFilterLength();
}
BENCHMARK (BM_HrtfBinauralDecoder);
