/*
 * Checks the inspector's effects tab against both the document and an engine that really renders,
 * so an edit has to arrive in the sound or in the engine's values as well as in the tree. The
 * scene ties together an object, its effect chain, the tab and the engine. Edits to the tree
 * generally need a flush before slots, labels and sliders are read again, and the live display
 * moves only when blocks are rendered and the timer callback is then called by hand. Menu choices
 * are passed in as result numbers, so no menu has to open. The last test opens real windows and
 * needs a display.
 */
#include <gtest/gtest.h>

#include "DesktopComponents.h"
#include "support/RepaintCounter.h"
#include "ui/inspector/EffectsTabTestScene.h"
#include "ui/inspector/LFOEditorCallout.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
juce::StringArray titlesOf (EffectsTabContent& tab)
{
    juce::StringArray titles;
    for (int i = 0; i < tab.getNumSlots(); ++i)
        titles.add (tab.getSlot (i)->title.getText());
    return titles;
}

// Flattens a menu into its texts, with " *" behind ticked entries. The iterator walks into
// submenus, so their entries are listed in place, while separators and the submenu headings
// themselves are left out.
juce::StringArray itemsOf (const juce::PopupMenu& menu)
{
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator && item.subMenu == nullptr)
            items.add (item.text + (item.isTicked ? " *" : ""));
    }
    return items;
}

// Taking the tree by value copies only the handle, so the shared node is changed. There is no undo
// manager, and the step counts of the tests stay as they are.
void setDistortion (juce::ValueTree effect, double drive, double mix)
{
    effect.setProperty (IDs::drive, drive, nullptr);
    effect.setProperty (IDs::mix, mix, nullptr);
}
} // namespace

TEST (EffectsTab, AddsEachBuiltInEffectWithItsDefaultsInOneUndoStep)
{
    EffectsTabScene s;
    // The chain is not there until the first effect is added, which the undo checks below build
    // on.
    EXPECT_FALSE (s.chain().isValid());

    for (int id = 1; id <= 4; ++id)
        s.tab.handleAddMenuResult (id);
    s.flush();

    EXPECT_EQ (titlesOf (s.tab), juce::StringArray ({ "Delay", "Reverb", "Chorus", "Distortion" }));
    const auto delay = s.effect (0);
    EXPECT_EQ ((double) delay[IDs::delayTime], 300.0);
    // This is the float 0.4 widened to double. The stored default is compared exactly, so writing
    // 0.4 as a double would fail.
    EXPECT_EQ ((double) delay[IDs::feedback], 0.4000000059604645);
    EXPECT_EQ ((double) delay[IDs::mix], 0.30000001192092896);
    EXPECT_EQ ((double) s.effect (1)[IDs::roomSize], 0.6000000238418579);
    EXPECT_EQ ((double) s.effect (2)[IDs::chorusRate], 1.0);
    EXPECT_TRUE ((bool) s.effect (3)[IDs::enabled]);
    EXPECT_EQ (s.slot (0).sliders.size(), 3);
    EXPECT_EQ (s.slot (3).sliders.size(), 2);
    EXPECT_EQ (s.slot (0).labels[0]->getText(), "Delay Time:");
    EXPECT_EQ (s.slot (0).sliders[0]->getTextValueSuffix(), " ms");
    EXPECT_EQ (s.slot (0).sliders[0]->getInterval(), 0.001);
    // The engine has followed the document and holds the same four effects.
    EXPECT_EQ (s.scene.engine.getChain (enginetest::EngineScene::uuidOf (s.object))->effectChain->getNumEffects(), 4);

    // The first add created the chain: its undo takes chain and effect away together.
    for (int i = 0; i < 4; ++i)
        s.undo().undo();
    s.flush();
    EXPECT_FALSE (s.chain().isValid());
    EXPECT_EQ (s.tab.getNumSlots(), 0);

    // An add after that undo lands in the document, in a chain made afresh.
    s.tab.handleAddMenuResult (4);
    s.flush();
    ASSERT_TRUE (s.chain().isValid());
    EXPECT_EQ (s.chain().getNumChildren(), 1);
    EXPECT_EQ (titlesOf (s.tab), juce::StringArray ({ "Distortion" }));
}

