/*
 * Runs hosted plug-ins through the effects tab, the document and the engine together, and checks
 * that the three agree. Values go both ways: a slider writes to the exposed parameter's tree and
 * is heard at the next render, while a move made in the plug-in reaches tree and slider when the
 * tab's timer callback runs. The tests call that callback themselves and render blocks by hand, so
 * the order of ticks, renders and flushes matters. Further tests cover undo, saving and loading,
 * refused plug-ins, and editor windows, which have to close before their plug-in instance goes.
 */
#include <gtest/gtest.h>

#include "model/SessionManager.h"
#include "ui/inspector/EffectsTabTestScene.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/inspector/PluginBrowserDialog.h"
#include "ui/inspector/PluginEditorWindow.h"
#include "ui/inspector/PluginParamSelector.h"
#include "ui/inspector/RecordingDialogWindow.h"
#include "ui/inspector/ScannedGainPlugin.h"
#include "support/X11Windows.h"

namespace
{
// Finds a parameter by its shown name, cut to 64 characters, and gives -1 if none has it. The
// callers use the result as an index at once, so the name must be one the plug-in has.
int parameterIndex (juce::AudioProcessor& processor, const juce::String& name)
{
    const auto& parameters = processor.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName (64) == name)
            return i;
    return -1;
}

/** What the user does in the browser and the selector: picks the gain plug-in, ticks the
    parameters named, confirms. The tab gets the result as from its own dialogs. */
void addGainThroughTheDialogs (EffectsTabScene& s, PluginManager& manager, const juce::StringArray& names)
{
    // Filled in by the browser's callback. It lives outside the block because browser and window
    // are gone by the time the description is used.
    juce::PluginDescription chosen;
    {
        RecordingDialogWindow window;
        // The window takes ownership of the browser through setContentOwned, so it is not deleted
        // here.
        auto* browser = new PluginBrowserDialog (manager, [&] (const juce::PluginDescription* d) {
            if (d != nullptr)
                chosen = *d;
        });
        window.setContentOwned (browser, true);
        browser->getSearchField().setText ("gain", true);
        // The changed search text has to reach the list before its rows are counted.
        EffectsTabScene::flush();
        // A failed ASSERT leaves this helper only, not the test that called it, so the tests check
        // the slots or sliders themselves afterwards.
        ASSERT_EQ (browser->getNumRows(), 1);
        browser->getList().selectRow (0);
        browser->confirmSelection();
    }
    ASSERT_EQ (chosen.name, "TolvoTestGain");

    juce::String error;
    // This instance serves the selector alone, which reads the parameters from it. What is heard
    // later is the instance the engine makes for the chain, so the rate and block size here have
    // no part in the sound.
    auto instance = manager.getFormatManager().createPluginInstance (chosen, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    RecordingDialogWindow window;
    auto* selector = new PluginParamSelector (instance.get(), [&] (const juce::Array<ExposedParamInfo>& params) {
        s.tab.addPluginEffect (chosen, params);
    },
                                              {});
    window.setContentOwned (selector, true);
    instance.reset(); // the selector has read what it needs
    // Rows start unticked, so one toggle selects a row. With no names given nothing is toggled,
    // and the effect is added with an empty set of exposed parameters.
    for (int i = 0; i < selector->getNumRows(); ++i)
        if (names.contains (selector->getRows()[i].info.name))
            selector->toggleRow (i);
    selector->confirmSelection();
    s.flush();
}
} // namespace

