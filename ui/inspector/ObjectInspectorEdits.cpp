/*
 * Turns what the user does to the inspector's sliders, menus, buttons, name box and colour
 * selector into undoable writes on the document. A handler works out which node the control speaks
 * for: the object shown, its selected path point, the space behind the background options, or the
 * selected objects together. It then writes through that control's parameter, unless the row or
 * button carries an action of its own, which takes the place of the plain write. While isUpdating
 * is set the controls are being refilled from the document, so the slider, menu, button and name
 * handlers return without writing.
 */
#include "ui/inspector/ObjectInspector.h"

#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "model/UndoStep.h"
#include "ui/inspector/StepPitch.h"

// Undo grouping: a slider drag and a button click each begin a transaction; menu choices, name
// edits, colour changes and typed slider values join the one begun last, and name the step when
// they are its first edit.

SliderRow* ObjectInspector::findSliderRow (juce::Slider* slider)
{
    const auto found = sliderRows.find (slider);
    return found == sliderRows.end() ? nullptr : found->second;
}

// Walks the rows one by one, because the map is keyed by slider and not by parameter.
// sliderValueChanged uses it to find the other half of a start/end pair; null means no row edits
// that key.
SliderRow* ObjectInspector::findSliderRow (const juce::Identifier& key)
{
    for (const auto& [slider, row] : sliderRows)
        if (row->setup.key == key)
            return row;
    return nullptr;
}

bool ObjectInspector::isSummaryRow (const SliderRow* row) const
{
    return std::find (summaryRows.begin(), summaryRows.end(), row) != summaryRows.end();
}

// Read from the tree on every call, so a caller that has just written scaleName already gets the
// new name. With no object shown the result is an empty string.
juce::String ObjectInspector::currentScaleName() const
{
    return currentObjectTree[IDs::scaleName].toString();
}

// With several objects selected, the drag is applied as an offset: the slider's value and each
// object's own value are recorded here, and sliderValueChanged adds the distance moved to each of
// them. With one object only the new undo transaction matters.
void ObjectInspector::sliderDragStarted (juce::Slider* slider)
{
    composition.getUndoManager().beginNewTransaction ("Adjust Parameter");
    if (! isMultiSelection)
        return;

    dragSlider = slider;
    dragStartValue = slider->getValue();
    // Cleared before the summary check, so a drag on a slider outside the summary leaves the list
    // empty, which sliderValueChanged takes as nothing to move.
    dragBaseValues.clear();
    const auto* row = findSliderRow (slider);
    if (! isSummaryRow (row))
        return;

    for (const auto& node : getSelectedObjectTrees())
        dragBaseValues.push_back ({ node[IDs::uuid].toString(), node,
                                    static_cast<double> (node.getProperty (row->setup.key, 0.0)) });
}

void ObjectInspector::sliderDragEnded (juce::Slider*)
{
    dragBaseValues.clear();
    // Reset before fillSummaryRows, which passes over the slider held in dragSlider; otherwise the
    // released slider would not be set to the new mean.
    dragSlider = nullptr;
    dragStartValue = 0.0;
    if (isMultiSelection)
        fillSummaryRows(); // objects held at the ends of the range move less than the slider did
}

