#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "POSITION": the object's (or its selected path point's) place in the room. */
class PositionSection : public InspectorSection
{
public:
    PositionSection() : InspectorSection ("POSITION", false) { sliders = { &x, &y, &z }; }

    SliderRow x { { "X:", IDs::posX, 0.0, 1.0, 0.001, 0.0, {}, SliderRow::Store::asFloat, 0.0, false } };
    SliderRow y { { "Y:", IDs::posY, 0.0, 1.0, 0.001, 0.0, {}, SliderRow::Store::asFloat, 0.0, false } };
    SliderRow z { { "Z:", IDs::posZ, 0.0, 1.0, 0.001, 0.0, {}, SliderRow::Store::asFloat, 0.0, false } };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, x, y, z); }
};
