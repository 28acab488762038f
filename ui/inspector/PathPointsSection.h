/*
 * Fills the generic section with one label and two buttons, and sets them out in two rows: the
 * count first, the button pair below.
 */
#pragma once

#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "PATH POINTS": the point count of a path object and the buttons that add and remove points. */
class PathPointsSection : public InspectorSection
{
public:
    PathPointsSection() : InspectorSection ("PATH POINTS", false)
    {
        buttons = { &addPoint, &removePoint };
        others = { &pointCount };
    }

    juce::Label pointCount;
    juce::TextButton addPoint { "Add Point" }, removePoint { "Remove Point" };

protected:
    int placeRows (int top, int width) override
    {
        InspectorLayout::placeRow (pointCount, top + 28, width);
        /* Halves the row around a 4 px gap: a width of 200 gives 98, 4 and 98. An odd pixel goes
           to the right button. */
        const auto a = juce::jmin (width / 2 - 2, width);
        const auto gap = juce::jmin (width - a, 4);
        InspectorLayout::place (addPoint, 0, top + 60, a, InspectorLayout::rowHeight);
        InspectorLayout::place (removePoint, a + gap, top + 60, width - a - gap, InspectorLayout::rowHeight);
        return 88;
    }
};
