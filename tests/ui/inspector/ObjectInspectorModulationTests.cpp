#include "DesktopComponents.h"
#include "InspectorScene.h"
#include "SyntheticMouse.h"

#include "support/OfflineRender.h"
#include "support/RepaintCounter.h"
#include "ui/inspector/LFOEditorCallout.h"
#include "ui/inspector/MidiCCMappingPopover.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <gtest/gtest.h>

using inspectortest::InspectorScene;

namespace
{
/** The menu as lines: "id text", with " (off)" for a disabled item and " *" for a ticked one,
    "---" for a separator, "text >" for a sub-menu followed by its items indented. */
void describe (const juce::PopupMenu& menu, juce::StringArray& lines, const juce::String& indent = {})
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.subMenu != nullptr)
        {
            lines.add (indent + item.text + " >");
            describe (*item.subMenu, lines, indent + "  ");
        }
        else
            lines.add (indent + juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " (off)")
                       + (item.isTicked ? " *" : ""));
    }
}

juce::String describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    describe (menu, lines);
    return lines.joinIntoString ("\n");
}

juce::ValueTree binding (const juce::Identifier& param, int axis)
{
    return juce::ValueTree (IDs::axisBinding).setProperty (IDs::bindParam, param.toString(), nullptr).setProperty (IDs::bindAxis, axis, nullptr);
}

juce::ValueTree mapping (const juce::Identifier& param, int cc)
{
    return juce::ValueTree (IDs::midiCCMapping)
        .setProperty (IDs::midiParam, param.toString(), nullptr)
        .setProperty (IDs::midiCC, cc, nullptr)
        .setProperty (IDs::midiChannel, -1, nullptr);
}

int countChildren (const juce::ValueTree& node, const juce::Identifier& type)
{
    int n = 0;
    for (const auto& child : node)
        n += child.hasType (type) ? 1 : 0;
    return n;
}

/** One object shown in the inspector, with the MIDI engine following its space. The object
    starts without the axis bindings a new object gets, unless asked to keep them. */
struct ModulationScene : InspectorScene
{
    juce::ValueTree object;

    explicit ModulationScene (SpaceObjectType type = SpaceObjectType::WaveLooper, bool keepDefaultBindings = false)
    {
        object = add (type);
        for (int i = object.getNumChildren(); --i >= 0;)
            if (! keepDefaultBindings && object.getChild (i).hasType (IDs::axisBinding))
                object.removeChild (i, nullptr);
        flush();
        select ({ object });
        midi.observeSpace (composition.getActiveSpaceState());
    }

    juce::String uuid() const { return object[IDs::uuid].toString(); }

    /** A menu choice as the menu's callback delivers it, with the axis bound when it was built. */
    void choose (int result, SliderRow& row)
    {
        const auto boundAxis = object.getChildWithProperty (IDs::bindParam, row.setup.key.toString())
                                   .getProperty (IDs::bindAxis, -1);
        inspector.handleModulationMenuResult (result, row.setup.key, &row.slider, (int) boundAxis);
        flush();
    }

    juce::String menuOf (const juce::Identifier& param) { return describe (inspector.buildModulationMenu (param)); }
};
} // namespace