// Picks the target in a fixed order: background opacity, the multiple selection, a step's pitch,
// and last an ordinary row. Each of the first three returns, so a later case can rely on the
// earlier ones not applying.
void ObjectInspector::sliderValueChanged (juce::Slider* slider)
{
    if (isUpdating)
        return;

    UndoStep::nameIfFirst (undo(), "Adjust Parameter"); // a value typed into a slider's box

    if (slider == &canvasOptions.opacity)
    {
        // The slider works in percent and the document in fractions, so 75 is stored as 0.75;
        // fillCanvasOptions multiplies by 100 on the way back.
        if (showingCanvasOptions && isInDocument (canvasSpaceTree))
            ParameterRegistry::get (IDs::backgroundOpacity).write (canvasSpaceTree, slider->getValue() / 100.0, undo());
        return;
    }

    if (isMultiSelection)
    {
        // Without recorded base values there is nothing to offset, so a change from any slider but
        // the one being dragged is dropped here.
        if (slider != dragSlider || dragBaseValues.empty())
            return;
        // Measured from the start of the drag and not from the last event, so clamping loses
        // nothing: dragging back returns each object to its own value. On a 0..1 slider that
        // starts at the mean 0.6 and goes to 0.8, objects at 0.3 and 0.9 become 0.5 and 1.0.
        const auto delta = slider->getValue() - dragStartValue;
        const auto* row = findSliderRow (slider);
        // Copied on purpose: a ValueTree is a handle, so writing through the copy changes the
        // shared node while the recorded base value stays as it was.
        for (auto base : dragBaseValues)
            if (isInDocument (base.node))
                row->parameter.write (base.node, juce::jlimit (slider->getMinimum(), slider->getMaximum(), base.baseValue + delta),
                                      undo());
        return;
    }

    if (! isInDocument (currentObjectTree))
        return;

    if (sequencer.stepPitchSliders.contains (static_cast<RightClickableSlider*> (slider)))
    {
        // Outside the Microtonal scale the pitch is cut to a whole number and moved to a note of
        // the scale. The slider is corrected silently, so this handler is not entered a second
        // time, and it has to happen before writeStepPitches, which reads the sliders.
        if (currentScaleName() != "Microtonal")
        {
            const auto snapped = quantizePitchToScale (static_cast<int> (slider->getValue()));
            if (snapped != static_cast<int> (slider->getValue()))
                slider->setValue (snapped, juce::dontSendNotification);
        }
        writeStepPitches();
        return;
    }

    auto* row = findSliderRow (slider);
    if (row == nullptr)
        return;

    const auto& parameter = row->parameter;
    auto* pairedRow = parameter.pairedWith != nullptr ? findSliderRow (*parameter.pairedWith) : nullptr;

    // A row's own action comes first, then a start/end pair, then the selected point of a path,
    // and only then the plain write to the object. updateFromModel empties selectedPointTree for
    // objects that are not paths, so their position goes to the object itself.
    if (row->onEdit != nullptr)
        row->onEdit (slider->getValue());
    else if (pairedRow != nullptr)
        writeCoupled (*row, *pairedRow, parameter.isStartOfPair);
    else if (parameter.engine == EngineUse::position && isInDocument (selectedPointTree))
        parameter.write (selectedPointTree, slider->getValue(), undo()); // a path shows its selected point
    else
        writeSliderRow (*row, slider->getValue());
}

void ObjectInspector::writeValue (const juce::Identifier& key, const juce::var& value)
{
    ParameterRegistry::get (key).writeValue (currentObjectTree, value, undo());
}

void ObjectInspector::writeSliderRow (SliderRow& row, double value)
{
    row.parameter.write (currentObjectTree, value, undo());
}

void ObjectInspector::writeCoupled (SliderRow& moved, SliderRow& other, bool movedIsStart)
{
    const auto value = moved.slider.getValue();
    const auto otherValue = other.slider.getValue();
    // Start stays below end: the other end is pushed a thousandth away, within 0..1, and written first.
    if (movedIsStart ? value >= otherValue : value <= otherValue)
    {
        const auto pushed = movedIsStart ? juce::jmin (value + 0.001, 1.0) : juce::jmax (value - 0.001, 0.0);
        // Set without notification, because a notification would enter sliderValueChanged for the
        // other slider and push back at the one being moved.
        other.slider.setValue (pushed, juce::dontSendNotification);
        writeSliderRow (other, pushed);
    }
    writeSliderRow (moved, value);
}

