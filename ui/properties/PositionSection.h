#pragma once

#include "model/IDs.h"
#include "ui/properties/PropertiesLayout.h"
#include "ui/properties/PropertiesSection.h"

/** "POSITION": the object's (or its selected path point's) place in the room. */
class PositionSection : public PropertiesSection
{
public:
    PositionSection() : PropertiesSection ("POSITION", false) { sliders = { &x, &y, &z }; }

    SliderRow x { IDs::posX };
    SliderRow y { IDs::posY };
    SliderRow z { IDs::posZ };

protected:
    int placeRows (int top, int width) override { return PropertiesLayout::stackRows (top, width, x, y, z); }
};
