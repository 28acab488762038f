/*
 * Declares the granular source's controls and hands them to the section base class as lists of
 * pointers. The base adds, shows and hides whatever the lists hold, while placeRows() sets fixed
 * offsets for the expanded state.
 */
#pragma once

#include "model/IDs.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/inspector/InspectorSection.h"

/** "GRAIN CLOUD": the granular source's sample and grain parameters. */
class GrainCloudSection : public InspectorSection
{
public:
    GrainCloudSection() : InspectorSection ("GRAIN CLOUD", false)
    {
        /* A control missing from these lists would be placed by placeRows() but never added to the
           content or made visible. */
        sliders = { &position, &spread, &density, &speed, &size, &pitch };
        combos = { &envelope };
        buttons = { &chooseSample, &trigger };
        others = { &sampleLabel };
        envelope.combo.setSelectedId (1, juce::dontSendNotification);
    }

    juce::TextButton chooseSample { "Choose Sample..." };
    juce::Label sampleLabel;
    SliderRow position { IDs::grainPosition };
    SliderRow spread { IDs::grainSpread };
    SliderRow density { IDs::grainDensity };
    SliderRow speed { IDs::grainSpeed };
    SliderRow size { IDs::grainSize };
    SliderRow pitch { IDs::grainPitch };
    ComboRow envelope { IDs::grainEnvelope, ComboRow::Items::counting, { "Hann", "Triangle", "Gaussian", "Rectangular" } };
    juce::TextButton trigger { "Trigger" };

protected:
    int placeRows (int top, int width) override
    {
        /* The first row starts at 28 because the header ends 26 px below the section top. */
        InspectorLayout::placeRow (chooseSample, top + 28, width);
        InspectorLayout::placeRow (sampleLabel, top + 58, width);
        position.place (top + 90, width);
        spread.place (top + 120, width);
        density.place (top + 150, width);
        speed.place (top + 180, width);
        size.place (top + 210, width);
        pitch.place (top + 240, width);
        envelope.place (top + 274, width);
        InspectorLayout::placeRow (trigger, top + 308, width);
        /* The trigger row starts at 308 and is 28 px high, so the section ends at 336; this must
           change with the last offset. */
        return 336;
    }
};