TEST (ObjectInspectorModulation, MenuOffersWhatTheParameterHas)
{
    ModulationScene s;

    EXPECT_EQ (s.menuOf (IDs::gain), "10 Map to Axis X\n11 Map to Axis Y\n12 Map to Axis Z\n---\n"
                                     "1 MIDI Learn...\n---\n4 Add LFO...\n---\n"
                                     "Gravity >\n  50 Off *\n  51 Attract (+)\n  52 Repel (-)");

    // Bound to Y, mapped to controller 74, with an LFO, gravity stored as a boolean.
    s.object.appendChild (binding (IDs::gain, 1), nullptr);
    s.object.appendChild (mapping (IDs::gain, 74), nullptr);
    s.object.appendChild (juce::ValueTree (IDs::lfo).setProperty (IDs::lfoTarget, "gain", nullptr), nullptr);
    s.object.setProperty (IDs::gravRecvGain, true, nullptr);
    EXPECT_EQ (s.menuOf (IDs::gain), "10 Map to Axis X\n11 Map to Axis Y *\n12 Map to Axis Z\n13 Unmap from Axis\n---\n"
                                     "-1 MIDI CC: 74 (off)\n1 Re-learn MIDI CC...\n2000 Clear MIDI CC\n---\n"
                                     "2 Edit LFO...\n3 Remove LFO\n---\n"
                                     "Gravity >\n  50 Off\n  51 Attract (+) *\n  52 Repel (-)");
    s.object.setProperty (IDs::gravRecvGain, -1, nullptr);
    EXPECT_TRUE (s.menuOf (IDs::gain).endsWith ("52 Repel (-) *"));

    // No gravity for the spatial mapping and the path speed; a negative controller is no mapping.
    s.object.appendChild (mapping (IDs::spatialPan, -1), nullptr);
    const juce::String plain = "10 Map to Axis X\n11 Map to Axis Y\n12 Map to Axis Z\n---\n1 MIDI Learn...\n---\n4 Add LFO...";
    for (const auto& key : { IDs::spatialPan, IDs::spatialFilter, IDs::spatialVolume, IDs::pathSpeed })
        EXPECT_EQ (s.menuOf (key), plain) << key.toString();

    // A position slider lists what its axis drives, by child index, in place of the axis items.
    const auto gravityOff = juce::String ("---\nGravity >\n  50 Off *\n  51 Attract (+)\n  52 Repel (-)");
    EXPECT_EQ (s.menuOf (IDs::posX), "View X Destinations >\n  -1 No destinations (off)\n---\n"
                                     "1 MIDI Learn...\n---\n4 Add LFO...\n"
                                         + gravityOff);
    s.object.appendChild (binding (IDs::spatialPan, 1), nullptr);
    const auto gainIndex = s.object.indexOf (s.object.getChildWithProperty (IDs::bindParam, "gain"));
    const auto panIndex = s.object.getNumChildren() - 1;
    EXPECT_EQ (s.menuOf (IDs::posY), "View Y Destinations >\n  " + juce::String (100 + gainIndex) + " gain\n  "
                                         + juce::String (100 + panIndex) + " spatialPan\n---\n"
                                                                           "1 MIDI Learn...\n---\n4 Add LFO...\n"
                                         + gravityOff);
}

TEST (ObjectInspectorModulation, AxisChoicesBindMoveAndUnbindWithTheRowFollowing)
{
    ModulationScene s;
    auto& pan = s.inspector.spatial.pan;
    const auto bindings = [&] { return countChildren (s.object, IDs::axisBinding); };

    s.choose (11, pan); // Y
    ASSERT_EQ (bindings(), 1);
    EXPECT_EQ ((int) s.object.getChildWithName (IDs::axisBinding)[IDs::bindAxis], 1);
    EXPECT_FALSE (pan.slider.isEnabled());
    EXPECT_EQ (pan.slider.findColour (juce::Slider::thumbColourId), juce::Colour (0xff666666));
    EXPECT_EQ (pan.caption.getText(), "Pan [Y]:");

    s.choose (10, pan); // another axis moves the binding
    ASSERT_EQ (bindings(), 1);
    EXPECT_EQ ((int) s.object.getChildWithName (IDs::axisBinding)[IDs::bindAxis], 0);
    EXPECT_EQ (pan.caption.getText(), "Pan [X]:");

    s.choose (10, pan); // the ticked axis again unbinds
    EXPECT_EQ (bindings(), 0);
    EXPECT_TRUE (pan.slider.isEnabled());
    EXPECT_FALSE (pan.slider.isColourSpecified (juce::Slider::thumbColourId));
    EXPECT_EQ (pan.caption.getText(), "Pan:");

    s.choose (12, pan);
    s.choose (13, pan); // "Unmap from Axis"
    EXPECT_EQ (bindings(), 0);
    EXPECT_EQ (pan.caption.getText(), "Pan:");

    // A destination chosen on a position slider unbinds that parameter; a stale id removes nothing.
    s.choose (11, pan);
    s.choose (10, s.inspector.level.gain);
    const auto panIndex = s.object.indexOf (s.object.getChildWithProperty (IDs::bindParam, "spatialPan"));
    s.inspector.handleModulationMenuResult (100 + panIndex, IDs::posY, &s.inspector.position.y.slider, -1);
    EXPECT_EQ (bindings(), 1);
    EXPECT_TRUE (pan.slider.isEnabled());
    EXPECT_FALSE (s.inspector.level.gain.slider.isEnabled());
    s.object.appendChild (juce::ValueTree (IDs::lfo).setProperty (IDs::lfoTarget, "gain", nullptr), nullptr);
    const auto notABinding = s.object.getNumChildren() - 1;
    for (auto stale : { 100 + s.object.getNumChildren(), 100 + notABinding, 99, 0, -1, 7 })
        s.inspector.handleModulationMenuResult (stale, IDs::posX, &s.inspector.position.x.slider, -1);
    EXPECT_EQ (bindings(), 1);
    EXPECT_EQ (countChildren (s.object, IDs::lfo), 1);

    // An unbound row shows the document's value again, not where its axis last put it.
    s.object.setProperty (IDs::gain, 0.5, nullptr);
    s.object.setProperty (IDs::posX, 1.0, nullptr);
    s.flush();
    s.inspector.timerCallback();
    EXPECT_DOUBLE_EQ (s.inspector.level.gain.slider.getValue(), 2.0);
    s.choose (13, s.inspector.level.gain);
    EXPECT_DOUBLE_EQ (s.inspector.level.gain.slider.getValue(), 0.5);
}

