/*
 * Gives the inspector's sliders their modulation menu, carries out what is chosen there, and keeps
 * captions and sliders in step with the bindings. buildModulatedRows() first collects the rows
 * that take part, and the other methods look them up in that list. A right-button press runs from
 * mouseDown() through showLFOContextMenu() to handleModulationMenuResult(), which edits the
 * object's tree with the undo manager or opens a callout. Menus answer later, when the selection
 * may have changed, so most steps check isShowingOneObject() again. timerCallback() then shows the
 * engine's live values on the sliders without writing them to the object.
 */
#include "ui/inspector/ObjectInspector.h"

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "model/UndoStep.h"
#include "ui/inspector/LFOEditorCallout.h"
#include "ui/inspector/MidiCCMappingPopover.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <cmath>

namespace
{
/** How far from the thumb, in pixels, a right-button press still opens the menu. */
constexpr float kThumbReach = 15.0f;

/** The axis a position key moves, -1 for any other key. */
int positionAxisOf (const juce::Identifier& param)
{
    const auto* parameter = ParameterRegistry::find (param);
    // An unknown key and a key of another engine both give -1; for a position key the slot is the
    // axis number.
    return parameter != nullptr && parameter->engine == EngineUse::position ? parameter->slot : -1;
}

/** The controller mapped to a target, -1 when none is (an absent number counts as none). */
int mappedControllerOf (const juce::ValueTree& object, const juce::String& target)
{
    const auto mapping = ModulationMenu::findChild (object, IDs::midiCCMapping, IDs::midiParam, target);
    // Controller 0 is a valid number, so callers test for 0 or more rather than for non-zero.
    return mapping.isValid() ? static_cast<int> (mapping.getProperty (IDs::midiCC, -1)) : -1;
}
} // namespace

// Runs after the sections have their sliders, and once only: a second run would append every row
// again. The list holds plain pointers, so the rows must outlive it.
void ObjectInspector::buildModulatedRows()
{
    // Every row whose parameter has the modulation menu, in layout order.
    for (auto* section : sections)
        for (auto* row : section->sliders)
            if (row->parameter.hasMenu)
                modulatedRows.push_back ({ row, row->parameter.showsHalos, row->parameter.canFollowAxis() });

    for (auto& m : modulatedRows)
    {
        // A bound caption with its axis and controller ("Filter [Y] CC:74:") is narrowed to
        // fit the caption column rather than cut short.
        if (m.followsAxis)
            m.row->caption.setMinimumHorizontalScale (0.6f);
    }
}

const ObjectInspector::ModulatedRow* ObjectInspector::findModulatedRow (juce::Component* c) const
{
    // Only the slider itself matches, by address; a caption, a child of the slider or a null
    // pointer finds nothing.
    for (const auto& m : modulatedRows)
        if (&m.row->slider == c)
            return &m;
    return nullptr;
}

// The pointer refers to the key inside the row, so it stays good only as long as the row does. It
// is null for a control that has no modulation menu.
const juce::Identifier* ObjectInspector::getParamForControl (juce::Component* c) const
{
    const auto* m = findModulatedRow (c);
    return m != nullptr ? &m->row->setup.key : nullptr;
}

bool ObjectInspector::isModulatableControl (juce::Component* c) const
{
    return findModulatedRow (c) != nullptr;
}

bool ObjectInspector::isShowingOneObject() const
{
    return ! showingCanvasOptions && ! isMultiSelection && isInDocument (currentObjectTree);
}

juce::String ObjectInspector::axisName (int axis) const
{
    return ModulationMenu::axisName (axis);
}

//==============================================================================================
void ObjectInspector::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() || ! isShowingOneObject())
        return;

    auto* control = e.eventComponent;
    // The press may land on a child of the slider, such as its text box, so the search climbs
    // until it meets a listed slider or runs out of parents.
    while (control != nullptr && ! isModulatableControl (control))
        control = control->getParentComponent();
    if (control == nullptr)
        return;

    if (auto* slider = dynamic_cast<juce::Slider*> (control))
    {
        // The event is converted to the slider's own coordinates, because it may come from a child
        // with another origin. Only the horizontal distance counts: with the thumb at 100, presses
        // from 85 to 115 open the menu.
        const auto x = e.getEventRelativeTo (slider).position.x;
        if (std::abs (x - slider->getPositionOfValue (slider->getValue())) > kThumbReach)
            return;
    }

    showLFOContextMenu (control, *getParamForControl (control));
}

