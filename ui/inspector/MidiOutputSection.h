/*
 * Builds three controller rows and a device row, registers them with the base class and stacks
 * them in that order.
 */
#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "MIDI OUTPUT": which controllers carry the object's position, and to which device. */
class MidiOutputSection : public InspectorSection
{
public:
    MidiOutputSection() : InspectorSection ("MIDI OUTPUT", true)
    {
        combos = { &ccX, &ccY, &ccZ, &device };
        for (auto* row : { &ccX, &ccY, &ccZ })
        {
            row->combo.addItem ("Off", 1);
            /* JUCE keeps item id 0 for "nothing selected", so "Off" takes 1 and controller n takes
               n + 2: CC 0 has id 2 and CC 127 has id 129. */
            for (int n = 0; n < 128; ++n)
                row->combo.addItem ("CC " + juce::String (n), n + 2);
            row->combo.setSelectedId (1, juce::dontSendNotification);
        }
        device.combo.addItem ("None", 1);
    }

    ComboRow ccX { IDs::midiOutCCX, ComboRow::Items::offThenNumbers };
    ComboRow ccY { IDs::midiOutCCY, ComboRow::Items::offThenNumbers };
    ComboRow ccZ { IDs::midiOutCCZ, ComboRow::Items::offThenNumbers };
    ComboRow device { "Device:" };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, ccX, ccY, ccZ, device); }
};
