/*
 * Keeps the inspector's controls in step with the selection and the document. selectionChanged
 * chooses one of three views (one object, the means of several, or the space's background
 * options), moves the tree listeners to the nodes shown and fills the view. Later changes arrive
 * through the value tree callbacks, which hand a suitable refresh to post: the object menu, the
 * position sliders alone, or the whole panel through updateFromModel. Controls are filled without
 * notification and under UpdatingScope, so that a refresh is not taken for an edit by the user.
 */
#include "ui/inspector/ObjectInspector.h"

#include "ui/inspector/EffectsTabContent.h"
#include "audio/MidiEngine.h"
#include "model/FileKind.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "model/SpaceObjectType.h"
#include "model/UndoStep.h"
#include "ui/inspector/ModulationMenu.h"

namespace
{
// Gives the text for a file label: the fallback for an empty path, the bare name for a file that
// is there, and otherwise something like "kick.wav (missing)". refreshBackgroundImageName looks
// for that exact ending, so the two must be changed together.
juce::String fileNameOrElse (const juce::var& path, const char* otherwise)
{
    const auto text = path.toString();
    if (text.isEmpty())
        return otherwise;

    // A file the document names but that is not there is marked, so a silent object says why.
    const auto file = juce::File::createFileWithoutCheckingPath (text);
    // A relative path counts as missing, even if it would happen to match a file in the current
    // working directory.
    const bool present = juce::File::isAbsolutePath (text) && FileKind::isRegularFile (file);
    return present ? file.getFileName() : file.getFileName() + " (missing)";
}

bool isPathObject (const juce::ValueTree& node)
{
    return node.hasType (IDs::spaceObject) && static_cast<int> (node[IDs::type]) == static_cast<int> (SpaceObjectType::Path);
}

/** Restores the flag however the refresh ends. */
struct UpdatingScope
{
    explicit UpdatingScope (bool& f) : flag (f), before (f) { flag = true; }
    ~UpdatingScope() { flag = before; }
    bool& flag;
    // The earlier value is put back instead of false, because scopes nest: showCanvasOptions calls
    // rebuildObjectSelector inside its own scope, and the flag must still be set when that one
    // ends.
    bool before;
};
} // namespace

// Call it whenever the selection changes, or when a shown object has left the document. It
// finishes with the old view first (a pending name, the listeners) and only then looks up the new
// one; a selected uuid that is not found in the active space leads to the background options.
void ObjectInspector::selectionChanged()
{
    if (currentObjectTree.isValid())
    {
        // A name still being typed is stored before currentObjectTree changes, as the text would
        // otherwise be lost or end up with the next object. An unchanged name is not written, so
        // simply selecting another object adds no undo step.
        if (nameEditor != nullptr && nameEditor->hasKeyboardFocus (true) && isInDocument (currentObjectTree)
            && nameEditor->getText() != currentObjectTree[IDs::name].toString())
        {
            UndoStep::nameIfFirst (undo(), "Rename Object");
            writeValue (IDs::name, nameEditor->getText());
        }
        // The old node has to be released here, while its handle is still held; afterwards its
        // changes would go on refreshing a view that no longer shows it.
        currentObjectTree.removeListener (this);
    }
    if (showingCanvasOptions && canvasSpaceTree.isValid())
        canvasSpaceTree.removeListener (this);

    isMultiSelection = false;
    multiSelectionLabel.setVisible (false);
    rebuildObjectSelector();

    if (selectionManager.getNumSelected() > 1)
    {
        // Emptied so that the code for a single object, which checks this tree first, leaves the
        // several objects alone.
        currentObjectTree = {};
        // Several objects have no one chain: the Effects page shows none, not the last one shown.
        if (currentTab == 1)
            effectsTab->setFXChain ({});
        updateFromMultiSelection();
        return;
    }

    const auto uuid = selectionManager.getFirstSelectedUUID();
    if (uuid.isNotEmpty())
    {
        const auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
        for (int i = 0; i < objects.getNumChildren(); ++i)
        {
            auto child = objects.getChild (i);
            if (child[IDs::uuid].toString() != uuid)
                continue;

            showingCanvasOptions = false;
            currentObjectTree = child;
            currentObjectTree.addListener (this);
            {
                UpdatingScope updating (isUpdating);
                // The menu's ids are child indices plus one, the same numbering that
                // rebuildObjectSelector uses and selectObjectFromMenu reads back.
                objectSelector.setSelectedId (i + 1, juce::dontSendNotification);
            }
            if (currentTab == 1)
                effectsTab->setFXChain (currentObjectTree);
            // Set by valueTreeChildAdded when an object joins the space, so the sections go back
            // to their defaults once, for the next single object shown, and are left alone after
            // that.
            if (sectionDefaultsPending)
            {
                resetSectionDefaults();
                sectionDefaultsPending = false;
            }
            updateFromModel();
            return;
        }
    }

    currentObjectTree = {};
    {
        UpdatingScope updating (isUpdating);
        objectSelector.setSelectedId (0, juce::dontSendNotification);
    }
    showCanvasOptions();
}

