#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "POSITION": the object's (or its selected path point's) place in the room. */
class PositionSection : public InspectorSection
{
public:
    PositionSection() : InspectorSection ("POSITION", false) { sliders = { &x, &y, &z }; }

    SliderRow x { IDs::posX };
    SliderRow y { IDs::posY };
    SliderRow z { IDs::posZ };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, x, y, z); }
};
