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
        sliders = { &position, &spread, &density, &speed, &size, &pitch };
        combos = { &envelope };
        buttons = { &chooseSample, &trigger };
        others = { &sampleLabel };
        envelope.combo.setSelectedId (1, juce::dontSendNotification);
    }

    juce::TextButton chooseSample { "Choose Sample..." };
    juce::Label sampleLabel;
    SliderRow position { { "Position:", IDs::grainPosition, 0.0, 1.0, 0.001, 0.5, {}, SliderRow::Store::asDouble, 0.5 } };
    SliderRow spread { { "Spread:", IDs::grainSpread, 0.0, 1.0, 0.001, 0.1, {}, SliderRow::Store::asDouble, 0.1 } };
    SliderRow density { { "Density:", IDs::grainDensity, 1.0, 64.0, 1.0, 8.0, {}, SliderRow::Store::asInt, 8.0 } };
    SliderRow speed { { "Speed:", IDs::grainSpeed, 0.1, 100.0, 0.1, 10.0, " Hz", SliderRow::Store::asDouble, 10.0 } };
    SliderRow size { { "Grain Size:", IDs::grainSize, 1.0, 500.0, 1.0, 50.0, " ms", SliderRow::Store::asDouble, 50.0 } };
    SliderRow pitch { { "Pitch:", IDs::grainPitch, 0.25, 4.0, 0.01, 1.0, "x", SliderRow::Store::asDouble, 1.0 } };
    ComboRow envelope { "Envelope:", { "Hann", "Triangle", "Gaussian", "Rectangular" } };
    juce::TextButton trigger { "Trigger" };

protected:
    int placeRows (int top, int width) override
    {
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
        return 336;
    }
};
