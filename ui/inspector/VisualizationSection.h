/*
 * Holds a single row, the "Colour:" caption with a button beside it, and registers both in the
 * base class's lists.
 */
#pragma once

#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "VISUALIZATION": the object's colour on the canvas. */
class VisualizationSection : public InspectorSection
{
public:
    VisualizationSection() : InspectorSection ("VISUALIZATION", true)
    {
        caption.setText ("Colour:", juce::dontSendNotification);
        buttons = { &colourButton };
        others = { &caption };
    }

    juce::Label caption;
    juce::TextButton colourButton;

protected:
    int placeRows (int top, int width) override
    {
        const auto l = InspectorLayout::captionWidth (width);
        InspectorLayout::place (caption, 0, top + 28, l, InspectorLayout::rowHeight);
        /* The button takes what the caption leaves, up to 60 pixels: with 200 left it is 60 wide,
           with 45 left it is 45. */
        InspectorLayout::place (colourButton, l, top + 28, juce::jmin (width - l, 60), InspectorLayout::rowHeight);
        return 56;
    }
};
