#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "SPATIAL": how the room position maps to pan, filter and volume, and the object's gravity. */
class SpatialSection : public InspectorSection
{
public:
    SpatialSection() : InspectorSection ("SPATIAL", true) { sliders = { &pan, &filter, &volume, &gravity }; }

    SliderRow pan { { "Pan:", IDs::spatialPan, 0.0, 1.0, 0.001, 0.5, {}, SliderRow::Store::asFloat, 0.5 } };
    SliderRow filter { { "Filter:", IDs::spatialFilter, 0.0, 1.0, 0.001, 1.0, {}, SliderRow::Store::asFloat, 1.0 } };
    SliderRow volume { { "Volume:", IDs::spatialVolume, 0.0, 1.0, 0.001, 1.0, {}, SliderRow::Store::asFloat, 1.0 } };
    SliderRow gravity { { "Gravity:", IDs::gravity, 0.0, 1.0, 0.01, 0.0, {}, SliderRow::Store::asFloat, 0.0, false } };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, pan, filter, volume, gravity); }
};
