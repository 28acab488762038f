#include <benchmark/benchmark.h>

#include "model/Composition.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"

// Cost of the message-thread refresh that runs on every position change of a dragged object.
static void BM_SpaceObjectSync (benchmark::State& state)
{
    auto node = SpaceObject::createDefault ("Bench", SpaceObjectType::WaveLooper);
    SpaceObject object (node);
    for (auto _ : state)
        object.syncAtomicsFromTree();
}
BENCHMARK (BM_SpaceObjectSync);

BENCHMARK_MAIN();