juce::PopupMenu ObjectInspector::buildModulationMenu (const juce::Identifier& param) const
{
    juce::PopupMenu menu;
    if (! isShowingOneObject())
        return menu;

    const auto& object = currentObjectTree;
    const auto target = param.toString();

    if (const auto axis = positionAxisOf (param); axis >= 0)
    {
        // A position slider lists what its axis drives; choosing one unbinds it.
        juce::PopupMenu destinations;
        // The item number is built from the index among all children, not among the bindings, so
        // that the handler can turn it back into a child. With an LFO at 0 and bindings at 1 and
        // 2, the items are firstDestination + 1 and firstDestination + 2.
        for (int i = 0; i < object.getNumChildren(); ++i)
        {
            const auto child = object.getChild (i);
            if (child.hasType (IDs::axisBinding) && static_cast<int> (child[IDs::bindAxis]) == axis)
                destinations.addItem (ModulationMenu::firstDestination + i, child[IDs::bindParam].toString());
        }
        // The placeholder is disabled and so cannot be chosen; its number is -1 because a popup
        // menu reserves 0 for being dismissed.
        if (destinations.getNumItems() == 0)
            destinations.addItem (-1, "No destinations", false);
        menu.addSubMenu ("View " + axisName (axis) + " Destinations", destinations);
        menu.addSeparator();
    }
    else
    {
        ModulationMenu::addAxisItems (menu, ModulationMenu::boundAxis (object, target));
    }

    if (const auto cc = mappedControllerOf (object, target); cc >= 0)
    {
        menu.addItem (-1, "MIDI CC: " + juce::String (cc), false);
        menu.addItem (ModulationMenu::midiLearn, "Re-learn MIDI CC...");
        menu.addItem (ModulationMenu::clearMidi, "Clear MIDI CC");
    }
    else
    {
        menu.addItem (ModulationMenu::midiLearn, "MIDI Learn...");
    }
    menu.addSeparator();

    ModulationMenu::addLFOItems (menu, ModulationMenu::hasLFO (object, target));

    // A parameter without a gravity key gets no gravity entries.
    if (const auto& gravityKey = SpaceObject::gravRecvIdForParam (param); ! gravityKey.isNull())
        ModulationMenu::addGravitySubMenu (menu, SpaceObject::gravityModeOf (object[gravityKey]));

    return menu;
}

void ObjectInspector::showLFOContextMenu (juce::Component* control, const juce::Identifier& param)
{
    if (control == nullptr || ! isShowingOneObject())
        return;

    auto menu = buildModulationMenu (param);
    // Read now and handed to the result handler, so that mapping to an axis knows the binding the
    // user saw when the menu opened.
    const auto axis = ModulationMenu::boundAxis (currentObjectTree, param.toString());

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (control),
                        [safeThis = juce::Component::SafePointer<ObjectInspector> (this),
                         safeControl = juce::Component::SafePointer<juce::Component> (control), param, axis] (int result) {
                            if (safeThis != nullptr && safeControl != nullptr)
                                safeThis->handleModulationMenuResult (result, param, safeControl.getComponent(), axis);
                        });
}

void ObjectInspector::handleModulationMenuResult (int result, const juce::Identifier& param, juce::Component* control,
                                                  int boundAxisWhenOpened)
{
    if (! isShowingOneObject())
        return;

    // A ValueTree is a handle to shared data, so edits through this copy reach the document, and
    // it keeps the object alive if currentObjectTree is reassigned during an edit.
    auto object = currentObjectTree;
    const auto target = param.toString();

    switch (result)
    {
        case ModulationMenu::midiLearn: showMidiCCMappingPopover (param, control); return;
        case ModulationMenu::editLfo: showLFOEditor (param, control); return;
        case ModulationMenu::removeLfo: removeLFOForParam (param); return;
        case ModulationMenu::addLfo: addLFOForParam (param, control); return;

        // The three axis items have consecutive numbers, so the difference from the first is the
        // axis: mapToAxisX + 2 gives axis 2.
        case ModulationMenu::mapToAxisX:
        case ModulationMenu::mapToAxisX + 1:
        case ModulationMenu::mapToAxisX + 2:
            ModulationMenu::mapToAxis (object, target, result - ModulationMenu::mapToAxisX, boundAxisWhenOpened, undo());
            updateAxisBindingUI();
            return;

        case ModulationMenu::unmapAxis:
            ModulationMenu::unmapFromAxis (object, target, undo());
            updateAxisBindingUI();
            return;

        case ModulationMenu::gravityOff:
        case ModulationMenu::gravityAttract:
        case ModulationMenu::gravityRepel:
            if (const auto& gravityKey = SpaceObject::gravRecvIdForParam (param); ! gravityKey.isNull())
            {
                UndoStep::nameIfFirst (undo(), "Set Gravity");
                object.setProperty (gravityKey, ModulationMenu::gravityModeOf (result), undo());
            }
            return;

        case ModulationMenu::clearMidi:
            midiEngine.clearCCMapping (object[IDs::uuid].toString(), param);
            return;

        default:
            break;
    }

    if (result >= ModulationMenu::firstDestination)
    {
        // The children may have changed since the menu was built: only a binding is removed.
        if (const auto child = object.getChild (result - ModulationMenu::firstDestination); child.hasType (IDs::axisBinding))
        {
            UndoStep::nameIfFirst (undo(), "Unmap from Axis");
            object.removeChild (child, undo());
            updateAxisBindingUI();
        }
    }
}

