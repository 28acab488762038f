/*
 * Runs one long script of edits through the main component and, at each stop, compares its
 * inspector with a second one built on the spot from the same document and selection. The script
 * is a table of steps that share the document, the selection and the undo history, so a step
 * relies on what earlier ones left. The loop makes a step, delivers posted messages, compares, and
 * for undoable steps compares again after undo and after redo. The comparison reads both panels as
 * text and reports the first difference. Two tests run the same script, differing only in the tab
 * the inspector shows.
 */
#include <gtest/gtest.h>

#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/ComponentSnapshot.h"
#include "support/MessagePump.h"
#include "ui/canvas/SpatialCanvas.h"
#include "ui/inspector/CollapsibleSectionHeader.h"
#include "ui/inspector/EffectsTabContent.h"
#include "ui/inspector/InspectorTabButton.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/inspector/ObjectInspector.h"
#include "ui/shell/CommandIDs.h"
#include "ui/ScriptedMainComponent.h"
#include "ui/shell/MainComponent.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace
{
/** Delivers the panels' posted refreshes. */
void flush()
{
    // Passing true makes the call return false once nothing is pending instead of waiting, which
    // ends the loop. Messages posted while others are being delivered are picked up too.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** What the inspector's own widgets paint from their members. */
juce::String paintedFromMembers (juce::Component& c)
{
    // The folded state is part of the text, so two headers with the same title still differ when
    // one is collapsed and the other open.
    if (auto* header = dynamic_cast<CollapsibleSectionHeader*> (&c))
        return "title " + componentsnapshot::quoted (header->title) + (header->collapsed ? " collapsed" : " open");
    if (auto* tab = dynamic_cast<InspectorTabButton*> (&c))
        return tab->active ? "active" : "inactive";
    return {};
}

/** What an inspector shows, after the tick of its live display (bound sliders show where their
    axis puts them, halos come and go). */
std::vector<componentsnapshot::Line> showing (ObjectInspector& inspector)
{
    // The ticks are called by hand so that both panels are read just after one, whether or not
    // their real timers have fired.
    inspector.timerCallback();
    inspector.effectsTab->timerCallback();
    return componentsnapshot::describe (inspector, paintedFromMembers);
}

/** Where the main component's inspector shows something other than an inspector made now, from
    the same document and selection, on the same tab and with the same sections folded: an
    inspector that has read nothing before. Empty when they show the same. */
juce::String apartFromFresh (MainComponent& main)
{
    // The new inspector has to match the live one in whatever the document and selection don't
    // decide: look, size, folding and tab. Anything left unmatched here would show up as a
    // difference at every check.
    auto& live = main.getInspector();
    ObjectInspector fresh (main.getComposition(), main.getSelectionManager(), main.getAudioEngine(), main.getMidiEngine());
    fresh.setLookAndFeel (&live.getLookAndFeel());
    // Copied across, so this flag can't itself be the cause of a difference.
    fresh.isImageUnreadable = live.isImageUnreadable;
    fresh.setBounds (live.getBounds());
    // Sections are paired by index, which relies on both inspectors listing them in the same
    // order. Folding is set before the selection is read, so the first refresh already sees it.
    for (size_t i = 0; i < live.getSections().size(); ++i)
        fresh.getSections()[i]->header.collapsed = live.getSections()[i]->header.collapsed;
    // The selection was made before this inspector existed, so it is told by hand to read it.
    fresh.selectionChanged();
    if (live.getCurrentTab() == 1)
        fresh.buttonClicked (&fresh.effectsTabButton);
    // Delivers what either inspector still has posted, so neither is read halfway through a
    // refresh.
    flush();
    return componentsnapshot::firstDifference (showing (live), showing (fresh));
}

/** The application's main component, edited as the user edits it, with its inspector on one tab
    throughout. After every step, and after its undo and its redo, the inspector shows what an
    inspector made then shows. */
void checkEveryEditAgainstAFreshInspector (int tab)
{
    ScriptedMainComponent scripted;
    auto& main = scripted.main;
    auto& composition = main.getComposition();
    auto& undo = composition.getUndoManager();
    auto& canvas = main.getCanvas();
    auto& selection = main.getSelectionManager();
    auto& sessions = main.getSessionManager();
    auto& inspector = main.getInspector();
    const auto savedSession = scripted.savedSession;

    const auto wav = scripted.loop;
    const auto picture = scripted.picture;

    const auto command = [&] (juce::CommandID id) { scripted.command (id); };
    // Looked up at each call, because the script switches spaces and opens other sessions; a tree
    // kept from earlier would still point at the old space's objects.
    const auto objects = [&] { return composition.getActiveSpaceState().getChildWithName (IDs::objects); };
    const auto uuidOf = [] (const juce::ValueTree& node) { return node[IDs::uuid].toString(); };
    // Searches the active space only and gives an invalid tree when no child has the name. That is
    // why the script switches back from the second space before it selects "Route" again.
    const auto named = [&] (const juce::String& name) { return objects().getChildWithProperty (IDs::name, name); };
    // Selected on the canvas; then the user unfolds every section of one object, to see it all.
    // Several objects show the means of X, Y, Z and gain; the rows that keep what the last object
    // shown left in them (pan, filter, volume, colour, MIDI output) are folded away, as an
    // inspector made afresh cannot know it.
    const auto select = [&] (std::initializer_list<const char*> names) {
        std::vector<juce::String> uuids;
        for (auto* name : names)
            uuids.push_back (uuidOf (named (name)));
        selection.selectAll (uuids);
        const bool several = uuids.size() > 1;
        for (auto* section : inspector.getSections())
        {
            auto& header = section->header;
            // With "Loop" alone, several is false and no section is to be folded. With "Loop" and
            // "Detour", all but position and level are.
            const bool fold = several && section != &inspector.position && section != &inspector.level;
            // The press flips a header, so it is sent only where the state isn't yet the wanted
            // one; sent regardless, it would fold sections that were already open. Hidden headers
            // are left as they are.
            if (header.isVisible() && header.collapsed != fold)
                header.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &header, &header, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false });
        }
    };
    // An object added on the canvas, as its context menu adds one (selected alone), and named for
    // the script (no step of its own: an undone rename would refresh the whole panel).
    const auto add = [&] (SpaceObjectType type, const juce::String& name, float x, float y) {
        // The canvas takes a screen position, so the model position goes through the current
        // camera and view mode first. The new object is then taken to be the last child of the
        // list.
        canvas.addObjectAt (type, canvas.getCamera().modelToScreen (x, y, 0.5f, canvas.getViewMode()));
        objects().getChild (objects().getNumChildren() - 1).setProperty (IDs::name, name, nullptr);
    };
    // The synchronous notification makes listeners hear the new value between the start and the
    // end of the drag, as in a real one.
    const auto drag = [&] (juce::Slider& slider, double to) {
        inspector.sliderDragStarted (&slider);
        slider.setValue (to, juce::sendNotificationSync);
        inspector.sliderDragEnded (&slider);
    };

    // The effects tab the user edits through: the inspector's own while it shows, and otherwise
    // one made for the step on the same owner, as the user would find it on switching tabs.
    std::unique_ptr<EffectsTabContent> otherTab;
    const auto effects = [&]() -> EffectsTabContent& {
        if (tab == 1)
            return *inspector.effectsTab;
        // Built on first use and kept for the rest of the step, so a step that calls both slot()
        // and effects() works on one and the same tab.
        if (otherTab == nullptr)
        {
            otherTab = std::make_unique<EffectsTabContent> (composition, main.getAudioEngine());
            // With the canvas options showing, the chain edited is the space's own, as when the
            // chorus is added; otherwise it is the shown object's.
            otherTab->setFXChain (inspector.isShowingCanvasOptions() ? composition.getActiveSpaceState() : inspector.getCurrentObjectTree());
        }
        return *otherTab;
    };
    const auto slot = [&] (int i) -> EffectsTabContent::EffectSlotComponent& {
        auto& shown = effects();
        // A missing slot ends the whole script with an exception rather than dereferencing a bad
        // pointer, since the later steps count on this one.
        if (i >= shown.getNumSlots())
            throw std::runtime_error ("no slot " + std::to_string (i));
        return *shown.getSlot (i);
    };
    // triggerClick() only posts the click, so it must be flushed before a step can look at its
    // effect.
    const auto click = [] (juce::Button& button) {
        button.triggerClick();
        flush();
    };
    const auto chainOf = [&] (const char* name) { return named (name).getChildWithName (IDs::fxChain); };
    // Written out by hand, so no plug-in scan is needed to get a description; the step that adds
    // it supplies the parameters as well.
    juce::PluginDescription outboard;
    outboard.name = "Outboard";
    outboard.pluginFormatName = "VST3";
    outboard.fileOrIdentifier = "/nowhere/Outboard.vst3";
    outboard.uniqueId = 1234;

    // One entry of the script. Set undoable to false for a step that records nothing in the undo
    // history, such as a selection: an undo after it would take back the edit before it instead.
    struct Step
    {
        const char* what;
        std::function<void()> make;
        bool undoable = true;
    };
    // Order matters, as slots are addressed by index. The chain grows to Delay, Reverb; the move
    // makes it Reverb, Delay; the plug-in comes third, at index 2; deleting slot 0 leaves Delay,
    // Outboard. A step inserted or moved here can shift what later indices mean.
    const Step steps[] {
        { "add a looper", [&] { add (SpaceObjectType::WaveLooper, "Loop", 0.3f, 0.5f); } },
        { "select it", [&] { select ({ "Loop" }); }, false },
        { "load a file into it", [&] { ASSERT_TRUE (inspector.applyChosenFile (ObjectInspector::FilePurpose::soundFile, named ("Loop"), wav)); } },
        { "drag its gain", [&] { drag (inspector.level.gain.slider, 1.5); } },
        { "map its gain to Y", [&] { inspector.handleModulationMenuResult (ModulationMenu::mapToAxisX + 1, IDs::gain, &inspector.level.gain.slider, -1); } },
        { "learn a controller for its filter", [&] { main.getMidiEngine().setCCMapping (uuidOf (named ("Loop")), IDs::spatialFilter, 21, -1); } },
        { "give its speed an LFO", [&] { inspector.handleModulationMenuResult (ModulationMenu::addLfo, IDs::playbackRate, &inspector.sound.speed.slider, -1); } },
        { "add a path", [&] { add (SpaceObjectType::Path, "Route", 0.2f, 0.2f); } },
        { "select it", [&] { select ({ "Route" }); }, false },
        { "add a point", [&] { inspector.buttonClicked (&inspector.pathPoints.addPoint); } },
        { "add another", [&] { inspector.buttonClicked (&inspector.pathPoints.addPoint); } },
        { "select the first point", [&] { selection.selectPoint (0); }, false },
        { "move it", [&] { drag (inspector.position.x.slider, 0.125); } },
        { "remove it", [&] {
             // Two points were added to the one the path came with, so removing the selected one
             // leaves 3 - 1 = 2.
             inspector.buttonClicked (&inspector.pathPoints.removePoint);
             EXPECT_EQ (SpaceObject (named ("Route")).getNumPathPoints(), 2); // the path came with one
         } },
        { "add a second path and show the looper", [&] {
             // Adding an object selects it, so the looper is selected again within the step for
             // the following ones to edit.
             add (SpaceObjectType::Path, "Detour", 0.7f, 0.2f);
             select ({ "Loop" });
         } },
        { "make the looper follow the first path", [&] { inspector.path.follow.combo.setSelectedId (2, juce::sendNotificationSync); } },
        { "add a delay", [&] { effects().addDefaultEffect (FXType::Delay); } },
        { "add a reverb", [&] { effects().addDefaultEffect (FXType::Reverb); } },
        { "move the reverb up", [&] {
             // Slot 1 is the reverb, added after the delay. The expectation reads the document's
             // chain, not the tab.
             click (slot (1).upButton);
             EXPECT_EQ (EffectsTabContent::titleOf (chainOf ("Loop").getChild (0)), "Reverb");
         } },
        { "switch the delay off", [&] { click (slot (1).onToggle); } },
        { "turn the reverb's mix", [&] { slot (0).sliders[2]->setValue (0.75, juce::sendNotificationSync); } },
        { "map the delay's feedback to X", [&] {
             // After the move, slot 1 is the delay. The menu result names the effect by its uuid
             // rather than by its position.
             auto& s = slot (1);
             effects().handleContextMenuResult (ModulationMenu::mapToAxisX, s.sliders[1], s.slotUuid, IDs::feedback, -1);
         } },
        { "give the reverb's damping an LFO", [&] {
             auto& s = slot (0);
             effects().handleContextMenuResult (ModulationMenu::addLfo, s.sliders[1], s.slotUuid, IDs::damping, -1);
         } },
        { "remove that LFO", [&] {
             auto& s = slot (0);
             effects().handleContextMenuResult (ModulationMenu::removeLfo, s.sliders[1], s.slotUuid, IDs::damping, -1);
         } },
        { "add a plug-in with two parameters", [&] { effects().addPluginEffect (outboard, { ExposedParamInfo { 0, "Drive", 0.0f, 1.0f, 0.5f }, ExposedParamInfo { 3, "Tone", 0.0f, 10.0f, 5.0f } }); } },
        { "choose another parameter of it", [&] {
             // A failed ASSERT leaves only this lambda; the loop still goes on to its checks and
             // the next steps.
             auto plugin = chainOf ("Loop").getChild (2);
             ASSERT_EQ (EffectsTabContent::titleOf (plugin), "Outboard");
             effects().applyExposedParams (plugin, ExposedParamInfo { 5, "Air", 0.0f, 2.0f, 0.25f });
         } },
        { "delete the reverb", [&] {
             click (slot (0).deleteButton);
             EXPECT_EQ (chainOf ("Loop").getNumChildren(), 2);
         } },
        { "select the looper and the second path", [&] { select ({ "Loop", "Detour" }); }, false },
        { "drag their X, the second to the end of its range", [&] { drag (inspector.position.x.slider, 0.9); } },
        { "select nothing", [&] { selection.deselectAll(); }, false },
        { "choose a background image", [&] {
             ASSERT_TRUE (inspector.applyChosenFile (ObjectInspector::FilePurpose::backgroundImage, composition.getActiveSpaceState(), picture));
         } },
        { "set its opacity", [&] { inspector.canvasOptions.opacity.setValue (20.0, juce::sendNotificationSync); } },
        { "add a chorus to the space", [&] { effects().addDefaultEffect (FXType::Chorus); } },
        { "show the looper", [&] { select ({ "Loop" }); }, false },
        { "delete it", [&] { command (CommandIDs::deleteSelected); } },
        { "add a space and switch to it", [&] {
             // The loop has already begun a transaction, but with no action in it yet this call
             // just gives the coming one a name and leaves no empty undo step.
             undo.beginNewTransaction ("Add Space");
             composition.addSpace (Space::createDefault ("Space 2", juce::Colours::grey), -1);
             composition.setActiveSpaceIndex (1);
         } },
        { "add a grain cloud there", [&] { add (SpaceObjectType::GrainCloud, "Cloud", 0.5f, 0.5f); } },
        { "switch back", [&] { composition.setActiveSpaceIndex (0); }, false },
        { "show the first path", [&] { select ({ "Route" }); }, false },
        { "save the session", [&] { sessions.saveSessionAs ([] (bool saved) { EXPECT_TRUE (saved); }); }, false },
        { "add a sequencer", [&] { add (SpaceObjectType::StepSequencer, "Steps", 0.6f, 0.6f); } },
        { "select it", [&] { select ({ "Steps" }); }, false },
        { "give it four steps", [&] { drag (inspector.sequencer.steps.slider, 4.0); } },
        { "switch its third step", [&] {
             // The toggle is flipped silently and the handler then called directly, so it runs
             // once and finds the new state in place. Index 2 exists because the step before asked
             // for four.
             auto& step = *inspector.sequencer.stepButtons[2];
             step.setToggleState (! step.getToggleState(), juce::dontSendNotification);
             inspector.buttonClicked (&step);
         } },
        { "choose a scale", [&] { inspector.sequencer.scale.combo.setSelectedItemIndex (4, juce::sendNotificationSync); } },
        { "binaural output", [&] { composition.setOutputMode (1); }, false },
        { "open the saved session", [&] { sessions.loadSession (savedSession, [] (bool loaded) { EXPECT_TRUE (loaded); }); }, false },
        { "show the first path again", [&] { select ({ "Route" }); }, false },
        { "a new session", [&] { sessions.newSession ({}); }, false },
    };

    // Done once, before the first step; the script itself never switches tabs.
    if (tab == 1)
        inspector.buttonClicked (&inspector.effectsTabButton);
    flush();
    // An empty string means a match. EXPECT lets the script run on, so one run can report
    // differences at several steps.
    const auto check = [&] (const char* when) {
        const auto apart = apartFromFresh (main);
        EXPECT_TRUE (apart.isEmpty()) << when << ", the inspector differs from one made now at " << apart;
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        // Drops the tab made for the previous step, whose owner may no longer be the one shown.
        otherTab.reset();
        // Keeps this step's actions apart from the previous step's, so a single undo takes back
        // this step alone.
        undo.beginNewTransaction();
        step.make();
        flush();
        check ("after the step");
        if (! step.undoable)
            continue;
        // Undo comes first and redo second, which leaves the edit in the document for the steps
        // that build on it.
        command (CommandIDs::undo);
        flush();
        check ("after its undo");
        command (CommandIDs::redo);
        flush();
        check ("after its redo");
    }
}

// Plays the script with the inspector left on the tab it opens with; effect edits then go through
// a separate effects tab, so the inspector must keep up with changes it didn't make itself.
TEST (InspectorOracle, AfterEveryEditUndoAndRedoThePropertiesShowWhatAnInspectorMadeFromTheDocumentShows)
{
    checkEveryEditAgainstAFreshInspector (0);
}

// Plays the same script with the effects tab showing, so effect edits go through the inspector's
// own tab and the comparison covers its slots.
TEST (InspectorOracle, AfterEveryEditUndoAndRedoTheEffectsTabShowsWhatAnInspectorMadeFromTheDocumentShows)
{
    checkEveryEditAgainstAFreshInspector (1);
}
} // namespace