TEST (ObjectInspectorModulation, LfoGravityAndMidiChoicesEditTheObject)
{
    ModulationScene s;
    auto& gain = s.inspector.level.gain;

    s.choose (4, gain); // the slider is not on screen: the LFO is added, no editor opens
    const auto lfo = s.object.getChildWithName (IDs::lfo);
    ASSERT_TRUE (lfo.isValid());
    EXPECT_EQ (lfo[IDs::lfoTarget].toString(), "gain");
    EXPECT_EQ ((double) lfo[IDs::lfoRate], 1.0);
    EXPECT_EQ ((double) lfo[IDs::lfoDepth], 0.5);
    EXPECT_EQ ((int) lfo[IDs::lfoShape], 0);
    EXPECT_EQ ((double) lfo[IDs::lfoPhase], 0.0);
    EXPECT_FALSE (lfo.hasProperty (IDs::lfoOffset));
    s.choose (2, gain); // nothing to point at: nothing opens, nothing changes
    s.choose (3, gain);
    EXPECT_EQ (countChildren (s.object, IDs::lfo), 0);
    s.choose (3, gain); // nothing left to remove
    EXPECT_EQ (countChildren (s.object, IDs::lfo), 0);

    for (auto [result, mode] : { std::pair { 51, 1 }, { 52, -1 }, { 50, 0 } })
    {
        s.choose (result, gain);
        EXPECT_EQ ((int) s.object[IDs::gravRecvGain], mode);
    }
    const auto before = s.object.createCopy();
    s.choose (51, s.inspector.spatial.pan); // no gravity key: nothing
    EXPECT_TRUE (s.object.isEquivalentTo (before));

    s.midi.setCCMapping (s.uuid(), IDs::gain, 74, -1);
    s.flush();
    EXPECT_EQ (gain.caption.getText(), "Gain CC:74:");
    s.choose (2000, gain);
    EXPECT_EQ (s.midi.getCCForParam (s.uuid(), IDs::gain), -1);
    EXPECT_EQ (gain.caption.getText(), "Gain:");
}

TEST (ObjectInspectorModulation, AnLfoAddedAfterADragUndoesWithIt)
{
    ModulationScene s;
    s.object.setProperty (IDs::gain, 1.0, nullptr);
    s.flush();

    s.drag (s.inspector.level.gain.slider, 0.5);
    s.choose (4, s.inspector.level.gain);
    s.choose (11, s.inspector.spatial.pan);
    s.choose (51, s.inspector.level.gain);
    ASSERT_EQ (countChildren (s.object, IDs::lfo), 1);

    s.undo.undo();
    s.flush();
    EXPECT_EQ (countChildren (s.object, IDs::lfo), 0);
    EXPECT_EQ (countChildren (s.object, IDs::axisBinding), 0);
    EXPECT_EQ ((int) s.object[IDs::gravRecvGain], 0);
    EXPECT_FLOAT_EQ ((float) s.object[IDs::gain], 1.0f);
    EXPECT_TRUE (s.inspector.spatial.pan.slider.isEnabled()); // the undo's child removal refreshed the row

    s.undo.redo();
    s.flush();
    EXPECT_EQ (s.inspector.spatial.pan.caption.getText(), "Pan [Y]:");
}