TEST (EffectsTab, EditsReachTheEngineAndUndoBringsTheSoundBack)
{
    EffectsTabScene s;
    // The level of the plain sound is the yardstick for all the comparisons below.
    const auto dry = s.level();

    s.tab.addDefaultEffect (FXType::Distortion);
    s.tab.addDefaultEffect (FXType::Distortion);
    s.flush();
    // One effect does everything and the other has a mix of 0 and passes the sound through, so
    // their order can change without changing the level.
    setDistortion (s.effect (0), 1.0, 1.0); // hard
    setDistortion (s.effect (1), 0.0, 0.0); // none
    s.flush();
    const auto wet = s.level();
    EXPECT_GT (wet, dry * 5.0f);

    // Reorder: the engine rebuilds its chain in the new order, and still sounds the same.
    auto engineOrder = [&s] {
        const auto* fx = s.scene.engine.getChain (enginetest::EngineScene::uuidOf (s.object))->effectChain.get();
        return juce::StringArray (fx->getEffectUuid (0), fx->getEffectUuid (1));
    };
    const auto firstUuid = s.slot (0).slotUuid, secondUuid = s.slot (1).slotUuid;
    // The hard effect moves from index 0 to index 1, and the slots, the document and the engine
    // must agree on that.
    EffectsTabScene::click (s.slot (0).downButton);
    EXPECT_EQ (s.effect (1)[IDs::fxSlotUuid].toString(), firstUuid);
    EXPECT_EQ (s.slot (1).slotUuid, firstUuid);
    EXPECT_EQ (engineOrder(), juce::StringArray (secondUuid, firstUuid));
    EXPECT_NEAR (s.level(), wet, 0.01f * wet);
    // The same level under a second name: from here on it stands for the order in which the hard
    // effect comes last.
    const auto softThenHard = wet;

    // Down on the last slot and up on the first change nothing.
    EffectsTabScene::click (s.slot (1).downButton);
    EffectsTabScene::click (s.slot (0).upButton);
    EXPECT_EQ (s.effect (1)[IDs::fxSlotUuid].toString(), firstUuid);
    EXPECT_EQ (engineOrder(), juce::StringArray (secondUuid, firstUuid));

    // "On" off: the dry sound; a slider moved after the click joins that click's step.
    EffectsTabScene::click (s.slot (1).onToggle);
    EXPECT_FALSE ((bool) s.effect (1)[IDs::enabled]);
    EXPECT_NEAR (s.level(), dry, 0.01f * dry);
    // Slider 1 of a distortion is the mix; drive comes first.
    s.slot (1).sliders[1]->setValue (0.25, juce::sendNotificationSync);
    EXPECT_EQ ((double) s.effect (1)[IDs::mix], 0.25);
    // One undo has to restore the toggle and the mix together, because no new step began between
    // the click and the slider.
    s.undo().undo();
    s.flush();
    EXPECT_TRUE ((bool) s.effect (1)[IDs::enabled]);
    EXPECT_EQ ((double) s.effect (1)[IDs::mix], 1.0);
    EXPECT_TRUE (s.slot (1).onToggle.getToggleState());
    EXPECT_EQ (s.slot (1).sliders[1]->getValue(), 1.0); // followed the undo without writing back
    EXPECT_NEAR (s.level(), softThenHard, 0.01f * softThenHard);

    // A slider edit is heard: half the mix, between dry and wet.
    s.slot (1).sliders[1]->setValue (0.5, juce::sendNotificationSync);
    const auto half = s.level();
    // If the level blends evenly and wet is five times dry, half the mix gives three times dry, or
    // 0.6 of wet. A much louder wet pushes that towards 0.5 of wet, so both bounds leave room.
    EXPECT_GT (half, dry * 1.5f);
    EXPECT_LT (half, wet * 0.75f);
    s.slot (1).sliders[1]->setValue (1.0, juce::sendNotificationSync);

    // Remove, hear the dry sound; undo, hear the effects again.
    EffectsTabScene::click (s.slot (0).deleteButton);
    // The remaining slot has moved up to index 0, so the same button position removes the second
    // effect.
    EffectsTabScene::click (s.slot (0).deleteButton);
    EXPECT_EQ (s.tab.getNumSlots(), 0);
    EXPECT_NEAR (s.level(), dry, 0.01f * dry);
    // Each removal was a step of its own, so two undos are needed.
    s.undo().undo();
    s.undo().undo();
    s.flush();
    EXPECT_EQ (s.tab.getNumSlots(), 2);
    EXPECT_NEAR (s.level(), softThenHard, 0.01f * softThenHard);
}