// Changes the number of steps and brings the two per-step lists to the same length, so that
// position i in each still belongs to step i. Steps that remain keep their values; new ones start
// switched off and at pitch 0.
void ObjectInspector::writeStepCount (int n)
{
    writeSliderRow (sequencer.steps, n);

    auto pattern = currentObjectTree[IDs::stepPattern].toString();
    while (pattern.length() < n)
        pattern << "0";
    // Cuts as well as fills: a pattern "101" becomes "10100" for 5 steps and "10" for 2. Steps cut
    // off are gone from the pattern, so raising the count again brings them back switched off.
    writeValue (IDs::stepPattern, pattern.substring (0, n));

    auto pitches = juce::StringArray::fromTokens (currentObjectTree[IDs::stepPitches].toString(), ",", {});
    // An empty text means no pitches at all; starting from an empty list makes the loop below add
    // one "0" for each step.
    if (currentObjectTree[IDs::stepPitches].toString().isEmpty())
        pitches.clear();
    while (pitches.size() < n)
        pitches.add ("0");
    // After the loop the list holds at least n entries, so the number to remove is never negative;
    // with exactly n entries nothing is removed.
    pitches.removeRange (n, pitches.size() - n);
    writeValue (IDs::stepPitches, pitches.joinIntoString (","));

    sequencer.showSteps (true);
    resized();
}

// Rewrites the whole list from the sliders, one entry per visible step, joined by commas. A pitch
// of 7.25 is stored as "7.25" in the Microtonal scale, where two decimals are kept, and as "7" in
// the others.
void ObjectInspector::writeStepPitches()
{
    const auto microtonal = currentScaleName() == "Microtonal";
    const auto n = sequencer.getNumVisibleSteps();
    juce::StringArray elements;
    for (int j = 0; j < n; ++j)
    {
        const auto v = sequencer.stepPitchSliders[j]->getValue();
        elements.add (microtonal ? juce::String (v, 2) : juce::String (static_cast<int> (v)));
    }
    writeValue (IDs::stepPitches, elements.joinIntoString (","));
}

// Takes only the changed step from its button and the rest from the stored pattern. With 4 visible
// steps, a stored "10" and step 3 switched on, the text is padded to "1000" and written as "1001".
void ObjectInspector::writeStepPattern (int changedStep)
{
    const auto n = sequencer.getNumVisibleSteps();
    auto padded = currentObjectTree[IDs::stepPattern].toString();
    // Without the padding, a step beyond the end of a short pattern would add no character, and
    // the steps after it would shift to the left.
    while (padded.length() < n)
        padded << "0";

    juce::String pattern;
    for (int i = 0; i < n; ++i)
        pattern << (i == changedStep ? (sequencer.stepButtons[i]->getToggleState() ? "1" : "0") : padded.substring (i, i + 1));
    writeValue (IDs::stepPattern, pattern);
}

// Moves the pitches of the visible steps to the current scale and stores them in a single write.
// The scale is looked up in the tree, so a new scaleName has to be written before this is called.
void ObjectInspector::snapFirstStepPitches()
{
    juce::StringArray elements;
    for (int j = 0; j < sequencer.getNumVisibleSteps(); ++j)
    {
        const auto snapped = quantizePitchToScale (static_cast<int> (sequencer.stepPitchSliders[j]->getValue()));
        sequencer.stepPitchSliders[j]->setValue (snapped, juce::dontSendNotification);
        elements.add (juce::String (snapped));
    }
    writeValue (IDs::stepPitches, elements.joinIntoString (","));
}

// Leaves the pitch unchanged when there is no object, when the scale is one that does not snap, or
// when its name is not in the list of scales. Callers can therefore pass any pitch without
// checking the scale first.
int ObjectInspector::quantizePitchToScale (int pitch) const
{
    if (! currentObjectTree.isValid())
        return pitch;
    const auto name = currentScaleName();
    if (StepPitch::isUnsnappedScaleName (name))
        return pitch;
    for (const auto& scale : scales)
        if (scale.name == name)
            return StepPitch::quantize (pitch, scale);
    return pitch;
}

