#include <benchmark/benchmark.h>

#include "audio/SpectrumAnalyser.h"
#include "audio/GranularProcessor.h"
#include "audio/StepSequencerProcessor.h"
#include "audio/WaveLooperProcessor.h"

#include <chrono>

// Render cost of each sound source at 48 kHz in 512-sample blocks, in heavy but legal settings.
namespace
{
constexpr double deviceRate = 48000.0;
constexpr int blockSize = 512;

juce::AudioBuffer<float> noise (int channels, int frames)
{
    juce::Random random (42);
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
    return b;
}

/** Renders blocks for as long as the benchmark asks and reports nanoseconds per output sample. */
void renderBlocks (benchmark::State& state, SpaceObjectProcessor& source)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    // About a second of audio first, so that voices and grains are in their steady state.
    for (int i = 0; i < 100; ++i)
        source.processBlock (block, midi);

    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state)
    {
        source.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - started;

    state.counters["ns_per_sample"] = elapsed.count() / ((double) state.iterations() * blockSize);
}
} // namespace

// A stereo 44.1 kHz file resampled to the device, over a loop region, at rate 1.3.
static void BM_WaveLooperRender (benchmark::State& state)
{
    AtomicPosition position;
    WaveLooperProcessor looper (position);
    looper.setFileData (noise (2, 441000), 44100.0);
    looper.setPlaybackRate (1.3);
    looper.setLoopStart (0.1);
    looper.setLoopEnd (0.9);
    looper.prepareToPlay (deviceRate, blockSize);
    looper.trigger();
    renderBlocks (state, looper);
}
BENCHMARK (BM_WaveLooperRender);

// All 16 steps on at 480 BPM with a one-second decay: all 8 voices sound and steal.
static void BM_StepSequencerRender (benchmark::State& state)
{
    AtomicPosition position;
    StepSequencerProcessor sequencer (position);
    sequencer.setFileData (noise (2, 96000), 44100.0);
    sequencer.setNumSteps (16);
    sequencer.setStepPattern (std::vector<bool> (16, true));
    sequencer.setStepPitches ({ 0, 3, 7, 12, -5, 2, 9, -12 });
    sequencer.setTempo (480.0);
    sequencer.setDecay (1.0);
    sequencer.prepareToPlay (deviceRate, blockSize);
    sequencer.trigger();
    renderBlocks (state, sequencer);
}
BENCHMARK (BM_StepSequencerRender);

// The densest cloud: 100 half-second Hann grains per second, up to 64 at once (about 50 sound).
static void BM_GranularRender (benchmark::State& state)
{
    AtomicPosition position;
    GranularProcessor cloud (position);
    cloud.setFileData (noise (1, 480000), 44100.0);
    cloud.setGrainDensity (64);
    cloud.setGrainSpeed (100.0f);
    cloud.setGrainSize (500.0f);
    cloud.setGrainSpread (0.5f);
    cloud.setGrainPitch (1.5f);
    cloud.prepareToPlay (deviceRate, blockSize);
    cloud.trigger();
    renderBlocks (state, cloud);
}
BENCHMARK (BM_GranularRender);

// The default sequencer: a short voice on each step, one sounding at a time.
static void BM_StepSequencerRenderDefault (benchmark::State& state)
{
    AtomicPosition position;
    StepSequencerProcessor sequencer (position);
    sequencer.setFileData (noise (2, 96000), 44100.0);
    sequencer.prepareToPlay (deviceRate, blockSize);
    sequencer.trigger();
    renderBlocks (state, sequencer);
}
BENCHMARK (BM_StepSequencerRenderDefault);

// The spectrum every sounding object has analysed once per block.
static void BM_SpectrumAnalyser (benchmark::State& state)
{
    SpectrumAnalyser analyser;
    auto block = noise (2, blockSize);
    for (auto _ : state)
    {
        analyser.process (block, blockSize);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_SpectrumAnalyser)->Unit (benchmark::kMicrosecond);
