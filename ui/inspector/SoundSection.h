/*
 * Groups the controls for a sound file, its speed and its loop into one inspector section. The
 * constructor registers them by address in the base class's lists, and placeRows stacks them at
 * fixed offsets below top.
 */
#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "SOUND": the wave looper's file, speed and loop. */
class SoundSection : public InspectorSection
{
public:
    SoundSection() : InspectorSection ("SOUND", false)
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
        InspectorLayout::placeRow (chooseFile, top + 28, width);
        InspectorLayout::placeRow (fileLabel, top + 58, width);
        speed.place (top + 90, width);
        loopStart.place (top + 120, width);
        loopEnd.place (top + 150, width);
        InspectorLayout::placeHalves (loop, trigger, top + 180, width);
        /* The height used, not a bottom coordinate: the last row starts at 180 and gets 28,
           wherever top is. */
        return 208;
    }
};