// Fits the pitch sliders and their text to the scale, root and octave in the tree. Call it after
// writing any of these three, since the text function holds copies of them and keeps showing the
// old ones until replaced here.
void ObjectInspector::updateStepPitchSliderInterval()
{
    const auto shown = currentObjectTree.isValid();
    const auto microtonal = shown && currentScaleName() == "Microtonal";
    const auto rootNote = shown ? static_cast<int> (currentObjectTree.getProperty (IDs::rootNote, 0)) : 0;
    const auto octave = shown ? static_cast<int> (currentObjectTree.getProperty (IDs::seqOctaveTranspose, 4)) : 4;

    for (auto* slider : sequencer.stepPitchSliders)
    {
        // Read before setRange, which fits the slider's value to the new range and step by itself.
        const auto value = slider->getValue();
        if (microtonal)
        {
            slider->setRange (0.0, 11.99, 0.01);
            slider->setValue (juce::jlimit (0.0, 11.99, value), juce::dontSendNotification);
        }
        else
        {
            slider->setRange (0.0, 11.0, 1.0);
            // Rounded first and limited afterwards: 11.6 rounds to 12, which is past the last
            // semitone, and ends as 11.
            slider->setValue (juce::jlimit (0.0, 11.0, std::round (value)), juce::dontSendNotification);
        }
        slider->setTextValueSuffix ({});
        slider->textFromValueFunction = [microtonal, rootNote, octave] (double v) { return StepPitch::text (v, microtonal, rootNote, octave); };
    }
}

void ObjectInspector::selectObjectFromMenu()
{
    if (isUpdating)
        return;

    // Item ids are the object's index in the objects node plus one, as rebuildObjectSelector
    // assigns them; 0 means nothing is chosen. Id 3 thus selects child 2.
    const auto id = objectSelector.getSelectedId();
    const auto objects = composition.getActiveSpaceState().getChildWithName (IDs::objects);
    if (id > 0 && id <= objects.getNumChildren())
        selectionManager.select (objects.getChild (id - 1)[IDs::uuid].toString());
}

// Shared by the menus. A reference to the node is taken, not a copy, and the same node is checked,
// named in the undo step and handed to the write.
void ObjectInspector::onComboChanged (ComboRow& row)
{
    if (isUpdating)
        return;

    // The background options edit the space; every other menu edits the object shown.
    auto& node = &row == &canvasOptions.fitMode ? canvasSpaceTree : currentObjectTree;
    const auto shown = &row == &canvasOptions.fitMode ? showingCanvasOptions : true;
    if (! shown || ! isInDocument (node))
        return;

    // The step's name is taken from the row's caption without its colon, so a caption "Mode:"
    // would give "Change Mode".
    UndoStep::nameIfFirst (undo(), &row == &path.follow ? juce::String ("Follow Path")
                                                        : "Change " + row.caption.getText().trimCharactersAtEnd (":"));
    if (row.onEdit != nullptr)
        row.onEdit (row.combo.getSelectedId());
    else
        writeComboRow (row, node);
}

// The menu's id is turned into the stored value by storedValueOf; fillComboRow goes the other way
// with idOf. A row without a parameter writes nothing here and depends on its onEdit.
void ObjectInspector::writeComboRow (ComboRow& row, juce::ValueTree& node)
{
    if (row.parameter != nullptr)
        row.parameter->writeValue (node, row.storedValueOf (row.combo.getSelectedId()), undo());
}