TEST (ObjectInspectorModulation, NothingHappensWithoutOneObjectShown)
{
    ModulationScene s;
    auto other = s.add (SpaceObjectType::WaveLooper);
    s.select ({ s.object, other });
    ASSERT_TRUE (s.inspector.isShowingMultiSelection());

    const auto before = s.object.createCopy();
    for (auto result : { 4, 11, 51 })
        s.inspector.handleModulationMenuResult (result, IDs::gain, &s.inspector.level.gain.slider, -1);
    s.inspector.removeLFOForParam (IDs::gain);
    s.inspector.updateAxisBindingUI();
    EXPECT_TRUE (s.object.isEquivalentTo (before));
    EXPECT_EQ (s.inspector.buildModulationMenu (IDs::gain).getNumItems(), 0);

    // The summary's gain is free to drag even when the last object shown had it bound.
    s.select ({ s.object });
    s.choose (10, s.inspector.level.gain);
    EXPECT_FALSE (s.inspector.level.gain.slider.isEnabled());
    s.select ({ s.object, other });
    EXPECT_TRUE (s.inspector.level.gain.slider.isEnabled());
    EXPECT_EQ (s.inspector.level.gain.caption.getText(), "Gain:");

    s.select ({});
    EXPECT_EQ (s.inspector.buildModulationMenu (IDs::gain).getNumItems(), 0);
}

TEST (ObjectInspectorModulation, ControlsMapToTheirParameters)
{
    ModulationScene s;
    auto& in = s.inspector;
    // clang-format off
    const std::pair<juce::Slider*, juce::Identifier> table[] {
        { &in.position.x.slider, IDs::posX },         { &in.position.y.slider, IDs::posY },
        { &in.position.z.slider, IDs::posZ },         { &in.level.gain.slider, IDs::gain },
        { &in.spatial.pan.slider, IDs::spatialPan },  { &in.spatial.filter.slider, IDs::spatialFilter },
        { &in.spatial.volume.slider, IDs::spatialVolume }, { &in.sound.speed.slider, IDs::playbackRate },
        { &in.sound.loopStart.slider, IDs::loopStart }, { &in.sound.loopEnd.slider, IDs::loopEnd },
        { &in.sequencer.tempo.slider, IDs::seqTempo }, { &in.sequencer.start.slider, IDs::sampleStart },
        { &in.sequencer.end.slider, IDs::sampleEnd },  { &in.sequencer.attack.slider, IDs::seqAttack },
        { &in.sequencer.decay.slider, IDs::seqDecay }, { &in.grainCloud.position.slider, IDs::grainPosition },
        { &in.grainCloud.spread.slider, IDs::grainSpread }, { &in.grainCloud.density.slider, IDs::grainDensity },
        { &in.grainCloud.speed.slider, IDs::grainSpeed }, { &in.grainCloud.size.slider, IDs::grainSize },
        { &in.grainCloud.pitch.slider, IDs::grainPitch }, { &in.ambisonic.azimuth.slider, IDs::ambiAzimuth },
        { &in.ambisonic.elevation.slider, IDs::ambiElevation }, { &in.ambisonic.distance.slider, IDs::ambiDistance },
        { &in.path.speed.slider, IDs::pathSpeed },
    };
    // clang-format on
    for (const auto& [slider, key] : table)
    {
        ASSERT_NE (in.getParamForControl (slider), nullptr) << key.toString();
        EXPECT_EQ (*in.getParamForControl (slider), key);
        EXPECT_TRUE (in.isModulatableControl (slider));
    }
    for (juce::Component* other : { (juce::Component*) &in.spatial.gravity.slider, (juce::Component*) &in.sequencer.steps.slider,
                                    (juce::Component*) in.sequencer.stepPitchSliders[0], (juce::Component*) &in.canvasOptions.opacity,
                                    (juce::Component*) &in.grainCloud.envelope.combo, (juce::Component*) &in })
    {
        EXPECT_EQ (in.getParamForControl (other), nullptr);
        EXPECT_FALSE (in.isModulatableControl (other));
    }
    EXPECT_EQ (in.axisName (0), "X");
    EXPECT_EQ (in.axisName (2), "Z");
    EXPECT_EQ (in.axisName (3), "");
    EXPECT_EQ (in.axisName (-1), "");
}