TEST (EffectsTab, AnOwnerThatLeavesTheDocumentEmptiesTheTab)
{
    EffectsTabScene s;
    // The object gets its own step, so that the reverb and the object can be undone one after the
    // other.
    s.undo().beginNewTransaction();
    auto node = enginetest::EngineScene::makeObject (SpaceObjectType::WaveLooper, 0.2f, 0.2f, 0.2f);
    s.scene.objects().appendChild (node, &s.undo());
    s.tab.setFXChain (node);
    s.tab.addDefaultEffect (FXType::Reverb);
    s.flush();
    ASSERT_EQ (s.tab.getNumSlots(), 1);

    s.undo().undo(); // the reverb
    s.undo().undo(); // the object
    s.flush();
    // The tab has let go of its owner, although the test's handle still keeps the node alive.
    EXPECT_FALSE (s.tab.getOwner().isValid());
    EXPECT_EQ (s.tab.getNumSlots(), 0);

    // Without an owner both calls must do nothing. The detached node is then inspected, because a
    // stale reference in the tab would have written there unnoticed.
    s.tab.addDefaultEffect (FXType::Delay);
    s.tab.handleContextMenuResult (11, nullptr, "x", IDs::mix, -1);
    EXPECT_FALSE (node.getChildWithName (IDs::fxChain).isValid());
    EXPECT_FALSE (node.getChildWithProperty (IDs::bindParam, "x:mix").isValid());
}

