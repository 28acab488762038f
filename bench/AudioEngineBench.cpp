#include <benchmark/benchmark.h>

#include "ReferenceScene.h"

// The reference scene at 16, 64 and 256 objects. The "realtime" counter is the real-time factor:
// seconds of audio rendered per second of one core.
namespace
{
void renderScene (benchmark::State& state, int sampleChannels)
{
    ReferenceScene scene ((int) state.range (0), sampleChannels);
    juce::AudioBuffer<float> output (2, ReferenceScene::blockSize);

    for (auto _ : state)
    {
        scene.renderBlock (output);
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * ReferenceScene::blockSize / ReferenceScene::sampleRate,
                                                     benchmark::Counter::kIsRate);
}

void BM_RenderReferenceScene (benchmark::State& state) { renderScene (state, 2); }

// The same scene on a mono file: loopers and sequencers then carry two equal channels.
void BM_RenderReferenceSceneMonoFile (benchmark::State& state) { renderScene (state, 1); }
} // namespace

BENCHMARK (BM_RenderReferenceScene)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RenderReferenceSceneMonoFile)->Arg (64)->Unit (benchmark::kMillisecond);
