#include <benchmark/benchmark.h>

#include "BenchSample.h"
#include "audio/AudioEngine.h"
#include "model/IDs.h"

#include <fstream>
#include <malloc.h>
#include <string>

// Building a space of 12 objects (loopers, sequencers and grain clouds in equal shares) on
// 3 files of 60 s of 24-bit stereo at 48 kHz: time to build, and the memory the decoded samples
// take at the peak ("peakMB", resident memory above what the process held before). Arg 1: the
// objects name the 3 files, 4 each, and share one decoded copy per file and form. Arg 0: each
// object names a file of its own with the same content, so each decodes and holds its own copy,
// which is what every object did before copies were shared.
namespace
{
constexpr int kObjects = 12;
constexpr int kFiles = 3;

/** A field of /proc/self/status in kB ("VmRSS", "VmHWM"). */
double statusKb (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    for (std::string line; std::getline (status, line);)
        if (line.rfind (field + ":", 0) == 0)
            return std::stod (line.substr (field.size() + 1));
    return 0.0;
}

/** Starts a new peak of resident memory (Linux: writing 5 to clear_refs resets VmHWM). */
void resetPeakMemory()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

void BM_BuildSpaceOfTwelveObjectsOnThreeFiles (benchmark::State& state)
{
    // Large blocks always mapped and unmapped: freed samples leave the resident set, so each
    // case's peak is its own, not lowered by what an earlier case left in the heap.
    mallopt (M_MMAP_THRESHOLD, 1 << 20);

    const bool shared = state.range (0) != 0;
    std::vector<juce::File> files;
    for (int f = 0; f < kFiles; ++f)
        files.push_back (benchdata::writeSampleFile (2, 60, f));

    // Unshared: a copy of the file per object, with the same bytes.
    std::vector<juce::File> perObject;
    for (int i = 0; i < kObjects; ++i)
    {
        if (shared)
        {
            perObject.push_back (files[(size_t) (i / (kObjects / kFiles))]);
            continue;
        }
        auto copy = juce::File::createTempFile (".wav");
        files[(size_t) (i / (kObjects / kFiles))].copyFileTo (copy);
        perObject.push_back (copy);
    }

    juce::UndoManager undo;
    Composition composition (undo);
    auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    const SpaceObjectType kinds[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud };
    for (int i = 0; i < kObjects; ++i)
    {
        auto node = SpaceObject::createDefault ("Object " + juce::String (i), kinds[i % 3]);
        node.setProperty (IDs::audioFile, perObject[(size_t) i].getFullPathName(), nullptr);
        objects.appendChild (node, nullptr);
    }

    double peakMb = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        AudioEngine engine (composition);
        resetPeakMemory();
        const auto before = statusKb ("VmRSS");
        state.ResumeTiming();

        engine.observeSpace (composition.getActiveSpaceState());

        state.PauseTiming();
        peakMb = std::max (peakMb, (statusKb ("VmHWM") - before) / 1024.0);
        engine.observeSpace ({});
        state.ResumeTiming();
    }

    state.counters["peakMB"] = peakMb;
    for (auto& f : files)
        f.deleteFile();
    if (! shared)
        for (auto& f : perObject)
            f.deleteFile();
}
} // namespace

BENCHMARK (BM_BuildSpaceOfTwelveObjectsOnThreeFiles)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->Iterations (3);
