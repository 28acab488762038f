#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One of the tabs at the top of the inspector; the owner sets active on the tab whose page shows. */
class InspectorTabButton : public juce::TextButton
{
public:
    InspectorTabButton();

    bool active = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InspectorTabButton)
};