TEST (EffectsTabPlugin, ExposedSliderIsHeardAndTheSessionKeepsStateAndExposedParameters)
{
    // Declared before the scene, which is given a pointer to its manager: locals are destroyed in
    // reverse order, so the manager outlives the tab.
    ScannedGainPlugin plugins;
    ASSERT_EQ (plugins.description().name, "TolvoTestGain");
    EffectsTabScene s (&plugins.manager);
    // Measured before there is any effect; the levels expected below are fractions of it.
    const auto dry = s.level();

    addGainThroughTheDialogs (s, plugins.manager, { "Gain (dB)" });
    ASSERT_EQ (s.tab.getNumSlots(), 1);
    auto& slot = s.slot (0);
    EXPECT_EQ (slot.title.getText(), "TolvoTestGain");
    EXPECT_EQ (slot.missingLabel, nullptr);
    EXPECT_TRUE (slot.editorButton->isEnabled());
    ASSERT_EQ (slot.sliders.size(), 1);
    EXPECT_EQ (slot.labels[0]->getText(), "Gain (dB):");
    // A hosted parameter is reported normalised: 0 dB of -60..12 is 60/72.
    EXPECT_EQ (slot.sliders[0]->getMinimum(), 0.0);
    EXPECT_EQ (slot.sliders[0]->getMaximum(), 1.0);
    EXPECT_NEAR ((double) s.effect (0).getChildWithName (IDs::exposedParams).getChild (0)[IDs::paramValue], 60.0 / 72.0,
                 1.0e-6);
    EXPECT_NEAR (s.level(), dry, 0.01f * dry);

    // Half the amplitude is 20 * log10 (0.5) = -6.0206 dB, which on the range -60..12 is 53.9794 /
    // 72, about 0.7497.
    const auto minus6dB = (60.0 - 6.0206) / 72.0;
    // The synchronous notification runs the slider's listeners inside this call, so the document
    // has the value before the next level is rendered.
    slot.sliders[0]->setValue (minus6dB, juce::sendNotificationSync);
    EXPECT_NEAR (s.level(), dry * 0.5f, 0.01f * dry);

    // A setting made in the plug-in itself (its own mix), kept by its state.
    auto* processor = s.scene.engine.getPluginProcessor (enginetest::EngineScene::uuidOf (s.object), false, slot.slotUuid);
    ASSERT_NE (processor, nullptr);
    const auto mixIndex = parameterIndex (*processor, "Mix");
    processor->getParameters()[mixIndex]->setValueNotifyingHost (0.5f);
    // Mix at 0.5 passes half the dry sound and half of the sound at -6 dB: 0.5 + 0.5 * 0.5 = 0.75
    // of the dry level. It differs from both 1 and 0.5, so losing either setting on reload would
    // be heard.
    const auto expected = dry * (0.5f + 0.5f * 0.5f);
    EXPECT_NEAR (s.level(), expected, 0.01f * dry);

    // Save, then open the session again.
    PluginFixtures::TemporaryFolder sessions;
    const auto folder = sessions.getChildFile ("Effects.quendo");
    SessionManager sessionManager (s.scene.composition, s.scene.engine);
    SessionManager::Dialogs dialogs;
    // The dialogs answer at once with fixed replies, so saving and loading never wait for a user.
    dialogs.chooseSessionToSave = [folder] (const juce::File&, auto answer) { answer (folder); };
    dialogs.confirmReplace = [] (const juce::File&, auto answer) { answer (true); };
    dialogs.askToSave = [] (auto answer) { answer (1); };
    sessionManager.setDialogs (dialogs);
    // 0 means no answer yet, 1 success and -1 failure. A failure therefore ends the wait at once
    // and is told apart from a timeout by the value.
    int saved = 0, loaded = 0;
    sessionManager.saveSessionAs ([&] (bool ok) { saved = ok ? 1 : -1; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return saved != 0; }, 5000));
    ASSERT_EQ (saved, 1);

    sessionManager.loadSession (folder, [&] (bool ok) { loaded = ok ? 1 : -1; });
    ASSERT_TRUE (pumpMessagesUntil ([&] { return loaded != 0; }, 5000));
    ASSERT_EQ (loaded, 1);

    // Taken from the scene after loading and handed to the tab, so that the checks read what came
    // out of the session and not the tree edited above.
    const auto reopened = s.scene.objects().getChild (0);
    s.tab.setFXChain (reopened);
    s.flush();
    ASSERT_EQ (s.tab.getNumSlots(), 1);
    ASSERT_EQ (s.slot (0).sliders.size(), 1);
    EXPECT_EQ (s.slot (0).labels[0]->getText(), "Gain (dB):");
    // The slider moves in steps of 0.001, so 0.7497 may be shown as 0.750; the tolerance allows
    // for that.
    EXPECT_NEAR (s.slot (0).sliders[0]->getValue(), minus6dB, 0.001);
    auto* restored = s.scene.engine.getPluginProcessor (enginetest::EngineScene::uuidOf (reopened), false,
                                                        s.slot (0).slotUuid);
    ASSERT_NE (restored, nullptr);
    // Mix was never exposed, so no slider or exposed value could have brought it back: it can only
    // come from the plug-in's saved state.
    EXPECT_NEAR (restored->getParameters()[mixIndex]->getValue(), 0.5f, 0.001f);
    s.scene.device.renderSeconds (0.5); // the reopened space fades in
    EXPECT_NEAR (s.level(), expected, 0.01f * dry);
}