// Also moves the listener to the objects node of the space that is active now, so it has to run
// after a change of space for additions and removals to be noticed.
void ObjectInspector::rebuildObjectSelector()
{
    if (objectsTree.isValid())
        objectsTree.removeListener (this);

    UpdatingScope updating (isUpdating);
    // Clearing the menu loses its choice, so the id is remembered and chosen again if it still
    // lies within the number of items.
    const auto remembered = objectSelector.getSelectedId();
    objectSelector.clear (juce::dontSendNotification);

    objectsTree = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    if (objectsTree.isValid())
    {
        objectsTree.addListener (this);
        for (int i = 0; i < objectsTree.getNumChildren(); ++i)
        {
            const auto child = objectsTree.getChild (i);
            if (! child.hasType (IDs::spaceObject))
                continue;
            const auto name = child[IDs::name].toString();
            objectSelector.addItem (name.isEmpty() ? juce::String ("Untitled") : name, i + 1);
        }
    }

    if (remembered > 0 && remembered <= objectSelector.getNumItems())
        objectSelector.setSelectedId (remembered, juce::dontSendNotification);
}

// Fills the menu and pathLinkIds together, so that an item's id leads to the path's uuid. Both are
// built anew each time, so an id holds only until the next rebuild and the uuid is what gets
// stored.
void ObjectInspector::rebuildPathLinkCombo()
{
    auto& combo = path.follow.combo;
    combo.clear (juce::dontSendNotification);
    pathLinkIds.clear();
    combo.addItem ("(None)", 1);

    // Id 1 is taken by "(None)", so with two paths in the space they get the ids 2 and 3. An
    // unnamed path is listed under its uuid.
    auto id = 2;
    for (const auto& child : composition.getActiveSpaceState().getChildWithName (IDs::objects))
    {
        if (static_cast<int> (child[IDs::type]) != static_cast<int> (SpaceObjectType::Path))
            continue;
        const auto uuid = child[IDs::uuid].toString();
        const auto name = child[IDs::name].toString();
        combo.addItem (name.isEmpty() ? uuid : name, id);
        pathLinkIds[id++] = uuid;
    }
}

void ObjectInspector::showCanvasOptions()
{
    showingCanvasOptions = true;
    UpdatingScope updating (isUpdating);
    showObjectControls (false);
    showWaveLooperControls (false);
    showStepSequencerControls (false);
    showGranularControls (false);
    rebuildObjectSelector();

    // Fetched anew on each call, since another space may have become active. It has to be set
    // before fillCanvasOptions, which reads from it.
    canvasSpaceTree = composition.getActiveSpaceState();
    if (canvasSpaceTree.isValid())
    {
        canvasSpaceTree.addListener (this);
        if (currentTab == 1)
            effectsTab->setFXChain (canvasSpaceTree);
        fillCanvasOptions();
    }

    setEnabled (true);
    resized();
}

