/*
 * Groups the controls for following a path into three rows, 30 px apart, and registers them in the
 * lists it gets from its base class. The first row is the crowded one: a caption, a menu and three
 * icon buttons share its width.
 */
#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"
#include "ui/inspector/TransportIconButton.h"

/** "PATH": which path the object follows, and how. */
class PathSection : public InspectorSection
{
public:
    PathSection() : InspectorSection ("PATH", true)
    {
        sliders = { &speed };
        combos = { &follow, &direction };
        buttons = { &loopPath, &startPath, &stopPath };
        loopPath.setTooltip ("Loop path");
        loopPath.setClickingTogglesState (true);
        startPath.setTooltip ("Start path");
        stopPath.setTooltip ("Stop path");
    }

    ComboRow follow { "Follow:" };
    TransportIconButton loopPath { TransportIconButton::loop };
    TransportIconButton startPath { TransportIconButton::play };
    TransportIconButton stopPath { TransportIconButton::stop };
    SliderRow speed { IDs::pathSpeed };
    ComboRow direction { IDs::pathDirection, ComboRow::Items::counting, { "Forward", "Reverse", "Ping Pong" } };

protected:
    int placeRows (int top, int width) override
    {
        placeFollowRow (top + 28, width);
        speed.place (top + 58, width);
        direction.place (top + 88, width);
        return 118;
    }

private:
    /** The menu, then a strip at the right end for the three path buttons. */
    void placeFollowRow (int y, int width)
    {
        using namespace InspectorLayout;
        /* The full strip is 64 px: three buttons of 20 and two gaps of 2. In a narrow row the
           strip is served before the menu, so with 50 px beside the caption the buttons get all 50
           and the menu none. */
        const auto l = captionWidth (width);
        const auto strip = juce::jmax (0, juce::jmin (width - l, 64));
        const auto menu = width - l - strip;
        place (follow.caption, 0, y, l, rowHeight);
        place (follow.combo, l, y, menu - juce::jmin (menu, 8), rowHeight);

        auto x = width - strip;
        auto left = strip;
        for (auto* b : { static_cast<juce::Component*> (&loopPath), static_cast<juce::Component*> (&startPath),
                         static_cast<juce::Component*> (&stopPath) })
        {
            /* Each width and gap is capped by what is left, so nothing runs past the right edge. A
               strip of 30 gives 20, a gap of 2, then 8, then 0. */
            const auto w = juce::jmin (20, left);
            place (*b, x, y, w, rowHeight);
            x += w;
            left -= w;
            const auto gap = juce::jmin (2, left);
            x += gap;
            left -= gap;
        }
    }
};
