#include <benchmark/benchmark.h>

#include "BenchSample.h"
#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/SessionManager.h"
#include "support/OfflineAudioDevice.h"
#include "ui/canvas/SpatialCanvas.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <algorithm>
#include <cstdlib>

// One frame of the canvas at 1280x720 in the software renderer: 60 sound objects (loopers,
// sequencers and grain clouds in equal shares) and four paths with points, some objects
// travelling along the paths, LFOs moving a third of them and gravity rings on a quarter, every
// live overlay fed by the engine rendering offline between frames. Arg 0: isometric, 1: front.
// "median_ms" is the median paint time of one frame, "first_ms" that of the first. With
// TOLVO_CANVAS_SNAPSHOT_DIR set, the last frame of each view is written there as a PNG.
//
// Instruction counts of the paint alone hold steady on a busy machine, unlike times:
//   TOLVO_CANVAS_FRAMES=20 valgrind --tool=callgrind --toggle-collect='SpatialCanvas::paint*'
//       build/bench/bench/TolvoBench --benchmark_filter='Canvas.*/1'   (one command line)
namespace
{
using benchdata::kBlock;
using benchdata::kRate;
using benchdata::writeSampleFile;

void buildScene (juce::ValueTree objects, const juce::File& sample)
{
    juce::Random random (7), uuidRandom (8);
    const auto place = [&random, &uuidRandom] (juce::ValueTree& node) {
        node.setProperty (IDs::posX, 0.05f + 0.9f * random.nextFloat(), nullptr);
        node.setProperty (IDs::posY, 0.05f + 0.9f * random.nextFloat(), nullptr);
        node.setProperty (IDs::posZ, 0.05f + 0.9f * random.nextFloat(), nullptr);

        // Seeded uuids too: the selection's first uuid decides the isometric view's height plane.
        juce::uint8 bytes[16];
        for (auto& byte : bytes)
            byte = (juce::uint8) uuidRandom.nextInt (256);
        node.setProperty (IDs::uuid, juce::Uuid (bytes).toString(), nullptr);
    };

    juce::StringArray paths;
    for (int p = 0; p < 4; ++p)
    {
        auto path = SpaceObject::createDefault ("Path " + juce::String (p + 1), SpaceObjectType::Path);
        place (path);
        SpaceObject wrapper (path);
        for (int k = 0; k < 6; ++k)
            wrapper.addPathPoint (random.nextFloat(), random.nextFloat(), random.nextFloat(), nullptr);
        paths.add (path[IDs::uuid].toString());
        objects.appendChild (path, nullptr);
    }

    const SpaceObjectType kinds[] { SpaceObjectType::WaveLooper, SpaceObjectType::StepSequencer, SpaceObjectType::GrainCloud };
    const char* names[] { "Looper", "Sequencer", "Cloud" };
    for (int i = 0; i < 60; ++i)
    {
        auto node = SpaceObject::createDefault (juce::String (names[i % 3]) + " " + juce::String (i / 3 + 1), kinds[i % 3]);
        place (node);
        // The default colour is random per run; a seeded one keeps frames of two runs comparable.
        const auto hue = random.nextFloat(), saturation = 0.6f + 0.3f * random.nextFloat(), brightness = 0.8f + 0.2f * random.nextFloat();
        node.setProperty (IDs::colour, juce::Colour::fromHSV (hue, saturation, brightness, 1.0f).toString(), nullptr);
        node.setProperty (IDs::gain, 0.1, nullptr);
        node.setProperty (IDs::audioFile, sample.getFullPathName(), nullptr);
        if (i % 3 == 0)
        {
            node.setProperty (IDs::loopStart, 0.1, nullptr);
            node.setProperty (IDs::loopEnd, 0.8, nullptr);
            SpaceObject (node).addLFO (IDs::posX, nullptr);
        }
        if (i % 4 == 0)
            node.setProperty (IDs::gravity, 0.4, nullptr);
        if (i % 10 == 0)
        {
            node.setProperty (IDs::linkedPathUUID, paths[(i / 10) % 4], nullptr);
            node.setProperty (IDs::pathFollowing, true, nullptr);
        }
        objects.appendChild (node, nullptr);
    }
}

// The bench scene with its engine prepared and playing, the grains seeded, and 40 blocks rendered.
struct LiveScene
{
    LiveScene()
    {
        objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
        buildScene (objects, sample);

        engine.observeSpace (composition.getActiveSpaceState());
        engine.audioDeviceAboutToStart (&device);
        engine.getTransport().play();
        int seed = 1000;
        for (const auto& node : objects)
        {
            if (node[IDs::linkedPathUUID].toString().isNotEmpty())
                engine.triggerPathTraversal (node[IDs::uuid].toString());
            if (auto* chain = engine.getChain (node[IDs::uuid].toString()); chain != nullptr && chain->grainCloud != nullptr)
                chain->grainCloud->setRandomSeed (++seed); // the same grains in every run
        }

        for (int i = 0; i < 40; ++i)
            renderBlock();
    }

