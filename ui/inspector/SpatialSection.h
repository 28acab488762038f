#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "SPATIAL": how the room position maps to pan, filter and volume, and the object's gravity. */
class SpatialSection : public InspectorSection
{
public:
    SpatialSection() : InspectorSection ("SPATIAL", true) { sliders = { &pan, &filter, &volume, &gravity }; }

    SliderRow pan { IDs::spatialPan };
    SliderRow filter { IDs::spatialFilter };
    SliderRow volume { IDs::spatialVolume };
    SliderRow gravity { IDs::gravity };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, pan, filter, volume, gravity); }
};
