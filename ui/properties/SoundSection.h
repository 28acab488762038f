/*
 * Lays out the file button, its label, three slider rows for rate and loop bounds, and a last row
 * shared by the loop toggle and the trigger. The widgets go to the base class in three lists, by
 * kind.
 */
#pragma once

#include "model/IDs.h"
#include "ui/properties/PropertiesLayout.h"
#include "ui/properties/PropertiesSection.h"

/** "SOUND": the wave looper's file, speed and loop. */
class SoundSection : public PropertiesSection
{
public:
    SoundSection() : PropertiesSection ("SOUND", false)
    {
        sliders = { &speed, &loopStart, &loopEnd };
        buttons = { &chooseFile, &loop, &trigger };
        others = { &fileLabel };
    }

    juce::TextButton chooseFile { "Choose File..." };
    juce::Label fileLabel;
    SliderRow speed { IDs::playbackRate };
    SliderRow loopStart { IDs::loopStart };
    SliderRow loopEnd { IDs::loopEnd };
    juce::ToggleButton loop { "Loop" };
    juce::TextButton trigger { "Trigger" };

protected:
    int placeRows (int top, int width) override
    {
        PropertiesLayout::placeRow (chooseFile, top + 28, width);
        PropertiesLayout::placeRow (fileLabel, top + 58, width);
        speed.place (top + 90, width);
        loopStart.place (top + 120, width);
        loopEnd.place (top + 150, width);
        PropertiesLayout::placeHalves (loop, trigger, top + 180, width);
        /* Ends 28 px below the top of the last row, so a row added here must raise it too. */
        return 208;
    }
};
