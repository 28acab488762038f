#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The clickable title row above an inspector section; a press of any button folds or unfolds it. */
class CollapsibleSectionHeader : public juce::Component
{
public:
    explicit CollapsibleSectionHeader (const juce::String& title);

    /** Written by the owner too (then followed by repaint()); writing it does not call onToggle. */
    bool collapsed = false;
    /** Called after each press, when collapsed already holds the new state. */
    std::function<void()> onToggle;
    juce::String title;

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CollapsibleSectionHeader)
};
