#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;
class Composition;

/** The tab strip of spaces along the bottom of the window. */
class SpaceSwitcher : public juce::Component
{
public:
    SpaceSwitcher (Composition&, AudioEngine&);
    ~SpaceSwitcher() override;

    /** Width the inspector takes at the right, so the strip's controls stay clear of it. */
    void setInspectorWidth (int width);

    /** Rebuilds the tabs from the document (after a session was opened or made). */
    void refresh();

    void paint (juce::Graphics&) override;

private:
    Composition& composition;
    AudioEngine& audioEngine;
    int inspectorWidth = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpaceSwitcher)
};
