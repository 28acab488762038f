#include <benchmark/benchmark.h>

#include "ReferenceScene.h"

// The reference scene at 16, 64 and 256 objects. The "realtime" counter is the real-time factor:
// seconds of audio rendered per second of one core.
namespace
{
void BM_RenderReferenceScene (benchmark::State& state)
{
    ReferenceScene scene ((int) state.range (0));
    juce::AudioBuffer<float> output (2, ReferenceScene::blockSize);

    for (auto _ : state)
    {
        scene.renderBlock (output);
        benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
    }

    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * ReferenceScene::blockSize / ReferenceScene::sampleRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (BM_RenderReferenceScene)->Arg (16)->Arg (64)->Arg (256)->Unit (benchmark::kMillisecond);
