// What a hosted plug-in's own window changes reaches the document: a save holds it whether or
// not anything plays, and the session counts it among its unsaved changes without an undo step.

#include "EngineScene.h"
#include "audio/EngineProcessorBase.h"
#include "audio/PluginManager.h"
#include "model/SessionManager.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace enginetest;

namespace
{
using PluginFixtures::describe;

/** An object playing a DC file through one plug-in, slot "p", with the engine started or not. */
struct PluginScene
{
    PluginScene (const juce::File& bundle, bool deviceRuns, bool playing, bool slotOn = true)
    {
        description = describe (bundle);
        plugins.getKnownPluginList().addType (description);
        object = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 1.0f, 1.0f, scene.dcFile (0.2f, 2, 2.0));
        auto effect = makePluginEffect ("p", description, {});
        effect.setProperty (IDs::enabled, slotOn, nullptr);
        juce::ValueTree fx (IDs::fxChain);
        fx.appendChild (effect, nullptr);
        object.appendChild (fx, nullptr);

        scene.engine.observeSpace (scene.space());
        if (deviceRuns)
            scene.device.start();
        if (playing)
            scene.engine.getTransport().play();
        if (deviceRuns)
            scene.device.render (4);
    }

    juce::ValueTree effect() const { return object.getChildWithName (IDs::fxChain).getChild (0); }
    juce::AudioProcessor* plugin() { return scene.engine.getPluginProcessor (EngineScene::uuidOf (object), false, "p"); }

    /** What the plug-in's editor does to a parameter through its host: a gesture around an edit. */
    void editInItsWindow (int index, float normalisedValue)
    {
        auto* parameter = plugin()->getParameters()[index];
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalisedValue);
        parameter->endChangeGesture();
    }

    /** A parameter of a fresh instance given the state saved in the document. */
    float savedParameter (int index) const
    {
        juce::MemoryBlock state;
        state.fromBase64Encoding (effect()[IDs::pluginState].toString());
        juce::String error;
        auto instance = juce::VST3PluginFormat().createInstanceFromDescription (description, kRate, kBlock, error);
        if (instance == nullptr || state.isEmpty())
            return -1.0f;
        instance->setStateInformation (state.getData(), (int) state.getSize());
        return instance->getParameters()[index]->getValue();
    }

    PluginManager plugins;
    juce::PluginDescription description;
    EngineScene scene { kRate, kBlock, &plugins };
    juce::ValueTree object;
};
} // namespace

TEST (PluginStateCapture, ASaveRightAfterAnEditInThePluginsWindowHoldsIt)
{
    // The test plug-in's processing side learns of an edit only inside a process call, and its
    // state is what that side knows.
    const struct
    {
        const char* name;
        bool deviceRuns, playing, slotOn;
    } cases[] = {
        { "no audio device", false, false, true },
        { "stopped", true, false, true },
        { "playing", true, true, true },
        { "playing, the slot off", true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PluginScene s (PluginFixtures::lateState, c.deviceRuns, c.playing, c.slotOn);
        ASSERT_NE (s.plugin(), nullptr);

        s.editInItsWindow (0, 0.25f);
        s.scene.engine.capturePluginStates();
        EXPECT_NEAR (s.savedParameter (0), 0.25f, 1.0e-6f);
    }
}

TEST (PluginStateCapture, AChangeInAPluginsWindowMarksTheSessionChangedWithoutAnUndoStep)
{
    PluginScene s (PluginFixtures::gain, true, false);
    ASSERT_NE (s.plugin(), nullptr);
    SessionManager sessions (s.scene.composition, s.scene.engine);
    int asked = 0;
    SessionManager::Dialogs dialogs;
    dialogs.askToSave = [&asked] (auto answer) {
        ++asked;
        answer (2); // Cancel
    };
    sessions.setDialogs (dialogs);
    const auto stateBefore = s.effect()[IDs::pluginState].toString();

    // Looked at, touched, let go: nothing changed, nothing to save.
    auto* gain = s.plugin()->getParameters()[0];
    gain->beginChangeGesture();
    gain->endChangeGesture();
    s.plugin()->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
    s.scene.engine.capturePluginChanges();
    EXPECT_FALSE (sessions.isDirty());

    // A drag in its window: the session has unsaved changes once it ends, with no undo step.
    s.editInItsWindow (0, 0.25f);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return sessions.isDirty(); }, 5000));
    EXPECT_NE (s.effect()[IDs::pluginState].toString(), stateBefore);
    EXPECT_FALSE (s.scene.undo.canUndo());

    // Quit (or New, or Open) asks, also when it comes before the engine's next look.
    SessionManager fresh (s.scene.composition, s.scene.engine);
    fresh.setDialogs (dialogs);
    s.editInItsWindow (0, 0.5f);
    bool proceeded = true;
    fresh.checkDirtyAndProceed ([&proceeded] (bool proceed) { proceeded = proceed; });
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (proceeded);
}

namespace
{
/** A plug-in with a setting that is no parameter, which its editor changes and reports. */
class ReportingPlugin : public EngineProcessorBase
{
public:
    ReportingPlugin() : EngineProcessorBase (stereoInOut()) {}

    void changeModeAsItsEditorDoes (int newMode)
    {
        mode = newMode;
        updateHostDisplay (ChangeDetails().withNonParameterStateChanged (true));
    }

    const juce::String getName() const override { return "Reporting"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void getStateInformation (juce::MemoryBlock& data) override { data.replaceAll (&mode, sizeof (mode)); }

private:
    int mode = 0;
};
} // namespace

TEST (PluginStateCapture, AStateChangeThePluginReportsReachesItsNode)
{
    juce::ValueTree node (IDs::effect);
    FXChainProcessor chain;
    auto plugin = std::make_unique<ReportingPlugin>();
    auto* reporting = plugin.get();
    ASSERT_TRUE (chain.addPluginEffect (std::move (plugin), "r", node));

    reporting->changeModeAsItsEditorDoes (0); // reported, but the same state
    FXChainSync::captureOwnChanges (chain, false);
    EXPECT_FALSE (node.hasProperty (IDs::pluginState));

    reporting->changeModeAsItsEditorDoes (3);
    // While changes keep coming, the look waits for the first one that finds none new.
    FXChainSync::captureOwnChanges (chain, true);
    EXPECT_FALSE (node.hasProperty (IDs::pluginState));
    FXChainSync::captureOwnChanges (chain, true);
    juce::MemoryBlock saved;
    ASSERT_TRUE (saved.fromBase64Encoding (node[IDs::pluginState].toString()));
    ASSERT_EQ (saved.getSize(), sizeof (int));
    EXPECT_EQ (*static_cast<const int*> (saved.getData()), 3);
}
