// Plays hosted plug-ins on a thread paced like a two-period device while this thread edits them
// as their editors do and saves, and prints how many blocks the render gave up and how many
// holes the plug-in that plays left in the output.
//
//   TolvoSaveWhilePlaying [<seconds> [<saves per second>]] [--plugin <bundle.vst3>]
//
// Three objects each hold the plug-in (by default the stalling test plug-in, a short delay whose
// editor edits reach its processing side only in a process call): one plays a steady signal
// through it, one is muted, and one has its slot off. Every round edits the level of all three
// and then takes their states, alternately as a save does and as the timer that follows editor
// changes does. A hole is a run of at least `holeSamples` samples of near silence in a block the
// render did not give up: a block of silence pushed through the playing plug-in between two of
// the render's shows as one. Defaults: 20 s, 20 rounds a second.

#include "BenchSample.h"
#include "audio/AudioEngine.h"
#include "audio/PluginManager.h"
#include "model/IDs.h"
#include "support/OfflineAudioDevice.h"
#include "support/TestAudioFiles.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace
{
constexpr int holeSamples = 16;

juce::ValueTree pluginObject (const juce::String& name, const juce::PluginDescription& plugin, const juce::File& sample,
                              bool muted, bool slotOn)
{
    auto node = SpaceObject::createDefault (name, SpaceObjectType::WaveLooper);
    node.setProperty (IDs::posX, 0.5, nullptr).setProperty (IDs::posY, 1.0, nullptr).setProperty (IDs::posZ, 1.0, nullptr);
    node.setProperty (IDs::gain, 1.0, nullptr).setProperty (IDs::muted, muted, nullptr);
    if (sample != juce::File())
        node.setProperty (IDs::audioFile, sample.getFullPathName(), nullptr);

    juce::ValueTree effect (IDs::effect);
    effect.setProperty (IDs::fxSlotUuid, name, nullptr)
        .setProperty (IDs::effectType, 100, nullptr)
        .setProperty (IDs::enabled, slotOn, nullptr)
        .setProperty (IDs::pluginId, plugin.createIdentifierString(), nullptr)
        .setProperty (IDs::pluginName, plugin.name, nullptr);
    effect.appendChild (juce::ValueTree (IDs::exposedParams), nullptr);
    juce::ValueTree fx (IDs::fxChain);
    fx.appendChild (effect, nullptr);
    node.appendChild (fx, nullptr);
    return node;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    using Clock = std::chrono::steady_clock;

    juce::String bundle = TOLVO_STALL_PLUGIN;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--plugin") == 0 && i + 1 < argc)
            bundle = argv[++i];
        else
            args.add (argv[i]);
    }
    const double seconds = args.size() > 0 ? juce::jlimit (1.0, 3600.0, args[0].getDoubleValue()) : 20.0;
    const double roundsPerSecond = args.size() > 1 ? juce::jlimit (0.1, 1000.0, args[1].getDoubleValue()) : 20.0;

    PluginManager plugins;
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundle);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "No VST3 plug-in in %s\n", bundle.toRawUTF8());
        return 1;
    }
    const auto plugin = *found.getFirst();
    plugins.getKnownPluginList().addType (plugin);

    // A steady signal: any stretch of silence in the output is a hole.
    TestAudioFiles files;
    const auto steady = files.write ("steady", "wav", TestAudioFiles::constant (2, (int) benchdata::kRate * 4, 0.2f));

    juce::UndoManager undo;
    Composition composition { undo };
    auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    objects.appendChild (pluginObject ("playing", plugin, steady, false, true), nullptr);
    objects.appendChild (pluginObject ("muted", plugin, steady, true, true), nullptr);
    objects.appendChild (pluginObject ("slotOff", plugin, {}, false, false), nullptr);

    AudioEngine engine (composition, &plugins);
    OfflineAudioDevice device { benchdata::kRate, benchdata::kBlock };
    engine.observeSpace (composition.getActiveSpaceState());
    engine.audioDeviceAboutToStart (&device);
    engine.getTransport().play();

    std::vector<juce::AudioProcessorParameter*> levels;
    for (const auto& object : objects)
        if (auto* processor = engine.getPluginProcessor (object[IDs::uuid], false, object[IDs::name]))
            levels.push_back (processor->getParameters()[0]);
    if (levels.size() != 3)
    {
        std::fprintf (stderr, "The plug-in could not be created\n");
        return 1;
    }

    std::atomic<bool> stop { false }, listening { false };
    std::atomic<int> blocks { 0 }, dropped { 0 }, holes { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> output (2, benchdata::kBlock);
        const auto period = std::chrono::duration<double> (benchdata::kBlock / benchdata::kRate);
        auto next = Clock::now();
        auto& transport = engine.getTransport();

        while (! stop.load())
        {
            for (int i = 0; i < 2; ++i)
            {
                const auto before = transport.getPositionInSeconds();
                juce::AudioIODeviceCallbackContext context;
                engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, output.getNumSamples(), context);
                ++blocks;

                if (transport.getPositionInSeconds() == before)
                {
                    ++dropped;
                    continue;
                }

                if (! listening.load())
                    continue;

                int quiet = 0;
                for (int s = 0; s < output.getNumSamples(); ++s)
                {
                    quiet = std::abs (output.getSample (0, s)) < 0.01f ? quiet + 1 : 0;
                    if (quiet == holeSamples)
                        ++holes;
                }
            }

            next += std::chrono::duration_cast<Clock::duration> (2 * period);
            if (next < Clock::now())
                next = Clock::now();
            std::this_thread::sleep_until (next);
        }
    });

    // The fades and the plug-in's delay settle before holes count.
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    listening = true;
    const auto droppedBefore = dropped.load();

    const auto begin = Clock::now();
    const auto end = begin + std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (seconds));
    const auto interval = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (1.0 / roundsPerSecond));
    int rounds = 0;

    for (auto nextRound = begin; Clock::now() < end; ++rounds)
    {
        for (auto* level : levels)
        {
            level->beginChangeGesture();
            level->setValueNotifyingHost (rounds % 2 == 0 ? 0.9f : 1.0f);
            level->endChangeGesture();
        }

        if (rounds % 2 == 0)
            engine.capturePluginStates();
        else
            engine.capturePluginChanges (false);

        nextRound += interval;
        std::this_thread::sleep_until (nextRound);
    }

    stop = true;
    audio.join();
    const double elapsed = std::chrono::duration<double> (Clock::now() - begin).count();

    std::printf ("%s, %.1f s: %d rounds of edits and saves (%.0f a second), %d blocks, %d dropped, %d holes\n",
                 plugin.name.toRawUTF8(), elapsed, rounds, rounds / elapsed, blocks.load(), dropped.load() - droppedBefore,
                 holes.load());

    engine.observeSpace ({});
    engine.removeAllObjects();
    engine.audioDeviceStopped();
    return 0;
}
