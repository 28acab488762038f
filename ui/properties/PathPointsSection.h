/*
 * Lays out a count label above two buttons that share one row, and lists these widgets for its
 * base class.
 */
#pragma once

#include "ui/properties/PropertiesLayout.h"
#include "ui/properties/PropertiesSection.h"

/** "PATH POINTS": the point count of a path object and the buttons that add and remove points. */
class PathPointsSection : public PropertiesSection
{
public:
    PathPointsSection() : PropertiesSection ("PATH POINTS", false)
    {
        buttons = { &addPoint, &removePoint };
        others = { &pointCount };
    }

    juce::Label pointCount;
    juce::TextButton addPoint { "Add Point" }, removePoint { "Remove Point" };

protected:
    int placeRows (int top, int width) override
    {
        PropertiesLayout::placeRow (pointCount, top + 28, width);
        /* Half the width less 2 px, so that with the 4 px gap both buttons come out equal: 200
           gives 98 + 4 + 98. */
        const auto a = juce::jmin (width / 2 - 2, width);
        const auto gap = juce::jmin (width - a, 4);
        PropertiesLayout::place (addPoint, 0, top + 60, a, PropertiesLayout::rowHeight);
        PropertiesLayout::place (removePoint, a + gap, top + 60, width - a - gap, PropertiesLayout::rowHeight);
        return 88;
    }
};
