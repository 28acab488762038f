// A hosted plug-in that is slow or never returns inside its process call, under a render on a
// thread of its own: saving gives no plug-in the render reaches a block of its own, and gives
// the others theirs without the render's lock; a render stuck in a plug-in is told by name and
// given up, and nothing the message thread does waits for it.

#include "EngineScene.h"
#include "audio/PluginManager.h"
#include "ui/shell/MainComponent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace enginetest;

namespace
{
/** The cue file the stalling test plug-in reads: set once, before any render thread runs. */
juce::File cueFile()
{
    static const juce::File file = [] {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("tolvo-stall-cue-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                    + juce::String (juce::Random::getSystemRandom().nextInt()));
        ::setenv ("TOLVO_TEST_STALL_CUE", f.getFullPathName().toRawUTF8(), 1);
        return f;
    }();
    return file;
}

void cue (const juce::String& text)
{
    if (text.isEmpty())
        cueFile().deleteFile();
    else
        cueFile().replaceWithText (text);
}

/** Calls the engine back on a thread of its own, a couple of milliseconds apart, as a device
    would, until stopped; counts the blocks the render gave up (its lock was busy). */
class RenderThread
{
public:
    explicit RenderThread (AudioEngine& e) : engine (e), output (2, kBlock)
    {
        thread = std::thread ([this] {
            while (! stopRequested.load())
            {
                const auto before = engine.getRenderedBlockCount();
                juce::AudioIODeviceCallbackContext context;
                engine.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, kBlock, context);
                if (engine.getRenderedBlockCount() == before)
                    ++dropped;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });
    }

    ~RenderThread() { stop(); }

    void stop()
    {
        stopRequested = true;
        if (thread.joinable())
            thread.join();
    }

    /** Leaves the thread to itself: for a render that never comes back. */
    void leave() { thread.detach(); }

    void waitForBlocks (int count) const
    {
        const auto target = blocks.load() + count;
        while (blocks.load() < target)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    std::atomic<int> blocks { 0 }, dropped { 0 };

private:
    AudioEngine& engine;
    juce::AudioBuffer<float> output;
    std::atomic<bool> stopRequested { false };
    std::thread thread;
};

/** Objects each playing a DC file through the stalling test plug-in (slot "p" + index). */
struct StallScene
{
    StallScene()
    {
        cueFile();
        description = PluginFixtures::describe (PluginFixtures::stall);
        plugins.getKnownPluginList().addType (description);
    }

    juce::ValueTree addObject (const juce::String& name, bool slotOn = true, bool muted = false)
    {
        // Whole before it reaches the document, as a paste makes it.
        auto object = EngineScene::makeObject (SpaceObjectType::WaveLooper, 0.5f, 1.0f, 1.0f, scene.dcFile (0.2f, 2, 2.0));
        object.setProperty (IDs::name, name, nullptr).setProperty (IDs::muted, muted, nullptr);
        auto effect = makePluginEffect ("p" + juce::String (objects.size()), description, {});
        effect.setProperty (IDs::enabled, slotOn, nullptr);
        juce::ValueTree fx (IDs::fxChain);
        fx.appendChild (effect, nullptr);
        object.appendChild (fx, nullptr);
        scene.objects().appendChild (object, nullptr);
        objects.push_back (object);
        return object;
    }

    juce::ValueTree effectOf (size_t i) const { return objects[i].getChildWithName (IDs::fxChain).getChild (0); }

    juce::AudioProcessor* pluginOf (size_t i)
    {
        return scene.engine.getPluginProcessor (EngineScene::uuidOf (objects[i]), false, "p" + juce::String ((int) i));
    }

    /** What the plug-in's own editor does to its level through the host. */
    void editInItsWindow (size_t i, float level)
    {
        auto* parameter = pluginOf (i)->getParameters()[0];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (level);
        parameter->endChangeGesture();
    }

    /** The level the saved state of object i's plug-in holds, read by a fresh instance; -1
        without one. */
    float savedLevel (size_t i) const
    {
        juce::MemoryBlock state;
        if (! state.fromBase64Encoding (effectOf (i)[IDs::pluginState].toString()) || state.isEmpty())
            return -1.0f;
        juce::String error;
        auto instance = juce::VST3PluginFormat().createInstanceFromDescription (description, kRate, kBlock, error);
        if (instance == nullptr)
            return -1.0f;
        instance->setStateInformation (state.getData(), (int) state.getSize());
        return instance->getParameters()[0]->getValue();
    }

    PluginManager plugins;
    juce::PluginDescription description;
    EngineScene scene { kRate, kBlock, &plugins };
    std::vector<juce::ValueTree> objects;
};

double millisecondsOf (const std::function<void()>& fn)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    fn();
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

TEST (PluginStall, ASaveWhilePluginsPlayDropsNoBlockAndHoldsTheirEdits)
{
    // Every process call of the plug-in takes 40 ms: a block of silence given to it under the
    // render's lock keeps the render out for that long, where the render calls every few ms.
    const struct
    {
        const char* name;
        bool playing, slotOn, muted;
    } cases[] = {
        { "the render calls it", true, true, false },
        { "its object muted", true, true, true },
        { "its slot off", true, false, false },
        { "the transport stopped", false, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        cue ({});
        StallScene s;
        s.addObject ("Object");
        s.scene.engine.observeSpace (s.scene.space());
        s.scene.device.start();
        if (c.playing)
            s.scene.engine.getTransport().play();
        s.effectOf (0).setProperty (IDs::enabled, c.slotOn, nullptr);
        s.objects[0].setProperty (IDs::muted, c.muted, nullptr);

        RenderThread render (s.scene.engine);
        render.waitForBlocks (20); // the slot and the mute at rest
        cue ("slow 40");
        render.waitForBlocks (2);

        const auto droppedBefore = render.dropped.load();
        s.editInItsWindow (0, 0.25f);
        s.scene.engine.capturePluginStates();
        const auto dropped = render.dropped.load() - droppedBefore;

        cue ({});
        render.stop();
        EXPECT_EQ (dropped, 0);
        EXPECT_NEAR (s.savedLevel (0), 0.25f, 1.0e-6f);
    }
}

TEST (PluginStall, ARenderStuckInAPluginIsToldByNameAndNothingWaitsForIt)
{
    // The render never comes back in this process, and what it is in stays: a process of its own.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    const auto scenario = [] {
        bool failed = false;
        const auto check = [&failed] (bool ok, const char* what) {
            if (! ok)
            {
                std::fprintf (stderr, "FAILED: %s\n", what);
                failed = true;
            }
        };

        // Whatever waits for good ends the run, failed, rather than holding it.
        std::thread ([] {
            std::this_thread::sleep_for (std::chrono::seconds (30));
            std::fprintf (stderr, "FAILED: the message thread waited for the stuck render\n");
            std::fflush (stderr);
            std::_Exit (2);
        }).detach();

        cue ({});
        auto& s = *new StallScene(); // the render may come back into it at any time: it stays
        s.addObject ("Object 3");
        s.addObject ("Other", true, true); // muted: the render never goes into its plug-in
        s.scene.engine.observeSpace (s.scene.space());
        s.scene.device.start();
        auto& transport = s.scene.engine.getTransport();
        transport.play();
        s.scene.engine.capturePluginStates();
        const auto knownState = s.effectOf (0)[IDs::pluginState].toString();

        auto& render = *new RenderThread (s.scene.engine);
        render.waitForBlocks (5);
        cue ("hang");
        while (! s.scene.engine.isRenderInPluginCall())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        // While it answers it is not given up; once stuck, the first wait ends within a bound.
        check (! s.scene.engine.giveUpStuckRender().has_value(), "a render that just went into a plug-in was given up");
        check (millisecondsOf ([&] { transport.stop(); }) < 2 * PluginCallMarker::stuckAfterMs, "stop waited");

        const auto stuck = s.scene.engine.giveUpStuckRender();
        check (stuck.has_value(), "the stuck render was not told");
        if (stuck.has_value())
        {
            check (stuck->pluginName == "TolvoTestStall", "the plug-in is named");
            check (stuck->ownerName == "Object 3", "its object is named");
            check (MainComponent::pluginNotAnsweringMessage (stuck->pluginName, stuck->ownerName)
                       == "The plug-in \"TolvoTestStall\" on \"Object 3\" stopped answering: the sound has stopped. "
                          "Save your session, then restart Tolvo.",
                   "the message");
        }

        // Nothing waits now: edits, a save, a space change, the device stopping and starting.
        const auto ms = millisecondsOf ([&] {
            transport.play();
            transport.stop();
            s.objects[1].setProperty (IDs::gain, 0.5, nullptr);
            s.addObject ("Added");
            s.scene.objects().removeChild (s.objects[1], nullptr);
            s.objects[0].getChildWithName (IDs::fxChain).appendChild (makeEffect ("d", 0), nullptr);
            s.objects[0].getChildWithName (IDs::fxChain).moveChild (1, 0, nullptr);
            s.objects[0].getChildWithName (IDs::fxChain).removeChild (0, nullptr);
            s.editInItsWindow (2, 0.5f);
            s.scene.engine.capturePluginStates();
            s.scene.engine.capturePluginChanges (false);
            s.scene.engine.handleCleanUpRequest();
            s.scene.engine.resetMarkedPlugins();
            s.scene.composition.addSpace (Space::createDefault ("Space 2", juce::Colours::grey), -1);
            s.scene.engine.observeSpace (s.scene.space (1));
            s.scene.engine.observeSpace (s.scene.space (0));
            s.scene.device.stop();
            s.scene.device.start();
        });
        check (ms < 1000.0, "an edit waited");

        // The stuck plug-in keeps its last known state; the one added gets its own.
        check (s.effectOf (0)[IDs::pluginState].toString() == knownState, "the stuck plug-in's state was asked for");
        check (juce::approximatelyEqual (s.savedLevel (2), 0.5f), "the plug-in edited meanwhile was not saved");
        check (s.scene.engine.isRenderGivenUp(), "the render is given up");

        std::fflush (stderr);
        render.leave();
        std::_Exit (failed ? 1 : 0);
    };

    EXPECT_EXIT (scenario(), ::testing::ExitedWithCode (0), "");
}
