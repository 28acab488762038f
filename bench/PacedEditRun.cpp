/*
 * Runs two loops side by side: a spawned thread renders the scene in pairs of blocks while the
 * calling thread writes to the value tree until the deadline. They share the scene and a few
 * atomics, one to stop the renderer and the others for its tallies. The tallies are read after the
 * join, so they are final.
 */
#include "PacedEditRun.h"

#include "ReferenceScene.h"
#include "model/IDs.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace pacedrun
{
Result run (int numObjects, double seconds, double editsPerSecond, Edits edits)
{
    using Clock = std::chrono::steady_clock;

    ReferenceScene scene (numObjects);
    auto& transport = scene.getEngine().getTransport();

    // Object 0 is a looper: every edited value reaches something it plays.
    auto object = scene.getObjects().getChild (0);
    // The first effect in the chain is the delay, so the sibling one place on is the distortion,
    // type 3.
    auto drive = object.getChildWithName (IDs::fxChain).getChildWithName (IDs::effect).getSibling (1);
    jassert (drive[IDs::effectType] == juce::var (3));

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, dropped { 0 };
    std::atomic<double> worstRender { 0.0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> output (2, ReferenceScene::blockSize);
        // 512 samples at 48000 Hz last about 10.67 ms, so each pair of blocks has about 21.3 ms.
        const auto period = std::chrono::duration<double> (ReferenceScene::blockSize / ReferenceScene::sampleRate);
        auto next = Clock::now();

        while (! stop.load())
        {
            for (int i = 0; i < 2; ++i)
            {
                const auto before = transport.getPositionInSeconds();
                const auto start = Clock::now();
                scene.renderBlock (output);
                const double ms = std::chrono::duration<double, std::milli> (Clock::now() - start).count();
                // A separate load and store is enough for the maximum because this thread is the
                // only writer.
                if (ms > worstRender.load())
                    worstRender.store (ms);

                if (transport.getPositionInSeconds() == before)
                    ++dropped;
                ++blocks;
            }

            // A device that fell behind (a slow build, a loaded machine) catches up at once
            // rather than asking for a burst of blocks later.
            next += std::chrono::duration_cast<Clock::duration> (2 * period);
            if (next < Clock::now())
                next = Clock::now();
            std::this_thread::sleep_until (next);
        }
    });

    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    const auto interval = editsPerSecond > 0.0 ? std::chrono::duration<double> (1.0 / editsPerSecond)
                                               : std::chrono::duration<double> (0.0);
    // Advances by a fixed interval from the start, not from the end of each round, so a late round
    // shortens the following sleeps and the average rate holds.
    auto nextEdit = begin;
    Result result;

    auto fx = object.getChildWithName (IDs::fxChain);
    auto objects = scene.getObjects();
    const auto sample = objects.getChild (1)[IDs::audioFile];

    for (int round = 0; Clock::now() < end; ++round)
    {
        if (edits == Edits::values)
        {
            // The phase swings between 0 and 1 over about 126 rounds. Round 0 gives 0.5, hence
            // gain 0.2 and playback rate 1.0; the extremes are 0.1 to 0.3 and 0.5 to 1.5.
            const double phase = 0.5 + 0.5 * std::sin (0.05 * round);
            object.setProperty (IDs::gain, 0.1 + 0.2 * phase, nullptr);
            object.setProperty (IDs::playbackRate, 0.5 + phase, nullptr);
            drive.setProperty (IDs::drive, phase, nullptr);
            object.setProperty (IDs::posX, phase, nullptr);
        }
        else
        {
            // Each addition is undone within the round, so the scene does not grow however long
            // the run lasts.
            juce::ValueTree chorus (IDs::effect);
            chorus.setProperty (IDs::fxSlotUuid, "chorus", nullptr).setProperty (IDs::effectType, 2, nullptr);
            fx.appendChild (chorus, nullptr);
            fx.removeChild (chorus, nullptr);

            auto lfo = SpaceObject (object).addLFO (IDs::loopStart, nullptr);
            object.removeChild (lfo, nullptr);

            auto added = SpaceObject::createDefault ("Added", SpaceObjectType::StepSequencer);
            added.setProperty (IDs::audioFile, sample, nullptr);
            objects.appendChild (added, nullptr);
            objects.removeChild (added, nullptr);
        }
        ++result.edits;

        if (editsPerSecond > 0.0)
        {
            nextEdit += std::chrono::duration_cast<Clock::duration> (interval);
            std::this_thread::sleep_until (nextEdit);
        }
    }

    // The renderer checks the flag once per pair, so the join can wait for two blocks and a sleep.
    // The measured length includes that wait and can exceed the requested seconds.
    stop = true;
    audio.join();

    result.seconds = std::chrono::duration<double> (Clock::now() - begin).count();
    result.blocks = blocks.load();
    result.dropped = dropped.load();
    result.worstRenderMs = worstRender.load();
    return result;
}
} // namespace pacedrun
