#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What the inspector's and the effects tab's parameter menus have in common: the item ids and
    texts of the axis, LFO and gravity items, the document edits behind them, and the look of an
    axis-bound or modulated slider. A parameter is named by its target text (a key, or a slot
    uuid, ":" and a key); its "lfo" and "axisBinding" children hang off the owning object node.
    Message thread only. */
class ModulationMenu
{
public:
    enum ItemId
    {
        midiLearn = 1,
        editLfo = 2,
        removeLfo = 3,
        addLfo = 4,
        mapToAxisX = 10, // 11 Y, 12 Z
        unmapAxis = 13,
        gravityOff = 50,
        gravityAttract = 51,
        gravityRepel = 52,
        firstDestination = 100, // plus the child index of an "axisBinding"
        clearMidi = 2000
    };

    /** The owner's first child of a type whose `key` reads `value`. */
    static juce::ValueTree findChild (const juce::ValueTree& owner, const juce::Identifier& type,
                                      const juce::Identifier& key, const juce::String& value);

    /** The axis of the target's first binding, -1 when it has none. */
    static int boundAxis (const juce::ValueTree& owner, const juce::String& target);
    static bool hasLFO (const juce::ValueTree& owner, const juce::String& target);

    /** "Map to Axis X/Y/Z" (the bound one ticked), "Unmap from Axis" when bound, a separator. */
    static void addAxisItems (juce::PopupMenu&, int boundAxis);
    /** "Edit LFO..." and "Remove LFO", or "Add LFO...". */
    static void addLFOItems (juce::PopupMenu&, bool hasLFO);
    /** A separator and the "Gravity" sub-menu with the stored mode ticked. */
    static void addGravitySubMenu (juce::PopupMenu&, int mode);
    /** The gravity mode of a menu choice 50..52. */
    static int gravityModeOf (int itemId) noexcept { return itemId == gravityOff ? 0 : itemId == gravityAttract ? 1
                                                                                                                : -1; }

    /** A choice of "Map to Axis": drops the target's binding and, unless the axis is the one that
        was bound when the menu opened, binds it to that axis. Joins the open transaction. */
    static void mapToAxis (juce::ValueTree owner, const juce::String& target, int axis, int boundAxisWhenOpened,
                           juce::UndoManager*);
    /** Removes the target's binding (the last one in child order), if any. */
    static void unmapFromAxis (juce::ValueTree owner, const juce::String& target, juce::UndoManager*);
    /** Appends an "lfo" child with the defaults for the target and returns it. */
    static juce::ValueTree addLFO (juce::ValueTree owner, const juce::String& target, juce::UndoManager*);
    /** Removes the target's first "lfo" child, if any: the one the engine runs and "Edit LFO..."
        opens. A later one of the same target then runs in its place. */
    static void removeLFO (juce::ValueTree owner, const juce::String& target, juce::UndoManager*);

    /** "X", "Y", "Z" for 0, 1, 2; empty for any other value. */
    static juce::String axisName (int axis);

    /** An axis-bound slider follows its axis: disabled and greyed; an unbound one is enabled
        and drawn with the look-and-feel's colours. */
    static void showBound (juce::Slider&, bool bound);

    /** Sets a halo property to a modulation value whose magnitude exceeds 0.001, removes it once
        the magnitude falls to 0.001 or below, and repaints the slider when that changed it. */
    static void showHalo (juce::Slider&, const juce::Identifier& property, float value);

    /** Opens a popover in a call-out box on the desktop pointing at the anchor, which owns and
        deletes it when dismissed; nothing while the anchor is not on screen. */
    static void launchCallOut (std::unique_ptr<juce::Component> content, juce::Component& anchor);
};
