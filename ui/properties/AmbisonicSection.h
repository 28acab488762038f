/*
 * Ties three slider rows to the object's ambisonic properties and stacks them from the top in the
 * order azimuth, elevation, distance.
 */
#pragma once

#include "model/IDs.h"
#include "ui/properties/PropertiesLayout.h"
#include "ui/properties/PropertiesSection.h"

/** "3D AUDIO": direction and distance of the object for binaural output. */
class AmbisonicSection : public PropertiesSection
{
public:
    /* Filled in the body, once the rows it points to have been built. */
    AmbisonicSection() : PropertiesSection ("3D AUDIO", true) { sliders = { &azimuth, &elevation, &distance }; }

    SliderRow azimuth { IDs::ambiAzimuth };
    SliderRow elevation { IDs::ambiElevation };
    SliderRow distance { IDs::ambiDistance };

protected:
    int placeRows (int top, int width) override { return PropertiesLayout::stackRows (top, width, azimuth, elevation, distance); }
};