TEST (EffectsTab, ParameterMenuOffersWhatTheEngineRunsForTheOwner)
{
    EffectsTabScene s;
    s.tab.addDefaultEffect (FXType::Delay);
    s.flush();
    const auto uuid = s.slot (0).slotUuid;
    // Bindings and LFOs name their parameter as slot uuid, colon, property.
    const auto target = uuid + ":mix";

    EXPECT_EQ (itemsOf (s.tab.buildContextMenu (uuid, IDs::mix)),
               juce::StringArray ({ "Map to Axis X", "Map to Axis Y", "Map to Axis Z", "Add LFO...", "Off *",
                                    "Attract (+)", "Repel (-)" }));

    // Map to Y: the slider is disabled and labelled with its axis; mapping Y again unbinds.
    s.tab.handleContextMenuResult (11, s.slot (0).sliders[2], uuid, IDs::mix, -1);
    s.flush();
    EXPECT_EQ (s.slot (0).labels[2]->getText(), "Mix [Y]:");
    EXPECT_FALSE (s.slot (0).sliders[2]->isEnabled());
    // Entry 1 is the Y line, now ticked.
    EXPECT_EQ (itemsOf (s.tab.buildContextMenu (uuid, IDs::mix))[1], "Map to Axis Y *");
    s.tab.handleContextMenuResult (10, s.slot (0).sliders[2], uuid, IDs::mix, 1); // to X: replaces
    s.flush();
    EXPECT_EQ (s.slot (0).labels[2]->getText(), "Mix [X]:");
    s.tab.handleContextMenuResult (10, s.slot (0).sliders[2], uuid, IDs::mix, 0); // X again: unbinds
    s.flush();
    EXPECT_EQ (s.slot (0).labels[2]->getText(), "Mix:");
    EXPECT_TRUE (s.slot (0).sliders[2]->isEnabled());
    // Unbinding removes the node from the object and does not just blank the label.
    EXPECT_FALSE (s.object.getChildWithProperty (IDs::bindParam, target).isValid());

    // LFO and gravity.
    s.tab.handleContextMenuResult (4, s.slot (0).sliders[2], uuid, IDs::mix, -1);
    // The LFO is stored as a child of the object, not of the effect, and refers to its parameter
    // through the target text.
    const auto lfo = s.object.getChildWithProperty (IDs::lfoTarget, target);
    EXPECT_EQ (lfo[IDs::lfoTarget].toString(), target);
    EXPECT_EQ ((double) lfo[IDs::lfoDepth], 0.5);
    EXPECT_TRUE (itemsOf (s.tab.buildContextMenu (uuid, IDs::mix)).contains ("Remove LFO"));
    s.tab.handleContextMenuResult (3, s.slot (0).sliders[2], uuid, IDs::mix, -1);
    EXPECT_FALSE (s.object.getChildWithProperty (IDs::lfoTarget, target).isValid());

    s.tab.handleContextMenuResult (52, s.slot (0).sliders[2], uuid, IDs::mix, -1);
    // Gravity is kept on the effect itself, as a sign: -1 repels and 1 attracts.
    EXPECT_EQ ((int) s.effect (0)[IDs::gravRecvMix], -1);
    EXPECT_TRUE (itemsOf (s.tab.buildContextMenu (uuid, IDs::mix)).contains ("Repel (-) *"));

    // A space's chain: the engine runs none of these for it, so no menu at all.
    auto space = s.scene.space();
    s.tab.setFXChain (space);
    s.tab.addDefaultEffect (FXType::Chorus);
    s.flush();
    const auto spaceSlot = s.slot (0).slotUuid;
    EXPECT_TRUE (s.tab.buildContextMenu (spaceSlot, IDs::chorusRate).getNumItems() == 0);
    // Even when a result arrives without a menu, nothing may be written for a space.
    s.tab.handleContextMenuResult (4, s.slot (0).sliders[0], spaceSlot, IDs::chorusRate, -1);
    EXPECT_FALSE (space.getChildWithProperty (IDs::lfoTarget, spaceSlot + ":chorusRate").isValid());
}