    ~LiveScene()
    {
        engine.getTransport().stop();
        engine.audioDeviceStopped();
        engine.observeSpace ({});
        engine.removeAllObjects();
        sample.deleteFile();
    }

    void renderBlock() { engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, kBlock, context); }

    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File sample = writeSampleFile();
    juce::UndoManager undo;
    Composition composition { undo };
    juce::ValueTree objects;
    AudioEngine engine { composition };
    OfflineAudioDevice device { kRate, kBlock };
    juce::AudioBuffer<float> output { 2, kBlock };
    juce::AudioIODeviceCallbackContext context;
};

void BM_PaintCanvasFrame (benchmark::State& state)
{
    LiveScene live;
    auto& objects = live.objects;

    {
        SessionManager sessions (live.composition, live.engine);
        SpatialCanvas canvas (live.composition, live.engine, sessions);
        canvas.stopTimer();
        canvas.setSize (1280, 720);
        if (state.range (0) == 0)
            canvas.toggleViewMode();
        canvas.getSelectionManager().selectAll ({ objects.getChild (0)[IDs::uuid].toString(), objects.getChild (7)[IDs::uuid].toString() });

        // JUCE's X11 peer paints into an ARGB image wherever the server offers shared memory
        // (24-bit visuals at 32 bits per pixel: every current X server and Xvfb), RGB only without
        // it, through a context the look-and-feel makes, as here.
        juce::Image frame (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
        QuendoLookAndFeel lookAndFeel;
        canvas.setLookAndFeel (&lookAndFeel);
        std::vector<double> times;

        for (auto _ : state)
        {
            state.PauseTiming();
            live.renderBlock();
            state.ResumeTiming();

            // The canvas's tick reads the frame (the engine's live state included), then it is painted whole.
            const auto start = juce::Time::getHighResolutionTicks();
            canvas.timerCallback();
            {
                const auto context = lookAndFeel.createGraphicsContext (frame, {}, frame.getBounds());
                juce::Graphics g (*context);
                canvas.paintEntireComponent (g, true);
            }
            times.push_back (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0);
        }

        // The first frame also fills the canvas's caches (sprites, name layouts, the backdrop).
        canvas.setLookAndFeel (nullptr);
        state.counters["first_ms"] = times.empty() ? 0.0 : times.front();
        std::sort (times.begin(), times.end());
        state.counters["median_ms"] = times.empty() ? 0.0 : times[times.size() / 2];

        const auto snapshots = juce::SystemStats::getEnvironmentVariable ("TOLVO_CANVAS_SNAPSHOT_DIR", {});
        if (snapshots.isNotEmpty())
        {
            juce::FileOutputStream out (juce::File (snapshots).getChildFile (state.range (0) == 0 ? "isometric.png" : "front.png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (frame, out);
        }
    }
}

// The canvas's tick on a still scene: the same objects, stopped, none of them moving (no LFO,
// no gravity, no travelling), read a few times before.
// What every frame of a window at rest costs: reading the scene and finding nothing to repaint.
void BM_StillCanvasTick (benchmark::State& state)
{
    LiveScene live;
    for (auto node : live.objects)
    {
        node.removeProperty (IDs::gravity, nullptr);
        node.removeProperty (IDs::pathFollowing, nullptr);
        node.removeProperty (IDs::linkedPathUUID, nullptr);
        SpaceObject (node).removeLFO (IDs::posX, nullptr);
    }
    live.engine.getTransport().stop();
    for (int i = 0; i < 8; ++i)
        live.renderBlock();

    SessionManager sessions (live.composition, live.engine);
    SpatialCanvas canvas (live.composition, live.engine, sessions);
    canvas.stopTimer();
    canvas.setSize (1280, 720);
    for (int i = 0; i < 4; ++i)
        canvas.timerCallback();

    for (auto _ : state)
        canvas.timerCallback();

    state.counters["objects"] = live.objects.getNumChildren();
}
} // namespace

// TOLVO_CANVAS_FRAMES sets the number of frames (300 by default), e.g. fewer under callgrind.
static const int canvasFrames = [] {
    const auto* text = std::getenv ("TOLVO_CANVAS_FRAMES");
    return text != nullptr && std::atoi (text) > 0 ? std::atoi (text) : 300;
}();
BENCHMARK (BM_PaintCanvasFrame)->Arg (0)->Arg (1)->Iterations (canvasFrames)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StillCanvasTick)->Iterations (3000)->Unit (benchmark::kMicrosecond);