// Gives the menus that need more than a plain write their own action. The actions run from
// onComboChanged, which has already checked that the object is in the document, so they do not
// check it again.
void ObjectInspector::setUpComboEdits()
{
    // Stored by name, because the ids are only places in the device list that fillMidiOutput
    // builds anew on each refresh. Id 1, "None", is stored as an empty name.
    midiOutput.device.onEdit = [this] (int id) { writeValue (IDs::midiOutDevice, id <= 1 ? juce::String() : midiOutput.device.combo.getText()); };

    path.follow.onEdit = [this] (int id) {
        if (id == 1)
            writeValue (IDs::linkedPathUUID, juce::String());
        else if (const auto found = pathLinkIds.find (id); found != pathLinkIds.end())
            writeValue (IDs::linkedPathUUID, found->second);
    };

    sequencer.scale.onEdit = [this] (int id) {
        // The inverse of the ids chosen in fillStepSequencer: 1 and 2 are the fixed entries and
        // the list of scales starts at 3, so id 5 is scales[2].
        const auto name = id == 1   ? juce::String ("Microtonal")
                          : id == 2 ? juce::String ("Chromatic")
                                    : (id >= 3 && id - 3 < static_cast<int> (scales.size()) ? scales[static_cast<size_t> (id - 3)].name
                                                                                            : juce::String ("Chromatic"));
        writeValue (IDs::scaleName, name);
        // Comes after the new name is written, since it reads the name from the tree, and before
        // the snapping: a microtonal 6.7 is rounded to 7 here, while snapFirstStepPitches alone
        // would cut it to 6.
        updateStepPitchSliderInterval();
        if (! StepPitch::isUnsnappedScaleName (name))
            snapFirstStepPitches();
    };

    sequencer.root.onEdit = [this] (int) {
        writeComboRow (sequencer.root, currentObjectTree);
        const auto name = currentScaleName();
        if (! StepPitch::isUnsnappedScaleName (name))
            snapFirstStepPitches();
        updateStepPitchSliderInterval();
    };

    sequencer.octave.onEdit = [this] (int) {
        writeComboRow (sequencer.octave, currentObjectTree);
        updateStepPitchSliderInterval();
    };
}

void ObjectInspector::commitName()
{
    if (isUpdating || nameEditor == nullptr || ! isInDocument (currentObjectTree))
        return;
    UndoStep::nameIfFirst (undo(), "Rename Object");
    writeValue (IDs::name, nameEditor->getText());
}

void ObjectInspector::buttonClicked (juce::Button* button)
{
    if (isUpdating)
        return;
    // Beginning a transaction records nothing until an edit follows, so a click on a tab leaves no
    // undo step. The general name given here is replaced by the more exact ones further down.
    composition.getUndoManager().beginNewTransaction ("Toggle Property");

    if (button == &propertiesTabButton || button == &effectsTabButton)
        return showTab (button == &effectsTabButton ? 1 : 0);

    if (showingCanvasOptions)
    {
        if (button == &canvasOptions.chooseImage)
            openFileChooser (FilePurpose::backgroundImage);
        else if (button == &canvasOptions.clearImage && isInDocument (canvasSpaceTree))
        {
            UndoStep::nameIfFirst (undo(), "Clear Image");
            ParameterRegistry::get (IDs::backgroundImage).writeValue (canvasSpaceTree, juce::String(), undo());
            canvasOptions.imageLabel.setText ("No image", juce::dontSendNotification);
        }
        // Returns for every other button too, so none of them can reach an object while the
        // background options are on screen.
        return;
    }

    const auto toggled = toggleParameters.find (button);
    const auto* flag = toggled != toggleParameters.end() ? toggled->second : nullptr;

    if (isMultiSelection)
    {
        // The summary shows the level's switches, the colour and the delete button.
        const auto nodes = getSelectedObjectTrees();
        if (flag != nullptr && std::find (level.buttons.begin(), level.buttons.end(), button) != level.buttons.end())
        {
            // Every selected object gets the button's new state, not the opposite of its own: if
            // one is muted and one is not, both end up the same.
            for (auto node : nodes)
                flag->writeValue (node, button->getToggleState(), undo());
        }
        else if (button == &deleteObjectButton)
        {
            UndoStep::nameIfFirst (undo(), "Delete Objects");
            // The nodes were collected above, before this call, because an empty selection no
            // longer leads to them.
            selectionManager.deselectAll();
            Space::removeObjects (composition.getActiveSpaceState().getChildWithName (IDs::objects), nodes, undo());
        }
        else if (button == &visualization.colourButton)
        {
            openColourSelector();
        }
        return;
    }

    if (! isInDocument (currentObjectTree))
        return;

    if (flag != nullptr)
        flag->writeValue (currentObjectTree, button->getToggleState(), undo());
    else if (const auto action = buttonActions.find (button); action != buttonActions.end())
        action->second();
    else if (const auto step = sequencer.stepButtons.indexOf (static_cast<StepButton*> (button)); step >= 0)
        writeStepPattern (step);
}