TEST (ObjectInspectorModulation, BoundRowsReadTheirAxisAndController)
{
    ModulationScene s;
    auto& pan = s.inspector.spatial.pan;

    // Children that arrive from elsewhere (another view, an undo, the MIDI engine) refresh the rows.
    s.object.appendChild (binding (IDs::spatialPan, 0), &s.undo);
    s.flush();
    EXPECT_EQ (pan.caption.getText(), "Pan [X]:");
    s.object.appendChild (mapping (IDs::spatialPan, 74), &s.undo);
    s.flush();
    EXPECT_EQ (pan.caption.getText(), "Pan [X] CC:74:");
    s.object.removeChild (s.object.getChildWithName (IDs::axisBinding), &s.undo);
    s.flush();
    EXPECT_EQ (pan.caption.getText(), "Pan CC:74:");
    EXPECT_TRUE (pan.slider.isEnabled());

    // An axis outside 0..2 still binds, with empty brackets; a negative controller is no mapping.
    s.object.getChildWithName (IDs::midiCCMapping).setProperty (IDs::midiCC, -1, nullptr);
    s.object.appendChild (binding (IDs::spatialPan, 5), nullptr);
    s.flush();
    EXPECT_EQ (pan.caption.getText(), "Pan []:");
    EXPECT_FALSE (pan.slider.isEnabled());

    // The path speed and the position rows are never relabelled or disabled.
    s.object.appendChild (binding (IDs::pathSpeed, 1), nullptr);
    s.object.appendChild (binding (IDs::posX, 1), nullptr);
    s.flush();
    EXPECT_TRUE (s.inspector.path.speed.slider.isEnabled());
    EXPECT_EQ (s.inspector.path.speed.caption.getText(), "Speed:");
    EXPECT_TRUE (s.inspector.position.x.slider.isEnabled());

    // A full refresh (another object, then this one again) keeps the bound look.
    auto other = s.add (SpaceObjectType::GrainCloud);
    s.select ({ other });
    EXPECT_EQ (pan.caption.getText(), "Pan [X]:"); // a new object's own binding
    s.select ({ s.object });
    EXPECT_EQ (pan.caption.getText(), "Pan []:");
}

TEST (ObjectInspectorModulation, BoundSlidersShowWhatTheEngineGivesThemFromTheirAxis)
{
    struct Case
    {
        SpaceObjectType type;
        SliderRow& (*row) (ObjectInspector&);
        int axis;
        float position;
        double shown;
    };
    const Case cases[] {
        { SpaceObjectType::GrainCloud, [] (ObjectInspector& i) -> SliderRow& { return i.grainCloud.density; }, 0, 1.0f, 32.0 },
        // Whole grains, as the engine plays them: 1 + 31 x 0.5 cut to 16.
        { SpaceObjectType::GrainCloud, [] (ObjectInspector& i) -> SliderRow& { return i.grainCloud.density; }, 2, 0.5f, 16.0 },
        { SpaceObjectType::WaveLooper, [] (ObjectInspector& i) -> SliderRow& { return i.sound.speed; }, 1, 0.25f, -1.0 },
        { SpaceObjectType::StepSequencer, [] (ObjectInspector& i) -> SliderRow& { return i.sequencer.tempo; }, 2, 1.0f, 999.0 },
        { SpaceObjectType::WaveLooper, [] (ObjectInspector& i) -> SliderRow& { return i.level.gain; }, 0, 0.25f, 0.5 },
        { SpaceObjectType::GrainCloud, [] (ObjectInspector& i) -> SliderRow& { return i.grainCloud.pitch; }, 1, 0.0f, 0.25 },
    };
    for (const auto& c : cases)
    {
        ModulationScene s (c.type);
        auto& row = c.row (s.inspector);
        const auto key = row.setup.key;
        const auto before = s.object[key];
        s.object.setProperty (c.axis == 0 ? IDs::posX : c.axis == 1 ? IDs::posY
                                                                    : IDs::posZ,
                              c.position, nullptr);
        s.object.appendChild (binding (key, c.axis), nullptr);
        s.flush();
        s.inspector.timerCallback(); // the engine has no chain for it yet: the node's position counts
        EXPECT_DOUBLE_EQ (row.slider.getValue(), c.shown) << key.toString();
        EXPECT_EQ (s.object[key], before) << "nothing is written";
    }

    // A first binding with an axis outside 0..2 leaves the slider alone.
    ModulationScene s;
    s.object.setProperty (IDs::posX, 0.0, nullptr);
    s.object.appendChild (binding (IDs::gain, 3), nullptr);
    s.object.appendChild (binding (IDs::gain, 0), nullptr);
    s.flush();
    const auto shown = s.inspector.level.gain.slider.getValue();
    ASSERT_NE (shown, 0.0);
    s.inspector.timerCallback();
    EXPECT_DOUBLE_EQ (s.inspector.level.gain.slider.getValue(), shown);
}