TEST (EffectsTab, RemoveLfoTakesTheLfoThatRunsAndThatEditOpens)
{
    EffectsTabScene s;
    s.tab.addDefaultEffect (FXType::Delay);
    s.flush();
    auto& slot = s.slot (0);
    auto* mix = slot.sliders[2];
    const auto uuid = enginetest::EngineScene::uuidOf (s.object);
    const auto target = slot.slotUuid + ":mix";

    // A merged session's two LFOs on the mix: square waves half a cycle apart, so the engine's
    // value (+1 or -1 in the first blocks) tells which of them runs.
    const auto square = [&target] (double phase) {
        return SpaceObject::createLFONode (target).setProperty (IDs::lfoShape, 3, nullptr).setProperty (IDs::lfoPhase, phase, nullptr);
    };
    auto first = square (0.0), second = square (0.5);
    // The order of insertion decides which LFO counts: the first child with the target is both run
    // and edited.
    s.object.appendChild (first, nullptr);
    s.object.appendChild (second, nullptr);
    // Renders a single block, lets the tab pick up the value and returns it. A long render would
    // run past half a cycle of the square wave and flip the sign that tells the two LFOs apart.
    const auto running = [&] {
        s.scene.device.render (1);
        s.tab.timerCallback();
        const auto value = s.scene.engine.getLFOCurrentValue (uuid, target);
        EXPECT_EQ ((double) mix->getProperties()[QuendoLookAndFeel::lfoActiveProperty], (double) value) << "the halo shows it";
        return value;
    };
    ASSERT_EQ (running(), 1.0f);
    // Comparing trees with == asks whether they are the same node, so two LFOs with the same
    // target are still told apart.
    ASSERT_TRUE (SpaceObject::getLFO (s.object, target) == first); // what "Edit LFO..." opens

    // Starts a fresh step, so the undo further down takes back the removal and nothing before it.
    s.undo().beginNewTransaction();
    s.tab.handleContextMenuResult (ModulationMenu::removeLfo, mix, slot.slotUuid, IDs::mix, -1);
    EXPECT_FALSE (first.getParent().isValid());
    EXPECT_TRUE (SpaceObject::getLFO (s.object, target) == second);
    EXPECT_EQ (running(), -1.0f) << "the one left runs";
    // With one LFO left, the menu still offers to edit and not to add.
    EXPECT_TRUE (itemsOf (s.tab.buildContextMenu (slot.slotUuid, IDs::mix)).contains ("Edit LFO..."));

    s.undo().undo();
    EXPECT_TRUE (SpaceObject::getLFO (s.object, target) == first);
    // The undo must put the LFO back in its old place before the other. Appended at the end it
    // would no longer be the one that runs.
    EXPECT_EQ (s.object.indexOf (second), s.object.indexOf (first) + 1);
    EXPECT_EQ (running(), 1.0f);
}

TEST (EffectsTab, LiveDisplayRepaintsASliderOnlyWhenItsHaloChanges)
{
    EffectsTabScene s;
    s.tab.addDefaultEffect (FXType::Delay);
    s.flush();
    const auto uuid = s.slot (0).slotUuid;
    s.tab.handleContextMenuResult (4, s.slot (0).sliders[2], uuid, IDs::mix, -1); // an LFO on the mix
    s.flush();
    auto& mix = *s.slot (0).sliders[2];
    s.tab.setVisible (true); // JUCE passes on the repaints of visible components only
    auto& repaints = RepaintCounter::attachTo (s.tab);
    // The counter is attached to the tab and reports areas in its coordinates, so the slider's
    // bounds are converted to match.
    const auto mixArea = s.tab.getLocalArea (&mix, mix.getLocalBounds());

    for (int tick = 0; tick < 3; ++tick)
    {
        SCOPED_TRACE (tick);
        // Cleared before each render, so the areas seen belong to this tick alone.
        repaints.areas.clear();
        s.scene.device.render (2);
        s.tab.timerCallback();
        ASSERT_TRUE (mix.getProperties().contains (QuendoLookAndFeel::lfoActiveProperty));
        ASSERT_FALSE (repaints.areas.empty()); // the LFO moved on: its halo changed
        for (const auto& area : repaints.areas)
            EXPECT_TRUE (mixArea.contains (area)) << area.toString();

        // Nothing rendered since: the same halo, nothing repainted.
        repaints.areas.clear();
        s.tab.timerCallback();
        EXPECT_TRUE (repaints.areas.empty());
    }
}

