#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/SelectionManager.h"

class AudioEngine;
class Composition;
class SessionManager;

/** The room of the active space, drawn and edited with the mouse. It owns the selection. */
class SpatialCanvas : public juce::Component
{
public:
    SpatialCanvas (Composition&, AudioEngine&, SessionManager&);
    ~SpatialCanvas() override;

    SelectionManager& getSelectionManager() noexcept { return selectionManager; }

    void paint (juce::Graphics&) override;

private:
    Composition& composition;
    AudioEngine& audioEngine;
    SessionManager& sessionManager;
    SelectionManager selectionManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialCanvas)
};