TEST (ObjectInspectorModulation, HalosAndBoundValuesFollowTheRenderedEngine)
{
    ModulationScene s;
    s.object.setProperty (IDs::posX, 0.5, nullptr);
    s.object.setProperty (IDs::posY, 0.5, nullptr);
    s.object.setProperty (IDs::posZ, 0.5, nullptr);
    s.engine.observeSpace (s.composition.getActiveSpaceState());
    OfflineRender device (s.engine, 48000.0, 512);
    device.start();

    auto& in = s.inspector;
    const auto& lfoActive = QuendoLookAndFeel::lfoActiveProperty;
    const auto& gravityActive = QuendoLookAndFeel::gravityActiveProperty;

    // A square LFO on gain: +1 in its first half cycle.
    s.choose (4, in.level.gain);
    s.object.getChildWithName (IDs::lfo).setProperty (IDs::lfoShape, 3, nullptr);
    device.render (2);
    in.timerCallback();
    ASSERT_TRUE (in.level.gain.slider.getProperties().contains (lfoActive));
    EXPECT_DOUBLE_EQ ((double) in.level.gain.slider.getProperties()[lfoActive],
                      (double) s.engine.getLFOCurrentValue (s.uuid(), IDs::gain));
    EXPECT_FALSE (in.spatial.pan.slider.getProperties().contains (lfoActive));
    EXPECT_FALSE (in.level.gain.slider.getProperties().contains (gravityActive));

    // Gravity received on X alone: the engine reports 0.1 on all three position keys.
    s.choose (51, in.position.x);
    device.render (1);
    in.timerCallback();
    for (auto* row : { &in.position.x, &in.position.y, &in.position.z })
    {
        ASSERT_TRUE (row->slider.getProperties().contains (gravityActive)) << row->setup.key.toString();
        EXPECT_FLOAT_EQ ((float) (double) row->slider.getProperties()[gravityActive], 0.1f);
    }

    // An axis-bound slider follows the modulated position, LFO included.
    s.choose (4, in.position.x);
    s.object.getChildWithProperty (IDs::lfoTarget, "posX").setProperty (IDs::lfoShape, 3, nullptr);
    s.choose (10, in.spatial.filter);
    device.render (1);
    in.timerCallback();
    float x = 0, y = 0, z = 0;
    ASSERT_TRUE (s.engine.getModulatedPosition (s.uuid(), x, y, z));
    EXPECT_GT (x, 0.6f);
    EXPECT_NEAR (in.spatial.filter.slider.getValue(), x, 0.0005);

    // A tick that finds nothing moved repaints nothing: neither without a render, nor with the
    // square LFOs holding their values. A sine moves the gain's halo, and that slider alone.
    in.setVisible (true);
    auto& repaints = RepaintCounter::attachTo (in);
    in.timerCallback();
    device.render (1);
    in.timerCallback();
    EXPECT_TRUE (repaints.areas.empty()) << repaints.areas.size();
    s.object.getChildWithProperty (IDs::lfoTarget, "gain").setProperty (IDs::lfoShape, 0, nullptr);
    device.render (1);
    in.timerCallback();
    const auto gainArea = in.getLocalArea (&in.level.gain.slider, in.level.gain.slider.getLocalBounds());
    ASSERT_FALSE (repaints.areas.empty());
    for (const auto& area : repaints.areas)
        EXPECT_TRUE (gainArea.contains (area)) << area.toString();

    // With a multi-selection the halos keep what the last single-object tick left.
    auto other = s.add (SpaceObjectType::WaveLooper);
    s.select ({ s.object, other });
    s.choose (50, in.position.x); // ignored: no single object shown
    s.object.setProperty (IDs::gravRecvPosX, 0, nullptr);
    device.render (1);
    in.timerCallback();
    EXPECT_TRUE (in.position.y.slider.getProperties().contains (gravityActive));

    // Back on the one object, the halos go once the modulation stops.
    s.select ({ s.object });
    while (s.object.getChildWithName (IDs::lfo).isValid())
        s.object.removeChild (s.object.getChildWithName (IDs::lfo), nullptr);
    device.render (1);
    in.timerCallback();
    EXPECT_FALSE (in.level.gain.slider.getProperties().contains (lfoActive));
    EXPECT_FALSE (in.position.y.slider.getProperties().contains (gravityActive));
    device.stop();
    s.engine.observeSpace ({});
}

