#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One step of a step-sequencer pattern; its toggle state is the step's on/off value. */
class StepButton : public juce::Button
{
public:
    StepButton();

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepButton)
};
