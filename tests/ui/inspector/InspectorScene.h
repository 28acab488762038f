#pragma once

// An inspector over a real composition, selection, engine and MIDI engine without devices.
// Document notifications reach the inspector through posted calls: flush() delivers them.

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"
#include "ui/inspector/ObjectInspector.h"

#include <array>

namespace inspectortest
{
struct NamedOutputs final : MidiOutputDevices
{
    juce::Array<juce::MidiDeviceInfo> devices;
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const override { return devices; }
    std::unique_ptr<Port> openDevice (const juce::String&) override { return nullptr; }
};

inline std::unique_ptr<MidiOutputDevices> outputsNamed (std::initializer_list<const char*> names)
{
    auto outputs = std::make_unique<NamedOutputs>();
    for (auto* name : names)
        outputs->devices.add ({ name, name });
    return outputs;
}

struct InspectorScene
{
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    SelectionManager selection;
    AudioEngine engine { composition };
    MidiEngine midi { composition, outputsNamed ({ "Synth A", "Synth B" }) };
    ObjectInspector inspector { composition, selection, engine, midi };

    InspectorScene()
    {
        inspector.viewport.setScrollBarThickness (20); // content width 250 in a 280 px panel
        inspector.setSize (280, 900);
        flush();
    }

    static void flush()
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
    }

    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }

    juce::ValueTree add (SpaceObjectType type, const juce::String& name = "Object")
    {
        auto node = SpaceObject::createDefault (name, type);
        objects().appendChild (node, &undo);
        flush();
        return node;
    }

    /** A path with points at (x, y, z), in order, shown with one of its points selected. */
    juce::ValueTree showPath (const juce::String& name, std::initializer_list<std::array<float, 3>> points, int selectedPoint)
    {
        auto path = add (SpaceObjectType::Path, name);
        SpaceObject object (path);
        for (const auto& [x, y, z] : points)
            object.addPathPoint (x, y, z, nullptr);
        selection.select (path[IDs::uuid].toString());
        selection.selectPoint (selectedPoint);
        flush();
        return path;
    }

    void select (std::initializer_list<juce::ValueTree> nodes)
    {
        std::vector<juce::String> uuids;
        for (const auto& n : nodes)
            uuids.push_back (n[IDs::uuid].toString());
        selection.selectAll (uuids);
        flush();
    }

    /** A user's drag of a slider: start, one move, end. */
    void drag (juce::Slider& slider, double to)
    {
        inspector.sliderDragStarted (&slider);
        slider.setValue (to, juce::sendNotificationSync);
        inspector.sliderDragEnded (&slider);
        flush();
    }

    /** A user's click on a button (toggles flip before the listeners hear it). */
    void click (juce::Button& button)
    {
        if (button.getClickingTogglesState())
            button.setToggleState (! button.getToggleState(), juce::dontSendNotification);
        inspector.buttonClicked (&button);
        flush();
    }

    static void choose (juce::ComboBox& combo, int id)
    {
        combo.setSelectedId (id, juce::sendNotificationSync);
        flush();
    }
};
} // namespace inspectortest