TEST (EffectsTab, APluginParameterKeepsItsNameBesideTheAxisLabel)
{
    EffectsTabScene s;
    auto effect = enginetest::makeEffect ("p1", 100);
    effect.setProperty (IDs::pluginName, "Nowhere", nullptr);
    effect.setProperty (IDs::pluginId, "VST3-Nowhere-0-0", nullptr);
    juce::ValueTree exposed (IDs::exposedParams);
    // Two more parameters than the selector shows, to prove that the limit there does not cut the
    // sliders here.
    for (int i = 0; i < 26; ++i)
    {
        auto p = enginetest::makeExposedParam (i, 20.0, 20000.0, 440.0);
        // The first name has square brackets of its own. The axis label is added in brackets too,
        // so taking it off again must not eat into the name.
        p.setProperty (IDs::paramName, i == 0 ? "Gain [dB]" : "P" + juce::String (i), nullptr);
        exposed.appendChild (p, nullptr);
    }
    // The handle still refers to the same node after this, so the checks below can read values
    // through it.
    effect.appendChild (exposed, nullptr);
    s.object.appendChild (juce::ValueTree (IDs::fxChain), nullptr);
    s.chain().appendChild (effect, nullptr);
    s.tab.setFXChain (s.object);

    auto& slot = s.slot (0);
    EXPECT_EQ (slot.title.getText(), "Nowhere");
    ASSERT_NE (slot.missingLabel, nullptr);
    EXPECT_EQ (slot.missingLabel->getText(), "Plugin not found: Nowhere");
    EXPECT_FALSE (slot.editorButton->isEnabled());
    EXPECT_FALSE (slot.paramsButton->isEnabled());
    EXPECT_EQ (slot.sliders.size(), 26) << "more than the selector's 24: every one the engine applies";
    EXPECT_EQ (slot.sliders[0]->getMaximum(), 20000.0);
    EXPECT_EQ (slot.sliders[0]->getValue(), 440.0);

    // The missing plug-in's sliders still write.
    slot.sliders[1]->setValue (1000.0, juce::sendNotificationSync);
    // The slider's index matches the parameter's place among the exposed ones.
    EXPECT_EQ ((double) exposed.getChild (1)[IDs::paramValue], 1000.0);

    s.tab.handleContextMenuResult (12, slot.sliders[0], "p1", "pluginParam_0", -1);
    s.flush();
    EXPECT_EQ (s.slot (0).labels[0]->getText(), "Gain [dB] [Z]:");
    // Result 13, given the current axis Z, removes the binding, and the name's own brackets
    // survive.
    s.tab.handleContextMenuResult (13, s.slot (0).sliders[0], "p1", "pluginParam_0", 2);
    s.flush();
    EXPECT_EQ (s.slot (0).labels[0]->getText(), "Gain [dB]:");

    s.tab.handleContextMenuResult (51, s.slot (0).sliders[0], "p1", "pluginParam_3", -1);
    // For a plug-in parameter gravity is stored on the exposed parameter and not on the effect.
    EXPECT_EQ ((int) exposed.getChild (3)[IDs::gravRecvMode], 1);
}

TEST (EffectsTab, LooksAsItShould)
{
    EffectsTabScene s;
    for (auto type : { FXType::Delay, FXType::Reverb, FXType::Chorus, FXType::Distortion })
        s.tab.addDefaultEffect (type);
    auto effect = enginetest::makePluginEffect ("p1", enginetest::gainFixtureDescription(),
                                                { enginetest::makeExposedParam (0, -60.0, 12.0, -6.0) });
    effect.getChildWithName (IDs::exposedParams).getChild (0).setProperty (IDs::paramName, "Gain (dB)", nullptr);
    s.chain().appendChild (effect, nullptr);
    s.flush();
    // The width is what counts here. The tab sets its own height from its slots, as the check
    // against the add button shows.
    s.tab.setSize (320, 100);
    ASSERT_EQ (s.tab.getNumSlots(), 5);
    // A header of 40 and one row of 30 for each of the three sliders, 130 in all.
    EXPECT_EQ (s.slot (0).getHeight(), 40 + 3 * 30);
    EXPECT_EQ (s.slot (4).getHeight(), 40 + 30 + 30 + 28); // one row, missing label, plug-in buttons
    // The tab ends 8 px below the add button.
    EXPECT_EQ (s.tab.getHeight(), s.tab.getAddButton().getBottom() + 36 - 28);

    const auto image = s.tab.createComponentSnapshot (s.tab.getLocalBounds());
    // Two pixels above the second slot lies the gap between the slots, where the background shows.
    EXPECT_EQ (image.getPixelAt (2, s.slot (1).getY() - 2), juce::Colour (0xff2d2d2d));
    // The label's bounds are relative to its slot, so the slot's position is added to get a place
    // in the snapshot.
    const auto missing = s.slot (4).missingLabel->getBounds() + s.slot (4).getPosition();
    bool redText = false;
    for (int x = missing.getX(); x < missing.getRight() && ! redText; ++x)
        for (int y = missing.getY(); y < missing.getBottom() && ! redText; ++y)
            redText = image.getPixelAt (x, y).getRed() > 200 && image.getPixelAt (x, y).getGreen() < 150;
    EXPECT_TRUE (redText);

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("effects-tab.png"));
        // JUCE opens an existing file for appending. Rewinding and truncating stops a new picture
        // from landing behind the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