void ObjectInspector::setUpButtonEdits()
{
    // Keeps pointers to the registry's entries, so these must stay where they are for as long as
    // the buttons can be clicked.
    for (auto [button, key] : { std::pair<juce::Button*, const juce::Identifier*> { &level.mute, &IDs::muted },
                                { &level.solo, &IDs::soloed },
                                { &sound.loop, &IDs::looping },
                                { &path.loopPath, &IDs::pathLooping } })
        toggleParameters[button] = &ParameterRegistry::get (*key);

    // Looks up the uuid at the moment of the click; a uuid stored at set-up would go on naming the
    // object shown at that time.
    const auto shownUuid = [this] { return currentObjectTree[IDs::uuid].toString(); };
    for (auto* trigger : { &sound.trigger, &sequencer.trigger, &grainCloud.trigger })
        buttonActions[trigger] = [this, shownUuid] { audioEngine.triggerObject (shownUuid()); };

    buttonActions[&deleteObjectButton] = [this] { deleteSelected(); };
    buttonActions[&visualization.colourButton] = [this] { openColourSelector(); };
    buttonActions[&path.startPath] = [this, shownUuid] { audioEngine.triggerPathTraversal (shownUuid()); };
    buttonActions[&path.stopPath] = [this, shownUuid] { audioEngine.stopPathTraversal (shownUuid()); };
    buttonActions[&pathPoints.addPoint] = [this] { addPathPoint(); };
    buttonActions[&pathPoints.removePoint] = [this] { removePathPoint(); };
    buttonActions[&sound.chooseFile] = [this] { openFileChooser (FilePurpose::soundFile); };
    buttonActions[&sequencer.chooseSample] = [this] { openFileChooser (FilePurpose::sequencerSample); };
    buttonActions[&grainCloud.chooseSample] = [this] { openFileChooser (FilePurpose::grainSample); };
}

void ObjectInspector::deleteSelected()
{
    UndoStep::nameIfFirst (undo(), "Delete Object");
    // A handle of its own is needed, because selectionChanged empties currentObjectTree once
    // nothing is selected.
    const auto node = currentObjectTree;
    selectionManager.deselectAll();
    Space::removeObjects (composition.getActiveSpaceState().getChildWithName (IDs::objects), { node }, undo());
}

void ObjectInspector::addPathPoint()
{
    UndoStep::nameIfFirst (undo(), "Add Path Point");
    SpaceObject object (currentObjectTree);
    object.addPathPoint (0.5f, 0.5f, 0.5f, undo());
    // Counted after the point is added, so n - 1 is the last index: a path that had 3 points shows
    // "4 points" and selects index 3.
    const auto n = object.getNumPathPoints();
    pathPoints.pointCount.setText (juce::String (n) + " points", juce::dontSendNotification);
    selectionManager.selectPoint (n - 1);
    resized();
}

void ObjectInspector::removePathPoint()
{
    SpaceObject object (currentObjectTree);
    const auto n = object.getNumPathPoints();
    if (n == 0)
        return;
    UndoStep::nameIfFirst (undo(), "Remove Path Point");
    // Without a valid selected point the last one is removed. Afterwards the point that moved into
    // the gap is selected, or the new last one: of 4 points, removing index 1 selects 1 and
    // removing index 3 selects 2.
    auto k = selectionManager.getSelectedPointIndex();
    if (k < 0 || k >= n)
        k = n - 1;
    object.removePathPoint (k, undo());
    pathPoints.pointCount.setText (juce::String (n - 1) + " points", juce::dontSendNotification);
    if (n - 1 == 0)
        selectionManager.deselectPoint();
    else
        selectionManager.selectPoint (k < n - 1 ? k : n - 2);
    resized();
}

juce::String ObjectInspector::getChooserPatterns (FilePurpose purpose)
{
    // Only what the system can read: the canvas draws PNG, JPEG and GIF; the engine decodes
    // WAV, AIFF, FLAC and Ogg Vorbis.
    return purpose == FilePurpose::backgroundImage ? "*.png;*.jpg;*.jpeg;*.gif" : "*.wav;*.aif;*.aiff;*.flac;*.ogg";
}

