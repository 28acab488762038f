#include "ui/inspector/ObjectInspector.h"

ObjectInspector::ObjectInspector (Composition& c, SelectionManager& s, AudioEngine& e, MidiEngine& m)
    : composition (c), selectionManager (s), audioEngine (e), midiEngine (m)
{
}

ObjectInspector::~ObjectInspector() = default;

void ObjectInspector::selectionChanged()
{
    repaint();
}

void ObjectInspector::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16213e));
}