void ObjectInspector::fillCanvasOptions()
{
    refreshBackgroundImageName();
    // The stored fraction becomes a percentage; a space without the property shows 50.
    canvasOptions.opacity.setValue (static_cast<float> (canvasSpaceTree.getProperty (IDs::backgroundOpacity, 0.5)) * 100.0f,
                                    juce::dontSendNotification);
    fillComboRow (canvasOptions.fitMode, canvasSpaceTree);
}

void ObjectInspector::refreshBackgroundImageName()
{
    if (! showingCanvasOptions || ! canvasSpaceTree.isValid())
        return;

    // A file that is there but cannot be shown (damaged, or no image) says so too.
    const auto path = canvasSpaceTree[IDs::backgroundImage].toString();
    auto name = fileNameOrElse (path, "No image");
    // The check is an optional callback and is asked only about files that are there, so a label
    // never carries both endings.
    if (path.isNotEmpty() && ! name.endsWith (" (missing)") && isImageUnreadable && isImageUnreadable (path))
        name << " (unreadable)";
    canvasOptions.imageLabel.setText (name, juce::dontSendNotification);
}

// Shows the summary for several objects. The controls belonging to one kind of object are hidden,
// since the selection can mix kinds, and the sliders left hold means that can be dragged to shift
// all the objects together.
void ObjectInspector::updateFromMultiSelection()
{
    isMultiSelection = true;
    showingCanvasOptions = false;
    UpdatingScope updating (isUpdating);
    showObjectControls (true);
    showWaveLooperControls (false);
    showStepSequencerControls (false);
    showGranularControls (false);

    // A path point's title would be stale here: the sliders show the selection's means.
    position.header.title = "POSITION";
    position.header.repaint();

    multiSelectionLabel.setText ("(" + juce::String (selectionManager.getNumSelected()) + " selected)",
                                 juce::dontSendNotification);
    multiSelectionLabel.setVisible (true);

    // An axis binding belongs to one object: the summary's sliders are all free to drag.
    for (const auto& m : modulatedRows)
    {
        if (! m.followsAxis)
            continue;
        // Undoes the look of a bound slider that an object shown earlier may have left behind, and
        // puts the row's plain caption back.
        ModulationMenu::showBound (m.row->slider, false);
        m.row->caption.setText (m.row->setup.caption, juce::dontSendNotification);
    }

    fillSummaryRows();

    objectSelector.setSelectedId (0, juce::dontSendNotification);
    setEnabled (true);
    resized();
}

// Shows the mean of the selected objects in each summary row: values of 0.2, 0.4 and 0.9 give 0.5.
// It only reads the objects, so showing a mean does not make them equal.
void ObjectInspector::fillSummaryRows()
{
    const auto nodes = getSelectedObjectTrees();
    // Selected uuids may have no node left in the space; returning here also avoids a division by
    // zero below.
    if (nodes.empty())
        return;

    UpdatingScope updating (isUpdating);
    for (auto* row : summaryRows)
    {
        // The slider being dragged stays under the pointer; it shows the mean once let go.
        if (&row->slider == dragSlider)
            continue;
        double sum = 0.0;
        for (const auto& node : nodes)
            sum += static_cast<double> (row->parameter.read (node));
        row->slider.setValue (sum / static_cast<double> (nodes.size()), juce::dontSendNotification);
    }
}

std::vector<juce::ValueTree> ObjectInspector::getSelectedObjectTrees() const
{
    std::vector<juce::ValueTree> nodes;
    lookupObjectTrees (nodes);
    return nodes;
}