void ObjectInspector::openFileChooser (FilePurpose purpose)
{
    const auto title = purpose == FilePurpose::backgroundImage ? "Select a background image..."
                       : purpose == FilePurpose::soundFile     ? "Select an audio file..."
                                                               : "Select a sample...";
    // The answer belongs to the node the chooser was opened for, whatever is shown when it comes.
    const auto target = purpose == FilePurpose::backgroundImage ? canvasSpaceTree : currentObjectTree;

    // The chooser is kept in the map because its answer arrives through a callback after this
    // method has returned. Opening one for the same purpose again replaces the earlier chooser.
    auto& chooser = fileChoosers[purpose];
    chooser = std::make_unique<PlacedFileChooser> (title, juce::File(), getChooserPatterns (purpose));
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<ObjectInspector> (this), purpose, target] (const juce::File& file) {
                              if (safe != nullptr)
                                  safe->applyChosenFile (purpose, target, file);
                          });
}

// Returns false, with nothing written, when the file does not exist or the target has left the
// document in the meantime; true means the path was stored.
bool ObjectInspector::applyChosenFile (FilePurpose purpose, juce::ValueTree target, const juce::File& file)
{
    if (! file.existsAsFile() || ! isInDocument (target))
        return false;

    const auto isImage = purpose == FilePurpose::backgroundImage;
    UndoStep::nameIfFirst (undo(), isImage ? "Choose Image" : purpose == FilePurpose::soundFile ? "Choose File"
                                                                                                : "Choose Sample");
    ParameterRegistry::get (isImage ? IDs::backgroundImage : IDs::audioFile).writeValue (target, file.getFullPathName(), undo());

    // The label shows the file only while its node is still the one on screen.
    const auto onScreen = isImage ? (showingCanvasOptions && target == canvasSpaceTree) : target == currentObjectTree;
    if (onScreen)
    {
        auto& label = isImage                                   ? canvasOptions.imageLabel
                      : purpose == FilePurpose::soundFile       ? sound.fileLabel
                      : purpose == FilePurpose::sequencerSample ? sequencer.sampleLabel
                                                                : grainCloud.sampleLabel;
        label.setText (file.getFileName(), juce::dontSendNotification);
    }

    if (isImage && onBackgroundImageChosen)
        onBackgroundImageChosen (file.getFullPathName());
    return true;
}

void ObjectInspector::openColourSelector()
{
    auto selector = std::make_unique<juce::ColourSelector> (juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                                                | juce::ColourSelector::showColourspace,
                                                            4, 7);
    selector->setSize (300, 400);

    juce::Colour initial;
    if (isMultiSelection)
    {
        // Several objects have no single stored colour, so the selector starts from the one the
        // button shows.
        initial = visualization.colourButton.findColour (juce::TextButton::buttonColourId);
    }
    else
    {
        const auto text = currentObjectTree[IDs::colour].toString();
        initial = text.isEmpty() ? juce::Colour (0xff00bfff) : juce::Colour::fromString (text);
    }
    selector->setCurrentColour (initial, juce::sendNotification);
    selector->addChangeListener (this);
    // Has to be read before the std::move below, which gives the selector to the call-out box and
    // leaves this pointer empty.
    openSelector = selector.get();

    juce::CallOutBox::launchAsynchronously (std::move (selector), visualization.colourButton.getScreenBounds(), nullptr);
}

// Runs for each change made in the selector. No transaction is begun here, so the colours tried in
// one go join the step begun by the click on the colour button.
void ObjectInspector::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;

    const auto colour = selector->getCurrentColour();
    visualization.colourButton.setColour (juce::TextButton::buttonColourId, colour);
    UndoStep::nameIfFirst (undo(), "Change Colour");
    if (isMultiSelection)
    {
        for (auto node : getSelectedObjectTrees())
            ParameterRegistry::get (IDs::colour).writeValue (node, colour.toString(), undo());
    }
    else if (isInDocument (currentObjectTree))
    {
        writeValue (IDs::colour, colour.toString());
    }
}