TEST (ObjectInspectorModulation, HaloThresholdIsExclusiveAndOnlyAChangeRepaints)
{
    juce::Slider slider;
    slider.setVisible (true); // JUCE passes on the repaints of visible components only
    auto& repaints = RepaintCounter::attachTo (slider);
    const auto& property = QuendoLookAndFeel::lfoActiveProperty;

    struct Step
    {
        float value;
        bool shown;
        bool repainted;
    };
    const Step steps[] {
        { -0.5f, true, true },    // appears, with its sign
        { -0.5f, true, false },   // the same halo
        { 0.25f, true, true },    // another value, another halo
        { 0.001f, false, true },  // gone at the threshold
        { 0.0f, false, false },   // still gone
        { -0.0011f, true, true }, // just past it
        { 0.0f, false, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.value);
        repaints.areas.clear();
        ModulationMenu::showHalo (slider, property, step.value);
        EXPECT_EQ (slider.getProperties().contains (property), step.shown);
        if (step.shown)
            EXPECT_DOUBLE_EQ ((double) slider.getProperties()[property], (double) step.value);
        EXPECT_EQ (! repaints.areas.empty(), step.repainted);
    }
}

//==============================================================================================
// Menus and call-outs open real windows: these run on the display, one at a time.
namespace
{
using desktoptest::closeMenus;
using desktoptest::dismissCallOuts;
using desktoptest::findOnDesktop;

/** A right-button press at a distance from the slider's thumb; true when it opened a menu. */
bool rightPressOpensMenu (ObjectInspector& inspector, juce::Component& control, float fromThumb,
                          juce::ModifierKeys mods = juce::ModifierKeys::rightButtonModifier)
{
    closeMenus();
    auto x = fromThumb;
    if (auto* slider = dynamic_cast<juce::Slider*> (&control))
        x += slider->getPositionOfValue (slider->getValue());
    inspector.mouseDown (syntheticMouseEvent (control, { x, control.getHeight() * 0.5f }, mods));
    return closeMenus();
}

struct OnScreenScene : ModulationScene
{
    explicit OnScreenScene (SpaceObjectType type = SpaceObjectType::WaveLooper) : ModulationScene (type)
    {
        inspector.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        inspector.setVisible (true);
    }

    ~OnScreenScene()
    {
        closeMenus();
        dismissCallOuts();
        inspector.removeFromDesktop();
        flush();
    }
};
} // namespace