// Looks the selection up by uuid in the active space. A uuid without a node is passed over, so the
// result can be shorter than the selection. The vector is emptied first, which lets a caller use
// the same one again.
void ObjectInspector::lookupObjectTrees (std::vector<juce::ValueTree>& nodes) const
{
    nodes.clear();
    const auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    for (const auto& uuid : selectionManager.getSelectedUUIDs())
    {
        const auto node = objects.getChildWithProperty (IDs::uuid, uuid);
        if (node.isValid())
            nodes.push_back (node);
    }
}

bool ObjectInspector::isAxisBound (const juce::Identifier& key) const
{
    for (const auto& child : currentObjectTree)
        if (child.hasType (IDs::axisBinding) && child[IDs::bindParam].toString() == key.toString())
            return true;
    return false;
}

void ObjectInspector::selectComboId (juce::ComboBox& combo, int id)
{
    combo.setSelectedId (id, juce::dontSendNotification);
}

void ObjectInspector::fillSliderRow (SliderRow& row)
{
    // A row marked this way keeps what its slider shows while an axis drives the parameter,
    // instead of going back to the stored value on each refresh.
    if (row.setup.skipWhenAxisBound && isAxisBound (row.setup.key))
        return;
    row.slider.setValue (static_cast<double> (row.parameter.read (currentObjectTree)), juce::dontSendNotification);
}

void ObjectInspector::fillComboRow (ComboRow& row, const juce::ValueTree& node)
{
    if (row.parameter != nullptr)
        selectComboId (row.combo, row.idOf (row.parameter->read (node)));
}

