#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A panel of the four built-in effects' buttons under an "FX Chain" heading. The buttons do
    nothing yet: the effects tab is where chains are edited. */
class FXChainEditor : public juce::Component
{
public:
    FXChainEditor();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getButton (int index) { return *buttons[(size_t) index]; }
    juce::Label& getHeading() noexcept { return heading; }

private:
    juce::Label heading { {}, "FX Chain" };
    juce::TextButton delay { "Delay" }, reverb { "Reverb" }, chorus { "Chorus" }, distortion { "Distortion" };
    std::array<juce::TextButton*, 4> buttons { &delay, &reverb, &chorus, &distortion };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FXChainEditor)
};