TEST (EffectsTab, HalosAndBoundSlidersFollowTheRenderedEngine)
{
    EffectsTabScene s;
    s.tab.addDefaultEffect (FXType::Delay);
    s.flush();
    auto& slot = s.slot (0);
    const auto uuid = enginetest::EngineScene::uuidOf (s.object);
    const auto target = [&slot] (const juce::Identifier& key) { return slot.slotUuid + ":" + key.toString(); };
    auto* delayTime = slot.sliders[0];
    auto* feedback = slot.sliders[1];
    auto* mix = slot.sliders[2];
    const auto& lfoActive = QuendoLookAndFeel::lfoActiveProperty;
    const auto& gravityActive = QuendoLookAndFeel::gravityActiveProperty;
    // Rendering comes first: the timer callback copies what the engine holds at that moment.
    auto tick = [&s] (int blocks) {
        s.scene.device.render (blocks);
        s.tab.timerCallback();
    };

    // A square LFO on the mix: its halo carries the engine's value; the other sliders have none.
    s.tab.handleContextMenuResult (ModulationMenu::addLfo, mix, slot.slotUuid, IDs::mix, -1);
    s.object.getChildWithProperty (IDs::lfoTarget, target (IDs::mix)).setProperty (IDs::lfoShape, 3, nullptr);
    tick (2);
    ASSERT_TRUE (mix->getProperties().contains (lfoActive));
    EXPECT_DOUBLE_EQ ((double) mix->getProperties()[lfoActive], (double) s.scene.engine.getLFOCurrentValue (uuid, target (IDs::mix)));
    // A slider without modulation lacks the property altogether, which is different from carrying
    // a 0.
    EXPECT_FALSE (delayTime->getProperties().contains (lfoActive));

    // The mix attracted by a heavy object nearby: the gravity halo carries the engine's influence.
    s.tab.handleContextMenuResult (ModulationMenu::gravityAttract, mix, slot.slotUuid, IDs::mix, -1);
    // The weight is placed away from the object, because the check below needs an influence
    // clearly different from 0.
    s.scene.addObject (SpaceObjectType::WaveLooper, 0.6f, 0.9f, 0.9f).setProperty (IDs::gravity, 1.0, nullptr);
    tick (2);
    const auto influence = s.scene.engine.getFXGravityInfluence (uuid, 0, IDs::mix.toString());
    ASSERT_GT (std::abs (influence), 0.001f);
    ASSERT_TRUE (mix->getProperties().contains (gravityActive));
    // The property holds a double, so it goes back to float before it is compared with the
    // engine's float.
    EXPECT_FLOAT_EQ ((float) (double) mix->getProperties()[gravityActive], influence);
    EXPECT_FALSE (feedback->getProperties().contains (gravityActive));

    // The feedback bound to Y shows the object's (modulated) height in its range.
    s.tab.handleContextMenuResult (ModulationMenu::mapToAxisX + 1, feedback, slot.slotUuid, IDs::feedback, -1);
    s.flush();
    ASSERT_FALSE (s.slot (0).sliders[1]->isEnabled());
    // Fetched again after the flush, so the checks use the slider that the tab shows now.
    feedback = s.slot (0).sliders[1];
    tick (2);
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE (s.scene.engine.getModulatedPosition (uuid, x, y, z));
    // The height from 0 to 1 is spread over the slider's range: 0 shows the minimum, 0.5 the
    // middle and 1 the maximum.
    EXPECT_NEAR (feedback->getValue(), feedback->getMinimum() + (feedback->getMaximum() - feedback->getMinimum()) * y, 1.0e-4);
    // The live value is for display only; the document keeps the number stored before the binding.
    EXPECT_NE (feedback->getValue(), (double) s.effect (0)[IDs::feedback]) << "not the stored value";

    // Modulation gone: the halos go at the next tick.
    s.tab.handleContextMenuResult (ModulationMenu::removeLfo, mix, slot.slotUuid, IDs::mix, -1);
    s.tab.handleContextMenuResult (ModulationMenu::gravityOff, mix, slot.slotUuid, IDs::mix, -1);
    tick (2);
    // The properties are removed, not set to 0.
    EXPECT_FALSE (mix->getProperties().contains (lfoActive));
    EXPECT_FALSE (mix->getProperties().contains (gravityActive));
}