// Fills the whole panel from the document, and does so safely from any state: the means for
// several objects, nothing at all without an object, and a new look at the selection when the
// object has gone. Everything below those checks can count on a valid object in the document.
void ObjectInspector::updateFromModel()
{
    // Several objects shown: their means follow every change of them (an undo, a drag on the canvas).
    if (isMultiSelection)
        return fillSummaryRows();
    if (! currentObjectTree.isValid())
        return;

    // An object that undo, redo or another view took out of the document is no longer shown.
    if (! isInDocument (currentObjectTree))
    {
        selectionChanged();
        return;
    }

    UpdatingScope updating (isUpdating);
    isMultiSelection = false;
    multiSelectionLabel.setVisible (false);
    showingCanvasOptions = false;
    showObjectControls (true);
    nameEditor->setText (currentObjectTree[IDs::name].toString(), juce::dontSendNotification);

    const auto type = static_cast<int> (currentObjectTree[IDs::type]);
    const auto isPath = type == static_cast<int> (SpaceObjectType::Path);

    // Found again on each refresh, because the selection holds only an index, and adding or
    // removing points can change which point it names. For other kinds of object it stays empty,
    // which sends position edits to the object itself.
    selectedPointTree = {};
    if (isPath)
    {
        const auto index = selectionManager.getSelectedPointIndex();
        if (index >= 0)
            selectedPointTree = SpaceObject (currentObjectTree).getPathPoint (index);
        // Indices count from 0 and the title from 1, so index 2 reads "POINT 3 POSITION". Without
        // a selected point the section is hidden, so the title's number is not seen.
        position.header.title = "POINT " + juce::String (index + 1) + " POSITION";
        position.setSectionVisible (selectedPointTree.isValid());
    }
    else
    {
        position.header.title = "POSITION";
    }
    position.header.repaint();

    const auto& positionSource = selectedPointTree.isValid() ? selectedPointTree : currentObjectTree;
    // A path without a selected point leaves the position sliders as they are, since its own
    // position is not shown.
    if (! isPath || selectedPointTree.isValid())
        for (auto* row : { &position.x, &position.y, &position.z })
            row->slider.setValue (static_cast<double> (row->parameter.read (positionSource)), juce::dontSendNotification);

    for (auto* row : { &spatial.gravity, &level.gain, &spatial.pan, &spatial.filter, &spatial.volume,
                       &ambisonic.azimuth, &ambisonic.elevation, &ambisonic.distance })
        fillSliderRow (*row);
    level.mute.setToggleState (currentObjectTree[IDs::muted], juce::dontSendNotification);
    level.solo.setToggleState (currentObjectTree[IDs::soloed], juce::dontSendNotification);

    const auto colourText = currentObjectTree[IDs::colour].toString();
    visualization.colourButton.setColour (juce::TextButton::buttonColourId,
                                          colourText.isEmpty() ? juce::Colour (0xff00bfff) : juce::Colour::fromString (colourText));

    // Called for each kind and not just for the matching one, so the sections of the object shown
    // before are hidden as well.
    showWaveLooperControls (type == static_cast<int> (SpaceObjectType::WaveLooper));
    showStepSequencerControls (type == static_cast<int> (SpaceObjectType::StepSequencer));
    showGranularControls (type == static_cast<int> (SpaceObjectType::GrainCloud));
    showPathControls (isPath);
    showPathLinkControls (! isPath);

    if (isPath)
    {
        pathPoints.pointCount.setText (juce::String (SpaceObject (currentObjectTree).getNumPathPoints()) + " points",
                                       juce::dontSendNotification);
    }
    else
    {
        rebuildPathLinkCombo();
        const auto linked = currentObjectTree[IDs::linkedPathUUID].toString();
        // Id 1 means no path is followed. Otherwise 0 stands for not found yet, and it remains 0
        // if the linked path is not in this space, which leaves the menu without a choice instead
        // of claiming "(None)".
        auto id = linked.isEmpty() ? 1 : 0;
        for (const auto& [itemId, uuid] : pathLinkIds)
            if (id == 0 && uuid == linked)
                id = itemId;
        selectComboId (path.follow.combo, id);
        fillSliderRow (path.speed);
        fillComboRow (path.direction, currentObjectTree);
        path.loopPath.setToggleState (currentObjectTree[IDs::pathLooping], juce::dontSendNotification);
    }

    if (type == static_cast<int> (SpaceObjectType::WaveLooper))
    {
        sound.fileLabel.setText (fileNameOrElse (currentObjectTree[IDs::audioFile], "No file loaded"), juce::dontSendNotification);
        for (auto* row : sound.sliders)
            fillSliderRow (*row);
        // Falls back to true, unlike the path's loop switch above, which is off when its property
        // is absent.
        sound.loop.setToggleState (currentObjectTree.getProperty (IDs::looping, true), juce::dontSendNotification);
    }
    else if (type == static_cast<int> (SpaceObjectType::StepSequencer))
    {
        fillStepSequencer();
    }
    else if (type == static_cast<int> (SpaceObjectType::GrainCloud))
    {
        grainCloud.sampleLabel.setText (fileNameOrElse (currentObjectTree[IDs::audioFile], "No sample loaded"),
                                        juce::dontSendNotification);
        for (auto* row : grainCloud.sliders)
            fillSliderRow (*row);
        fillComboRow (grainCloud.envelope, currentObjectTree);
    }

    fillMidiOutput();
    updateAxisBindingUI();
    setEnabled (true);
    resized();
}