TEST (GuiObjectInspectorModulation, ARightPressNearTheThumbOpensTheMenu)
{
    OnScreenScene s (SpaceObjectType::StepSequencer);
    auto& in = s.inspector;
    auto& gain = in.level.gain.slider;
    ASSERT_TRUE (gain.isShowing());

    EXPECT_TRUE (rightPressOpensMenu (in, gain, 15.0f));
    EXPECT_TRUE (rightPressOpensMenu (in, gain, -15.0f));
    EXPECT_FALSE (rightPressOpensMenu (in, gain, 16.0f));
    EXPECT_FALSE (rightPressOpensMenu (in, gain, 0.0f, juce::ModifierKeys::leftButtonModifier));

    // A press that lands on a child of the slider (its text box) counts from the slider's thumb.
    auto* textBox = gain.getChildComponent (0);
    ASSERT_NE (textBox, nullptr);
    const auto thumbInBox = gain.getPositionOfValue (gain.getValue()) - (float) textBox->getX();
    in.mouseDown (syntheticMouseEvent (*textBox, { thumbInBox, 2.0f }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE (closeMenus());

    // Controls without a parameter open nothing.
    for (juce::Component* other : { (juce::Component*) &in.spatial.gravity.slider, (juce::Component*) &in.sequencer.steps.slider,
                                    (juce::Component*) in.sequencer.stepPitchSliders[0], (juce::Component*) &in.sequencer.loopMode.combo })
        EXPECT_FALSE (rightPressOpensMenu (in, *other, 0.0f)) << other->getName();

    // Nor does any slider while several objects are selected.
    auto other = s.add (SpaceObjectType::WaveLooper);
    s.select ({ s.object, other });
    EXPECT_FALSE (rightPressOpensMenu (in, gain, 0.0f));
    EXPECT_FALSE (rightPressOpensMenu (in, in.position.x.slider, 0.0f));
}

TEST (GuiObjectInspectorModulation, EditorsOpenBesideTheSliderAndALearnMapsTheController)
{
    OnScreenScene s;
    auto& pan = s.inspector.spatial.pan;
    s.inspector.spatial.header.collapsed = false;
    s.inspector.resized();
    ASSERT_TRUE (pan.slider.isShowing());

    // "Add LFO..." opens the editor of the new LFO.
    s.choose (4, pan);
    EXPECT_NE (findOnDesktop<LFOEditorCallout>(), nullptr);
    dismissCallOuts();
    s.choose (2, pan);
    EXPECT_NE (findOnDesktop<LFOEditorCallout>(), nullptr);
    dismissCallOuts();

    // "MIDI Learn...", then a controller moved on some input.
    s.midi.lookForInputs = [] { return true; };
    s.choose (1, pan);
    auto* popover = findOnDesktop<MidiCCMappingPopover>();
    ASSERT_NE (popover, nullptr);
    EXPECT_EQ (popover->getStatusLabel().getText(), "Not mapped");
    popover->getLearnButton().onClick();
    s.midi.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (3, 74, 100));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return pan.caption.getText() == "Pan CC:74:"; }, 2000)) << pan.caption.getText();
    EXPECT_EQ (s.midi.getCCForParam (s.uuid(), IDs::spatialPan), 74);
    dismissCallOuts();

    // Opened again, the popover knows the controller.
    s.choose (1, pan);
    popover = findOnDesktop<MidiCCMappingPopover>();
    ASSERT_NE (popover, nullptr);
    EXPECT_EQ (popover->getStatusLabel().getText(), "CC 74");
}

TEST (ObjectInspectorModulation, BoundRowsAndHalosLookAsTheyShould)
{
    QuendoLookAndFeel lookAndFeel;
    ModulationScene s (SpaceObjectType::WaveLooper, true); // pan, filter and volume follow X, Y and Z
    auto& in = s.inspector;
    in.setLookAndFeel (&lookAndFeel);
    in.spatial.header.collapsed = false;
    s.midi.setCCMapping (s.uuid(), IDs::spatialFilter, 74, -1);
    s.flush();
    in.resized();
    in.timerCallback(); // the engine has no chain: the node's position moves the bound rows
    in.level.gain.slider.getProperties().set (QuendoLookAndFeel::lfoActiveProperty, 0.5);
    in.position.x.slider.getProperties().set (QuendoLookAndFeel::gravityActiveProperty, 0.1);
    ASSERT_EQ (in.spatial.filter.caption.getText(), "Filter [Y] CC:74:");

    const auto image = in.createComponentSnapshot (in.getLocalBounds());
    const auto centreOf = [&in] (juce::Slider& slider) {
        const auto local = juce::Point<float> (slider.getPositionOfValue (slider.getValue()), slider.getHeight() * 0.5f);
        return in.getLocalPoint (&slider, local).roundToInt();
    };

    // The bound thumb is grey; a free one keeps the look-and-feel's colour.
    EXPECT_EQ (image.getPixelAt (centreOf (in.spatial.pan.slider).x, centreOf (in.spatial.pan.slider).y), juce::Colour (0xff666666));
    EXPECT_NE (image.getPixelAt (centreOf (in.level.gain.slider).x, centreOf (in.level.gain.slider).y), juce::Colour (0xff666666));

    // The halo tints the area around the gain thumb blue, beyond the 10 px thumb.
    const auto gainCentre = centreOf (in.level.gain.slider);
    const auto halo = image.getPixelAt (gainCentre.x, gainCentre.y - 8);
    EXPECT_GT (halo.getBlue(), halo.getRed()) << halo.toString();

    // A long bound caption is narrowed to fit its column rather than cut short.
    const auto& caption = in.spatial.filter.caption;
    const auto textWidth = juce::Font (QuendoLookAndFeel::labelFontHeight).getStringWidthFloat (caption.getText());
    EXPECT_LE (textWidth * caption.getMinimumHorizontalScale(),
               (float) caption.getBorderSize().subtractedFrom (caption.getLocalBounds()).getWidth());

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("inspector-modulation.png"));
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
    in.setLookAndFeel (nullptr);
}