//==============================================================================================
// Call-outs open real windows: on the display, one at a time.
TEST (GuiEffectsTab, EditLfoOpensTheEditorOfTheParametersFirstLfo)
{
    EffectsTabScene s;
    // A call-out points at a component on the screen, so the tab gets a window of its own before
    // anything is opened.
    s.tab.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    s.tab.setVisible (true);
    s.tab.addDefaultEffect (FXType::Delay);
    s.flush();
    const auto slotUuid = s.slot (0).slotUuid;
    auto* mix = s.slot (0).sliders[2];
    ASSERT_TRUE (mix->isShowing());
    using desktoptest::findOnDesktop;

    // Nothing to edit yet: nothing opens.
    s.tab.handleContextMenuResult (ModulationMenu::editLfo, mix, slotUuid, IDs::mix, -1);
    s.flush();
    EXPECT_EQ (findOnDesktop<LFOEditorCallout>(), nullptr);

    // "Add LFO..." opens the editor on the new LFO at once.
    s.tab.handleContextMenuResult (ModulationMenu::addLfo, mix, slotUuid, IDs::mix, -1);
    ASSERT_NE (findOnDesktop<LFOEditorCallout>(), nullptr);
    EXPECT_NEAR (findOnDesktop<LFOEditorCallout>()->getRateSlider().getValue(), 1.0, 0.001); // in the slider's steps
    // Closed before the next one opens, or the search on the desktop could return this editor
    // again.
    desktoptest::dismissCallOuts();

    // "Edit LFO..." opens the first LFO of the parameter, and the editor writes into it.
    auto first = s.object.getChildWithProperty (IDs::lfoTarget, slotUuid + ":mix");
    first.setProperty (IDs::lfoRate, 2.0, nullptr);
    // A second LFO on the same parameter with another rate, so the number in the editor tells
    // which of the two was opened.
    s.object.appendChild (SpaceObject::createLFONode (slotUuid + ":mix").setProperty (IDs::lfoRate, 5.0, nullptr), nullptr);
    s.tab.handleContextMenuResult (ModulationMenu::editLfo, mix, slotUuid, IDs::mix, -1);
    auto* editor = findOnDesktop<LFOEditorCallout>();
    ASSERT_NE (editor, nullptr);
    EXPECT_NEAR (editor->getRateSlider().getValue(), 2.0, 0.001);
    editor->getRateSlider().setValue (3.0, juce::sendNotificationSync);
    // The edit reaches the first LFO's node directly.
    EXPECT_NEAR ((double) first[IDs::lfoRate], 3.0, 0.001);

    // The editor is closed while the scene it writes into still exists, and only then does the tab
    // leave the desktop.
    desktoptest::dismissCallOuts();
    s.tab.removeFromDesktop();
}