void ObjectInspector::fillStepSequencer()
{
    sequencer.sampleLabel.setText (fileNameOrElse (currentObjectTree[IDs::audioFile], "No sample loaded"),
                                   juce::dontSendNotification);
    for (auto* row : sequencer.sliders)
        fillSliderRow (*row);

    const auto pattern = currentObjectTree[IDs::stepPattern].toString();
    // Goes through all the buttons and not only the visible ones. Past the end of the pattern the
    // substring is empty, so those steps are switched off instead of keeping the state of the last
    // object.
    for (int j = 0; j < SequencerSection::maxSteps; ++j)
        sequencer.stepButtons[j]->setToggleState (pattern.substring (j, j + 1) == "1", juce::dontSendNotification);
    sequencer.showSteps (sequencer.isSectionVisible() && ! sequencer.header.collapsed);

    fillComboRow (sequencer.loopMode, currentObjectTree);

    auto scaleName = currentObjectTree[IDs::scaleName].toString();
    if (scaleName == "Microtonal")
    {
        selectComboId (sequencer.scale.combo, 1);
    }
    else if (scaleName.isEmpty() || scaleName == "Chromatic" || scaleName == "Free")
    {
        selectComboId (sequencer.scale.combo, 2);
        // Written with no undo manager, so merely showing an object adds no step to the history.
        // It comes before updateStepPitchSliderInterval, which reads the name again.
        if (scaleName == "Free") // an older name of the same scale
            ParameterRegistry::get (IDs::scaleName).writeValue (currentObjectTree, "Chromatic", nullptr);
    }
    else
    {
        for (size_t i = 0; i < scales.size(); ++i)
            if (scales[i].name == scaleName)
            {
                // The first two ids are the fixed entries, so scales[2] is item 5; the scale
                // menu's onEdit subtracts the same 3.
                selectComboId (sequencer.scale.combo, static_cast<int> (i) + 3);
                break;
            }
    }
    fillComboRow (sequencer.root, currentObjectTree);
    fillComboRow (sequencer.octave, currentObjectTree);
    // The range and step must fit the scale before the pitches are set below: with whole steps
    // left over from another object, a stored 7.25 would be shown as 7.
    updateStepPitchSliderInterval();

    const auto pitches = juce::StringArray::fromTokens (currentObjectTree[IDs::stepPitches].toString(), ",", {});
    // Steps without a stored pitch are set to 0, so nothing remains from the object shown before.
    for (int j = 0; j < SequencerSection::maxSteps; ++j)
        sequencer.stepPitchSliders[j]->setValue (j < pitches.size() ? pitches[j].getDoubleValue() : 0.0,
                                                 juce::dontSendNotification);
}

// Asks for the available devices on every call and rebuilds the menu from them, which is why
// refreshPosition avoids this path during a drag.
void ObjectInspector::fillMidiOutput()
{
    for (auto* row : { &midiOutput.ccX, &midiOutput.ccY, &midiOutput.ccZ })
        fillComboRow (*row, currentObjectTree);

    auto& device = midiOutput.device.combo;
    device.clear (juce::dontSendNotification);
    device.addItem ("None", 1);
    const auto names = midiEngine.getAvailableMidiOutputs();
    const auto chosen = currentObjectTree[IDs::midiOutDevice].toString();
    auto selected = 1;
    for (int i = 0; i < names.size(); ++i)
    {
        device.addItem (names[i], i + 2);
        // The first match wins if two devices share a name: with A, B, A and a stored A the choice
        // is id 2. A stored device that is not connected shows as "None", but its name stays in
        // the document.
        if (selected == 1 && names[i] == chosen)
            selected = i + 2;
    }
    selectComboId (device, selected);
}

void ObjectInspector::outputModeChanged (Composition&, int)
{
    // The section needs a single object that is not a path, and output mode 1. With several
    // selected, currentObjectTree is empty, so the section is hidden then too.
    const auto shown = ! showingCanvasOptions && currentObjectTree.isValid()
                       && static_cast<int> (currentObjectTree[IDs::type]) != static_cast<int> (SpaceObjectType::Path)
                       && composition.getOutputMode() == 1;
    ambisonic.setSectionVisible (shown);
    resized();
}

// A value tree listener also hears of changes below its node, so listening to the objects node
// reports every object in the space and not only the one shown. That is how the menu follows a
// rename and the means follow a change to any selected object.
void ObjectInspector::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& key)
{
    if (showingCanvasOptions && node == canvasSpaceTree)
    {
        post ([] (ObjectInspector& self) {
            // The conditions are checked again inside the posted call, so it depends on what the
            // inspector shows when it runs and not on what it showed when the change was reported.
            if (! self.showingCanvasOptions || ! self.canvasSpaceTree.isValid())
                return;
            UpdatingScope updating (self.isUpdating);
            self.fillCanvasOptions();
        });
    }
    else if (node.hasType (IDs::spaceObject) && key == IDs::name)
    {
        post ([] (ObjectInspector& self) {
            self.rebuildObjectSelector();
            self.updateFromModel();
        });
    }
    else if (key == IDs::posX || key == IDs::posY || key == IDs::posZ)
    {
        // A drag on the canvas writes a position on every mouse event: only the position
        // sliders can have changed, so the rest of the panel (and the MIDI device scan) is left alone.
        post ([moved = node] (ObjectInspector& self) { self.refreshPosition (moved); });
    }
    else
    {
        post ([] (ObjectInspector& self) { self.updateFromModel(); });
    }
}

