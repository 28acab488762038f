#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;
class Composition;
class MidiEngine;
class SelectionManager;

/** The right-hand panel: the properties of the selected objects, or of the space's background. */
class ObjectInspector : public juce::Component
{
public:
    ObjectInspector (Composition&, SelectionManager&, AudioEngine&, MidiEngine&);
    ~ObjectInspector() override;

    /** Follows the selection (or the space when nothing is selected). */
    void selectionChanged();

    void paint (juce::Graphics&) override;

private:
    Composition& composition;
    SelectionManager& selectionManager;
    AudioEngine& audioEngine;
    MidiEngine& midiEngine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectInspector)
};
