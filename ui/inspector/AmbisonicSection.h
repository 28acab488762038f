#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "3D AUDIO": direction and distance of the object for binaural output. */
class AmbisonicSection : public InspectorSection
{
public:
    AmbisonicSection() : InspectorSection ("3D AUDIO", true) { sliders = { &azimuth, &elevation, &distance }; }

    SliderRow azimuth { { "Azimuth:", IDs::ambiAzimuth, 0.0, 1.0, 0.001, 0.5, {}, SliderRow::Store::asFloat, 0.5 } };
    SliderRow elevation { { "Elevation:", IDs::ambiElevation, 0.0, 1.0, 0.001, 0.5, {}, SliderRow::Store::asFloat, 0.5 } };
    SliderRow distance { { "Distance:", IDs::ambiDistance, 0.0, 1.0, 0.001, 0.5, {}, SliderRow::Store::asFloat, 0.5 } };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, azimuth, elevation, distance); }
};
