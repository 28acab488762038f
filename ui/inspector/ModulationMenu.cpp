/*
 * Builds the shared parts of the parameter menus, carries out the tree edits behind their choices
 * and dresses sliders to match. The class holds no state: the caller passes in the owning node,
 * the target text and the undo manager each time. A caller reads the bound axis before it builds
 * the menu and hands that same value back to mapToAxis with the choice. Edits ask UndoStep for a
 * name first, then change the tree through SpaceObject or directly.
 */
#include "ui/inspector/ModulationMenu.h"

#include "model/SpaceObject.h"
#include "model/UndoStep.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <cmath>

namespace
{
constexpr int kBoundThumb = QuendoLookAndFeel::boundSliderThumbColourId;
constexpr int kBoundTrack = QuendoLookAndFeel::boundSliderTrackColourId;
constexpr int kBoundBackground = QuendoLookAndFeel::boundSliderBackgroundColourId;
constexpr float kHaloThreshold = 0.001f;
} // namespace

juce::ValueTree ModulationMenu::findChild (const juce::ValueTree& owner, const juce::Identifier& type,
                                           const juce::Identifier& key, const juce::String& value)
{
    // Values are compared as text, so a child that lacks the key matches only an empty value.
    for (const auto& child : owner)
        if (child.hasType (type) && child[key].toString() == value)
            return child;
    return {};
}

int ModulationMenu::boundAxis (const juce::ValueTree& owner, const juce::String& target)
{
    return SpaceObject::getAxisForParam (owner, target);
}

bool ModulationMenu::hasLFO (const juce::ValueTree& owner, const juce::String& target)
{
    return SpaceObject::getLFO (owner, target).isValid();
}

void ModulationMenu::addAxisItems (juce::PopupMenu& menu, int axis)
{
    // The ids follow the axis number, 10 to 12 for axes 0 to 2. With -1 nothing is ticked and the
    // unmap item is left out.
    menu.addItem (mapToAxisX, "Map to Axis X", true, axis == 0);
    menu.addItem (mapToAxisX + 1, "Map to Axis Y", true, axis == 1);
    menu.addItem (mapToAxisX + 2, "Map to Axis Z", true, axis == 2);
    if (axis >= 0)
        menu.addItem (unmapAxis, "Unmap from Axis");
    menu.addSeparator();
}

void ModulationMenu::addLFOItems (juce::PopupMenu& menu, bool lfoExists)
{
    if (lfoExists)
    {
        menu.addItem (editLfo, "Edit LFO...");
        menu.addItem (removeLfo, "Remove LFO");
    }
    else
    {
        menu.addItem (addLfo, "Add LFO...");
    }
}

void ModulationMenu::addGravitySubMenu (juce::PopupMenu& menu, int mode)
{
    juce::PopupMenu gravity;
    // A mode other than 0, 1 or -1 leaves all three items without a tick.
    gravity.addItem (gravityOff, "Off", true, mode == 0);
    gravity.addItem (gravityAttract, "Attract (+)", true, mode == 1);
    gravity.addItem (gravityRepel, "Repel (-)", true, mode == -1);
    menu.addSeparator();
    menu.addSubMenu ("Gravity", gravity);
}

void ModulationMenu::mapToAxis (juce::ValueTree owner, const juce::String& target, int axis, int boundAxisWhenOpened,
                                juce::UndoManager* undo)
{
    // The comparison uses the axis the user saw ticked. If Y (1) was bound when the menu opened,
    // choosing Y unbinds it, while choosing X goes on to bind axis 0.
    if (axis == boundAxisWhenOpened)
    {
        unmapFromAxis (owner, target, undo); // the ticked axis again: unbound
        return;
    }

    UndoStep::nameIfFirst (undo, "Map to Axis " + axisName (axis));
    SpaceObject::setAxisBinding (owner, target, axis, undo);
}

void ModulationMenu::unmapFromAxis (juce::ValueTree owner, const juce::String& target, juce::UndoManager* undo)
{
    UndoStep::nameIfFirst (undo, "Unmap from Axis");
    SpaceObject::clearAxisBinding (owner, target, undo);
}

juce::ValueTree ModulationMenu::addLFO (juce::ValueTree owner, const juce::String& target, juce::UndoManager* undo)
{
    UndoStep::nameIfFirst (undo, "Add LFO");
    auto lfo = SpaceObject::createLFONode (target);
    owner.appendChild (lfo, undo);
    // A ValueTree is a reference to shared data, so an editor given this node edits the child just
    // added to the owner, not a copy.
    return lfo;
}

void ModulationMenu::removeLFO (juce::ValueTree owner, const juce::String& target, juce::UndoManager* undo)
{
    UndoStep::nameIfFirst (undo, "Remove LFO");
    SpaceObject::removeLFO (owner, target, undo);
}

juce::String ModulationMenu::axisName (int axis)
{
    switch (axis)
    {
        case 0: return "X";
        case 1: return "Y";
        case 2: return "Z";
        default: return {};
    }
}

void ModulationMenu::showBound (juce::Slider& slider, bool bound)
{
    slider.setEnabled (! bound);
    if (bound)
    {
        // These are overrides on this one slider; the other branch removes the same three, so a
        // colour added here must be removed there too.
        slider.setColour (juce::Slider::thumbColourId, QuendoLookAndFeel::colourOf (slider, kBoundThumb));
        slider.setColour (juce::Slider::trackColourId, QuendoLookAndFeel::colourOf (slider, kBoundTrack));
        slider.setColour (juce::Slider::backgroundColourId, QuendoLookAndFeel::colourOf (slider, kBoundBackground));
    }
    else
    {
        slider.removeColour (juce::Slider::thumbColourId);
        slider.removeColour (juce::Slider::trackColourId);
        slider.removeColour (juce::Slider::backgroundColourId);
    }
}

void ModulationMenu::showHalo (juce::Slider& slider, const juce::Identifier& property, float value)
{
    // Repainted only when the halo changes: the same value draws the same halo.
    auto& properties = slider.getProperties();
    // Both set and remove report whether they changed anything. Setting 0.25 twice repaints once,
    // and a value of 0.0005 repaints only if a halo was there to remove. The sign is kept in the
    // stored value.
    if (std::abs (value) > kHaloThreshold ? properties.set (property, static_cast<double> (value)) : properties.remove (property))
        slider.repaint();
}

void ModulationMenu::launchCallOut (std::unique_ptr<juce::Component> content, juce::Component& anchor)
{
    // Returning here destroys the content, since the unique_ptr still owns it.
    if (! anchor.isShowing())
        return;

    // Without a parent component the box sits on the desktop, which is why the anchor's area is
    // given in screen coordinates. The call returns at once and does not wait for the box to
    // close.
    juce::CallOutBox::launchAsynchronously (std::move (content), anchor.getScreenBounds(), nullptr);
}
