#pragma once

#include "model/IDs.h"
#include "ui/inspector/ComboRow.h"

/** The background options of the active space, shown in place of the object sections when
    nothing is selected. It has no header. */
class CanvasOptionsPanel
{
public:
    CanvasOptionsPanel();

    void addTo (juce::Component& content, juce::Slider::Listener&, juce::Button::Listener&);
    void setVisible (bool);

    /** Places the rows; returns the content height they need. */
    int place (int width);

    juce::TextButton chooseImage { "Choose Image..." };
    juce::Label imageLabel;
    juce::Label opacityCaption;
    juce::Slider opacity; // a plain slider: the wheel works and it has no modulation
    ComboRow fitMode { IDs::backgroundFitMode, ComboRow::Items::counting, { "Stretch", "Fill", "Fit" } };
    juce::TextButton clearImage { "Clear Image" };

private:
    JUCE_DECLARE_NON_COPYABLE (CanvasOptionsPanel)
};