//==============================================================================================
void ObjectInspector::showLFOEditor (const juce::Identifier& param, juce::Component* anchor)
{
    if (anchor == nullptr || ! isShowingOneObject())
        return;

    const auto lfo = SpaceObject::getLFO (currentObjectTree, param.toString());
    // Without an LFO for this parameter no callout opens.
    if (lfo.isValid())
        ModulationMenu::launchCallOut (std::make_unique<LFOEditorCallout> (lfo, undo()), *anchor);
}

void ObjectInspector::addLFOForParam (const juce::Identifier& param, juce::Component* anchor)
{
    if (! isShowingOneObject())
        return;

    // The LFO has to be in the tree before the editor is asked for, since showLFOEditor() looks it
    // up there.
    ModulationMenu::addLFO (currentObjectTree, param.toString(), undo());
    showLFOEditor (param, anchor);
}

void ObjectInspector::removeLFOForParam (const juce::Identifier& param)
{
    if (isShowingOneObject())
        ModulationMenu::removeLFO (currentObjectTree, param.toString(), undo());
}

void ObjectInspector::showMidiCCMappingPopover (const juce::Identifier& param, juce::Component* anchor)
{
    if (anchor == nullptr || ! isShowingOneObject())
        return;

    const auto uuid = currentObjectTree[IDs::uuid].toString();
    // The popover starts from the engine's mapping, whereas the menu and the captions read theirs
    // from the object's tree.
    const auto cc = midiEngine.getCCForParam (uuid, param);
    ModulationMenu::launchCallOut (std::make_unique<MidiCCMappingPopover> (midiEngine, uuid, param, cc), *anchor);
}

//==============================================================================================
void ObjectInspector::updateAxisBindingUI()
{
    if (! isShowingOneObject())
        return;

    for (const auto& m : modulatedRows)
    {
        if (! m.followsAxis)
            continue;

        auto& row = *m.row;
        const auto target = row.setup.key.toString();
        const auto axis = ModulationMenu::boundAxis (currentObjectTree, target);
        const auto cc = mappedControllerOf (currentObjectTree, target);
        const auto suffix = cc >= 0 ? " CC:" + juce::String (cc) : juce::String();
        // The text is rebuilt from the original caption each time, so axis and controller marks
        // never pile up. "Filter:" becomes "Filter", and with controller 74 and no axis the row
        // reads "Filter CC:74:".
        const auto base = juce::String (row.setup.caption).upToLastOccurrenceOf (":", false, false);

        // A row that was just unbound still shows where its axis last put it.
        const auto wasBound = ! row.slider.isEnabled();
        ModulationMenu::showBound (row.slider, axis >= 0);
        if (axis < 0 && wasBound)
            fillSliderRow (row);

        row.caption.setText (axis < 0 ? base + suffix + ":" : base + " [" + axisName (axis) + "]" + suffix + ":",
                             juce::dontSendNotification);
    }
}

void ObjectInspector::timerCallback()
{
    if (! isShowingOneObject())
        return;

    const auto uuid = currentObjectTree[IDs::uuid].toString();

    // The halo values are read from the engine by object and parameter key on each tick, for the
    // rows marked to show them.
    for (const auto& m : modulatedRows)
    {
        if (! m.halos)
            continue;
        const auto& key = m.row->setup.key;
        ModulationMenu::showHalo (m.row->slider, QuendoLookAndFeel::lfoActiveProperty, audioEngine.getLFOCurrentValue (uuid, key));
        ModulationMenu::showHalo (m.row->slider, QuendoLookAndFeel::gravityActiveProperty,
                                  audioEngine.getGravityInfluence (uuid, key));
    }

    // Starts from the stored position, so a coordinate the engine leaves untouched still has a
    // sensible value.
    float p[3] = { static_cast<float> (currentObjectTree[IDs::posX]), static_cast<float> (currentObjectTree[IDs::posY]),
                   static_cast<float> (currentObjectTree[IDs::posZ]) };
    audioEngine.getModulatedPosition (uuid, p[0], p[1], p[2]);

    for (const auto& m : modulatedRows)
    {
        if (! m.followsAxis)
            continue;
        const auto axis = ModulationMenu::boundAxis (currentObjectTree, m.row->setup.key.toString());
        // The range test skips unbound rows, whose axis is -1, and keeps the index inside p.
        // Sliders without an axis are left alone, so the timer does not move one the user is
        // dragging.
        if (juce::isPositiveAndBelow (axis, 3))
            m.row->slider.setValue (m.row->parameter.axisMappedValue (p[axis]),
                                    juce::dontSendNotification); // the value the engine gives it
    }
}
