#pragma once

#include "model/IDs.h"
#include "ui/properties/PropertiesLayout.h"
#include "ui/properties/PropertiesSection.h"

/** "SPATIAL": how the room position maps to pan, filter and volume, and the object's gravity. */
class SpatialSection : public PropertiesSection
{
public:
    SpatialSection() : PropertiesSection ("SPATIAL", true) { sliders = { &pan, &filter, &volume, &gravity }; }

    SliderRow pan { IDs::spatialPan };
    SliderRow filter { IDs::spatialFilter };
    SliderRow volume { IDs::spatialVolume };
    SliderRow gravity { IDs::gravity };

protected:
    int placeRows (int top, int width) override { return PropertiesLayout::stackRows (top, width, pan, filter, volume, gravity); }
};