void ObjectInspector::refreshPosition (const juce::ValueTree& moved)
{
    if (isMultiSelection)
        return fillSummaryRows();
    if (! currentObjectTree.isValid())
        return;
    // Only a move of the object or point on screen can be shown by setting three sliders. For any
    // other node, such as another point of the path, the whole panel is refreshed.
    if (! isInDocument (currentObjectTree) || (moved != currentObjectTree && moved != selectedPointTree))
        return updateFromModel();

    const auto isPath = static_cast<int> (currentObjectTree[IDs::type]) == static_cast<int> (SpaceObjectType::Path);
    if (isPath && moved == currentObjectTree)
        return; // a path's own position is not shown; its points' are
    UpdatingScope updating (isUpdating);
    for (auto* row : { &position.x, &position.y, &position.z })
        row->slider.setValue (static_cast<double> (moved.getProperty (row->setup.key, 0.0)), juce::dontSendNotification);
}

void ObjectInspector::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == objectsTree && child.hasType (IDs::spaceObject))
    {
        // Set at once and not in the posted call, so that a selection made right after the object
        // is added already finds it.
        sectionDefaultsPending = true;
        // A path that comes (a redo, say) is one more the shown object can follow.
        post ([path = isPathObject (child)] (ObjectInspector& self) {
            self.rebuildObjectSelector();
            if (path)
                self.updateFromModel();
        });
    }
    else if (parent == currentObjectTree && (child.hasType (IDs::axisBinding) || child.hasType (IDs::midiCCMapping)))
    {
        // Bindings and MIDI mappings are children of the object and not properties, so adding one
        // is reported here and does not pass through valueTreePropertyChanged.
        post ([] (ObjectInspector& self) { self.updateAxisBindingUI(); });
    }
    else if (parent == currentObjectTree && child.hasType (IDs::pathPoint))
    {
        // A point that comes back (an undo of its removal) changes the count, and maybe which
        // point the selected number names.
        post ([] (ObjectInspector& self) { self.updateFromModel(); });
    }
}

void ObjectInspector::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == objectsTree && child.hasType (IDs::spaceObject))
    {
        // A shown object that leaves (undo of its creation, redo of its deletion) takes the
        // view with it: the selection is looked up again, which no longer finds it.
        post ([removed = child] (ObjectInspector& self) {
            self.rebuildObjectSelector();
            // Tested when the call runs: if the selection has already moved on, as deleteSelected
            // makes sure before it removes the node, the removed object no longer counts as shown
            // and the view is not rebuilt for it.
            const auto wasShown = removed == self.currentObjectTree
                                  || (self.isMultiSelection && self.selectionManager.isSelected (removed[IDs::uuid].toString()));
            if (wasShown)
                self.selectionChanged();
            else if (isPathObject (removed))
                self.updateFromModel(); // a path that goes can no longer be followed
        });
    }
    else if (parent == currentObjectTree && (child.hasType (IDs::axisBinding) || child.hasType (IDs::midiCCMapping)))
    {
        post ([] (ObjectInspector& self) { self.updateAxisBindingUI(); });
    }
    else if (parent == currentObjectTree && child.hasType (IDs::pathPoint))
    {
        post ([] (ObjectInspector& self) { self.updateFromModel(); });
    }
}
