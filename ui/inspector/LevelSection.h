#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "LEVEL": gain, mute and solo. */
class LevelSection : public InspectorSection
{
public:
    LevelSection() : InspectorSection ("LEVEL", false)
    {
        sliders = { &gain };
        buttons = { &mute, &solo };
    }

    SliderRow gain { IDs::gain, 1.0 }; // a new object's gain until an object is shown
    juce::ToggleButton mute { "Mute" }, solo { "Solo" };

protected:
    int placeRows (int top, int width) override
    {
        gain.place (top + 28, width);
        InspectorLayout::placeHalves (mute, solo, top + 58, width);
        return 88;
    }
};