TEST (EffectsTabPlugin, ChoosingAgainReplacesTheExposedParametersAndAnEmptyChoiceChangesNothing)
{
    ScannedGainPlugin plugins;
    EffectsTabScene s (&plugins.manager);
    addGainThroughTheDialogs (s, plugins.manager, {});
    ASSERT_EQ (s.tab.getNumSlots(), 1);
    const auto exposed = s.effect (0).getChildWithName (IDs::exposedParams);
    ASSERT_TRUE (exposed.isValid());
    EXPECT_EQ (exposed.getNumChildren(), 0);
    EXPECT_EQ (s.slot (0).sliders.size(), 0);

    // Comparing value trees asks whether they are the same node, not whether they look alike. An
    // empty choice must leave the node itself in place; an equal new one would fail here.
    s.tab.applyExposedParams (s.effect (0), {});
    EXPECT_EQ (s.effect (0).getChildWithName (IDs::exposedParams), exposed);

    ExposedParamInfo mix { 1, "Mix", 0.0f, 1.0f, 1.0f };
    s.tab.applyExposedParams (s.effect (0), { mix });
    // No flush is needed here: the slot has its new slider when applyExposedParams returns. After
    // undo and redo below, the slot is rebuilt only once messages have run.
    EXPECT_EQ (s.slot (0).sliders.size(), 1);
    EXPECT_EQ (s.slot (0).labels[0]->getText(), "Mix:");
    s.undo().undo();
    s.flush();
    EXPECT_EQ (s.effect (0).getChildWithName (IDs::exposedParams).getNumChildren(), 0);
    EXPECT_EQ (s.slot (0).sliders.size(), 0) << "the slot shows the choice the undo brought back";

    s.undo().redo();
    s.flush();
    ASSERT_EQ (s.slot (0).sliders.size(), 1);
    EXPECT_EQ (s.slot (0).labels[0]->getText(), "Mix:");
    // The redone slider has to be tied to the node that the redo brought back, not just be shown.
    s.slot (0).sliders[0]->setValue (0.25, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ ((double) s.effect (0).getChildWithName (IDs::exposedParams).getChild (0)[IDs::paramValue], 0.25);
}

TEST (EffectsTabPlugin, AParameterMovedInThePluginIsShownStoredAndHeardButModulationIsNotTakenIn)
{
    ScannedGainPlugin plugins;
    EffectsTabScene s (&plugins.manager);
    const auto dry = s.level();
    addGainThroughTheDialogs (s, plugins.manager, { "Gain (dB)" });
    ASSERT_EQ (s.slot (0).sliders.size(), 1);
    const auto slotUuid = s.slot (0).slotUuid;
    // A value tree is a handle to shared data, so this copy sees what the tab writes later.
    auto exposed = s.effect (0).getChildWithName (IDs::exposedParams).getChild (0);
    auto* processor = s.scene.engine.getPluginProcessor (enginetest::EngineScene::uuidOf (s.object), false, slotUuid);
    ASSERT_NE (processor, nullptr);
    auto* gain = processor->getParameters()[parameterIndex (*processor, "Gain (dB)")];
    const auto paramId = "pluginParam_" + juce::String (parameterIndex (*processor, "Gain (dB)"));
    // Stands in for the tab's timer, so that each step decides when the tab looks at the plug-in.
    auto tick = [&s] (int ticks = 1) {
        for (int i = 0; i < ticks; ++i)
            s.tab.timerCallback();
        s.flush();
    };

    // Moved in the plug-in's own editor to -6 dB: the slider, the document and the sound agree,
    // and no undo step is made for it.
    s.undo().clearUndoHistory();
    const auto minus6dB = (float) ((60.0 - 6.0206) / 72.0);
    gain->setValueNotifyingHost (minus6dB);
    tick();
    EXPECT_NEAR ((double) exposed[IDs::paramValue], minus6dB, 1.0e-6);
    EXPECT_NEAR (s.slot (0).sliders[0]->getValue(), minus6dB, 0.0005) << "in the slider's steps of 0.001";
    // The history was cleared just before the move, so adding the plug-in does not count as an
    // undo step here.
    EXPECT_FALSE (s.undo().canUndo());
    EXPECT_NEAR (s.level(), dry * 0.5f, 0.01f * dry);
    tick (3);
    EXPECT_NEAR (gain->getValue(), minus6dB, 1.0e-6f) << "settled: nothing written back and forth";

    // An LFO moves the plug-in: that is not the plug-in's own doing and is not stored.
    s.tab.handleContextMenuResult (ModulationMenu::addLfo, s.slot (0).sliders[0], slotUuid, paramId, -1);
    // The LFO's node is made under the object by the menu command above, so its shape can only be
    // set now.
    s.object.getChildWithName (IDs::lfo).setProperty (IDs::lfoShape, 3, nullptr); // square: +1, then -1
    // The stored value is checked after each of the eight steps, as a value wrongly taken in
    // during one half of the square wave might be overwritten again in the next.
    for (int i = 0; i < 8; ++i)
    {
        s.scene.device.render (6);
        tick();
        EXPECT_NEAR ((double) exposed[IDs::paramValue], minus6dB, 1.0e-6);
    }
    EXPECT_GT (std::abs (gain->getValue() - minus6dB), 0.1f) << "the LFO moves the plug-in";

    // Removed: the plug-in gets the stored value back, and its own moves are followed again.
    s.tab.handleContextMenuResult (ModulationMenu::removeLfo, s.slot (0).sliders[0], slotUuid, paramId, -1);
    tick();
    EXPECT_NEAR ((double) exposed[IDs::paramValue], minus6dB, 1.0e-6);
    EXPECT_NEAR (gain->getValue(), minus6dB, 1.0e-6f);

    // The same for an axis binding: X (0.5) drives the plug-in while it is bound.
    s.tab.handleContextMenuResult (ModulationMenu::mapToAxisX, s.slot (0).sliders[0], slotUuid, paramId, -1);
    s.scene.device.render (2);
    // The tab looks twice at a value held still at 0.5, so a steady value that differs from the
    // stored one must not be taken for a move by the user either.
    tick (2);
    EXPECT_NEAR (gain->getValue(), 0.5f, 1.0e-6f);
    EXPECT_NEAR ((double) exposed[IDs::paramValue], minus6dB, 1.0e-6);
    s.tab.handleContextMenuResult (ModulationMenu::unmapAxis, s.slot (0).sliders[0], slotUuid, paramId, 0);
    tick();
    // Between unbinding and the next render the plug-in still stands at 0.5, although nothing
    // drives it any more. A tick in this gap must not store that 0.5, or the user's setting would
    // be lost.
    EXPECT_NEAR ((double) exposed[IDs::paramValue], minus6dB, 1.0e-6) << "the render has not yet put it back";
    s.scene.device.render (1);
    tick();
    EXPECT_NEAR (gain->getValue(), minus6dB, 1.0e-6f);

    // With the modulation gone, a move in the plug-in has to be stored again; being ignored must
    // not outlast the binding.
    gain->setValueNotifyingHost (0.25f);
    tick();
    EXPECT_NEAR ((double) exposed[IDs::paramValue], 0.25, 1.0e-6);
}

TEST (EffectsTabPlugin, APluginTheEngineMakesAgainIsFollowedAgain)
{
    // The tab keeps the chain it last showed while the inspector shows something else, and
    // follows its plug-ins. Another space played a while takes the instance away; once the
    // object's space plays again, the engine's new instance is followed as the first one was.
    ScannedGainPlugin plugins;
    EffectsTabScene s (&plugins.manager);
    addGainThroughTheDialogs (s, plugins.manager, { "Mix" });
    const auto slotUuid = s.slot (0).slotUuid;
    const auto objectUuid = enginetest::EngineScene::uuidOf (s.object);
    auto exposed = s.effect (0).getChildWithName (IDs::exposedParams).getChild (0);
    auto& engine = s.scene.engine;

    // Without a crossfade the old space goes as soon as the new one plays, so two blocks are
    // enough to take the instance away.
    engine.setCrossfadeTime (0.0f);
    s.scene.addSpace();
    engine.observeSpace (s.scene.space (1));
    s.scene.device.render (2);
    s.flush();
    ASSERT_EQ (engine.getPluginProcessor (objectUuid, false, slotUuid), nullptr);
    s.tab.timerCallback(); // finds none

    engine.observeSpace (s.scene.space (0));
    s.scene.device.render (2);
    // The processor has to be asked for again: the instance from before the change of space no
    // longer exists.
    auto* processor = engine.getPluginProcessor (objectUuid, false, slotUuid);
    ASSERT_NE (processor, nullptr);
    processor->getParameters()[parameterIndex (*processor, "Mix")]->setValueNotifyingHost (0.25f);
    // A single tick is enough to bring the new instance's value into the document, even though the
    // tick before found no instance.
    s.tab.timerCallback();
    EXPECT_NEAR ((double) exposed[IDs::paramValue], 0.25, 1.0e-6);
}

using PluginFixtures::describe;

// The sliders work on 0..1 throughout; only their text is in the plug-in's units. Gain at 60/72
// reads 0 dB on -60..12, and ratio at 3/19 reads 1 + 3 = 4 on 1..20.
TEST (EffectsTabPlugin, ExposedRowsShowAndTakeValuesInThePluginsOwnUnits)
{
    PluginManager manager;
    const auto mono = describe (PluginFixtures::mono);
    manager.getKnownPluginList().addType (mono);
    EffectsTabScene s (&manager);
    const auto dry = s.level();

    // As the selector hands them over: the hosted parameters' normalised ranges.
    const ExposedParamInfo gainInfo { 0, "Gain", 0.0f, 1.0f, 60.0f / 72.0f }, ratioInfo { 1, "Ratio", 0.0f, 1.0f, 3.0f / 19.0f };
    s.tab.addPluginEffect (mono, { gainInfo, ratioInfo });
    s.flush();
    ASSERT_EQ (s.tab.getNumSlots(), 1);
    auto& gain = *s.slot (0).sliders[0];
    auto& ratio = *s.slot (0).sliders[1];
    EXPECT_EQ (gain.getTextFromValue (gain.getValue()), "0.0 dB");
    EXPECT_EQ (ratio.getTextFromValue (ratio.getValue()), "4.0:1");
    // 45.2 of the 72 dB above -60 is -14.8 dB. The text is made for any value asked for, not just
    // the one the slider stands at.
    EXPECT_EQ (gain.getTextFromValue (45.2 / 72.0), "-14.8 dB");

    // Typed in the plug-in's units, with or without the unit: stored normalised, as ever.
    gain.setValue (gain.getValueFromText ("-30 dB"), juce::sendNotificationSync);
    const auto exposed = s.effect (0).getChildWithName (IDs::exposedParams).getChild (0);
    EXPECT_NEAR ((double) exposed[IDs::paramValue], 30.0 / 72.0, 1.0e-3);
    EXPECT_NEAR (s.level(), dry * juce::Decibels::decibelsToGain (-30.0f), 0.01f * dry);
    // Without its unit, 8 is read as (8 - 1) / 19, about 0.368; the slider's step is fine enough
    // for it to read 8.0 again.
    ratio.setValue (ratio.getValueFromText ("8"), juce::sendNotificationSync);
    EXPECT_EQ (ratio.getTextFromValue (ratio.getValue()), "8.0:1");
}

TEST (EffectsTabPlugin, APluginNoChainCanFeedIsRefusedWhenChosenWithItsReason)
{
    PluginManager manager;
    EffectsTabScene s (&manager);
    juce::StringArray warnings;
    // Collects the warnings as text, so the refusal can be compared word for word and in order.
    s.tab.setWarningHandler ([&warnings] (const juce::String& title, const juce::String& message) {
        warnings.add (title + ": " + message);
    });

    for (const auto& bundle : { PluginFixtures::generator, PluginFixtures::quad })
    {
        const auto description = describe (bundle);
        manager.getKnownPluginList().addType (description);
        s.tab.pluginChosen (description);
    }
    s.flush();

    EXPECT_EQ (warnings, juce::StringArray ({ "Plugin Not Usable: TolvoTestGenerator cannot process a sound: it has no audio input.",
                                              "Plugin Not Usable: TolvoTestQuad cannot process a sound: it works on 4 channels in and 4 out, not on one or two." }));
    // The chain node is made on demand, so a refused plug-in must not leave an empty one behind in
    // the document.
    EXPECT_FALSE (s.chain().isValid()) << "no slot, and no chain for it";
}

//==============================================================================================
// A plug-in editor window never outlives the instance it shows.
TEST (GuiEffectsTabEditor, TheEngineClosesTheWindowBeforeItDestroysThePlugin)
{
    const auto atoms = x11test::internWindowManagerAtoms();
    ScannedGainPlugin plugins;
    EffectsTabScene s (&plugins.manager);
    s.tab.addPluginEffect (plugins.description(), {});
    s.tab.addDefaultEffect (FXType::Delay);
    s.flush();
    const auto pluginSlot = s.slot (0).slotUuid;
    // Starts recording before the first editor opens, so a window made and dropped on the way
    // would show up in created().
    x11test::TopLevelMaps maps;

    // An ASSERT cannot be used in a lambda that returns a value, so this reports success and the
    // callers assert on it.
    auto openEditor = [&] {
        s.tab.openPluginEditor (pluginSlot);
        auto* window = s.tab.getEditorWindow();
        EXPECT_NE (window, nullptr);
        return window != nullptr && window->isVisible() && window->getContentComponent() != nullptr;
    };

    // The plug-in's own editor, with its one control: 260 by 60, so the window is 600 by 400,
    // centred on the screen, with the editor in its middle.
    ASSERT_TRUE (openEditor());
    auto* window = dynamic_cast<PluginEditorWindow*> (s.tab.getEditorWindow());
    ASSERT_NE (window, nullptr);
    auto& editor = window->getEditor();
    // JUCE's generic editor is a plain list of parameters; the plug-in's own view is wanted here.
    EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (&editor), nullptr);
    EXPECT_EQ (editor.getWidth(), 260);
    EXPECT_EQ (editor.getHeight(), 60);
    EXPECT_EQ (s.tab.getEditorSlotUuid(), pluginSlot);
    pumpMessagesFor (200); // the plug-in's view settles in its window
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ (window->getScreenBounds().withZeroOrigin(), juce::Rectangle<int> (600, 400));
    EXPECT_LE (window->getScreenBounds().getCentre().getDistanceFrom (screen.getCentre()), 1);
    // Centred: (600 - 260) / 2 = 170 across and (400 - 60) / 2 = 170 down.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (170, 170, 260, 60));

    // Put on the display once, at the one place it was given (see GuiDialogWindows).
    const auto id = (unsigned long) (juce::pointer_sized_uint) window->getWindowHandle();
    EXPECT_EQ (maps.created(), std::vector<unsigned long> { id }) << "no stand-in is made and replaced";
    const auto shown = maps.mappings();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].id, id);
    EXPECT_EQ (shown[0].placesBefore, std::vector<juce::Rectangle<int>> { shown[0].bounds });
    EXPECT_EQ (shown[0].bounds, window->getScreenBounds());

    // Opening again replaces the window.
    juce::Component::SafePointer<juce::DocumentWindow> first (s.tab.getEditorWindow());
    ASSERT_TRUE (openEditor());
    EXPECT_EQ (first, nullptr);

    // A reorder rebuilds the chain with a new instance.
    EffectsTabScene::click (s.slot (1).upButton);
    // Checked straight after the click, with no flush in between: the window has to be closed
    // within the rebuild, not by a later message.
    EXPECT_EQ (s.tab.getEditorWindow(), nullptr);
    s.scene.device.render (4);

    // Removing the object.
    ASSERT_TRUE (openEditor());
    s.undo().beginNewTransaction();
    // Removed through the undo manager, so that the undo below brings the object back for the last
    // case.
    s.scene.objects().removeChild (s.object, &s.undo());
    EXPECT_EQ (s.tab.getEditorWindow(), nullptr);
    s.scene.device.render (4);
    s.undo().undo();
    s.flush();
    s.tab.setFXChain (s.object);

    // Another space becomes active: the old space fades out, then goes with its plug-ins.
    ASSERT_TRUE (openEditor());
    s.scene.addSpace();
    s.scene.engine.observeSpace (s.scene.space (1));
    // Enough blocks for the fade to run out. The clean-up is then called directly, so the old
    // space and its plug-ins go at a known point, and the window has to be gone when it returns.
    s.scene.device.render (40);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! s.scene.engine.isCrossfadeActive(); }, 2000));
    s.scene.engine.handleCleanUpRequest();
    EXPECT_EQ (s.tab.getEditorWindow(), nullptr);
    s.scene.device.render (4);
    s.flush();
}

