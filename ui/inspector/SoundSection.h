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
    SliderRow speed { { "Speed:", IDs::playbackRate, -2.0, 2.0, 0.01, 1.0, {}, SliderRow::Store::asDouble, 1.0 } };
    SliderRow loopStart { { "Loop Start:", IDs::loopStart, 0.0, 1.0, 0.001, 0.0, {}, SliderRow::Store::asDouble, 0.0 } };
    SliderRow loopEnd { { "Loop End:", IDs::loopEnd, 0.0, 1.0, 0.001, 1.0, {}, SliderRow::Store::asDouble, 1.0 } };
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
        return 208;
    }
};
