/*
 * An inspector section of three slider rows, each tied to one parameter key; it lists them in the
 * inherited sliders and stacks them from top to bottom when asked to place its rows.
 */
#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "3D AUDIO": direction and distance of the object for binaural output. */
class AmbisonicSection : public InspectorSection
{
public:
    AmbisonicSection() : InspectorSection ("3D AUDIO", true) { sliders = { &azimuth, &elevation, &distance }; }

    SliderRow azimuth { IDs::ambiAzimuth };
    SliderRow elevation { IDs::ambiElevation };
    SliderRow distance { IDs::ambiDistance };

protected:
    int placeRows (int top, int width) override { return InspectorLayout::stackRows (top, width, azimuth, elevation, distance); }
};
