#include <benchmark/benchmark.h>

#include "InspectorBenchScene.h"

// A canvas drag writes a position on every mouse event, and the inspector follows each write
// through a posted refresh. One iteration is one such write plus the delivery of what it posted.
// Arguments: the number of selected objects (1: the dragged object is shown alone).
static void BM_InspectorFollowsDragWrite (benchmark::State& state)
{
    InspectorBenchScene scene;

    const auto numSelected = static_cast<int> (state.range (0));
    auto objects = scene.objects();
    std::vector<juce::String> uuids;
    for (int i = 0; i < numSelected; ++i)
    {
        auto node = SpaceObject::createDefault ("Object " + juce::String (i), SpaceObjectType::WaveLooper);
        objects.appendChild (node, nullptr);
        uuids.push_back (node[IDs::uuid].toString());
    }
    scene.selection.selectAll (uuids);
    auto dragged = objects.getChild (0);
    scene.flush();

    double x = 0.0;
    for (auto _ : state)
    {
        x = x > 0.99 ? 0.0 : x + 0.001;
        dragged.setProperty (IDs::posX, x, nullptr);
        scene.flush();
    }
}
BENCHMARK (BM_InspectorFollowsDragWrite)->Arg (1)->Arg (16)->Unit (benchmark::kMicrosecond);
