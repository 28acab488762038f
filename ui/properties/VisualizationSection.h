/*
 * Puts a caption and a colour button side by side on one row and lists both for the base class.
 */
#pragma once

#include "ui/properties/PropertiesLayout.h"
#include "ui/properties/PropertiesSection.h"

/** "VISUALIZATION": the object's colour on the canvas. */
class VisualizationSection : public PropertiesSection
{
public:
    VisualizationSection() : PropertiesSection ("VISUALIZATION", true)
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
        const auto l = PropertiesLayout::captionWidth (width);
        PropertiesLayout::place (caption, 0, top + 28, l, PropertiesLayout::rowHeight);
        /* The button takes what the caption leaves, up to 60 px: 200 px left gives 60, 45 px left
           gives 45. */
        PropertiesLayout::place (colourButton, l, top + 28, juce::jmin (width - l, 60), PropertiesLayout::rowHeight);
        return 56;
    }
};