TEST (GuiEffectsTabEditor, AnOpenEditorsPluginIsFollowedWhileTheTabShowsAnotherChain)
{
    const auto atoms = x11test::internWindowManagerAtoms();
    ScannedGainPlugin plugins;
    EffectsTabScene s (&plugins.manager);
    addGainThroughTheDialogs (s, plugins.manager, { "Mix" });
    const auto slotUuid = s.slot (0).slotUuid;
    auto exposed = s.effect (0).getChildWithName (IDs::exposedParams).getChild (0);
    auto* processor = s.scene.engine.getPluginProcessor (enginetest::EngineScene::uuidOf (s.object), false, slotUuid);
    ASSERT_NE (processor, nullptr);

    s.tab.openPluginEditor (slotUuid);
    ASSERT_NE (s.tab.getEditorWindow(), nullptr);
    // The tab now shows a second object's chain. The first object and its chain stay in the scene,
    // so its processor lives on and its editor may remain open.
    s.tab.setFXChain (s.scene.addObject (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.5f));
    s.flush();
    ASSERT_NE (s.tab.getEditorWindow(), nullptr) << "the window stays open";

    processor->getParameters()[parameterIndex (*processor, "Mix")]->setValueNotifyingHost (0.25f);
    s.tab.timerCallback();
    // This is the first object's parameter, which no slot shows at the moment: the value has to
    // reach the document without a slider in between.
    EXPECT_NEAR ((double) exposed[IDs::paramValue], 0.25, 1.0e-6) << "what a save writes is what the plug-in plays";
}
