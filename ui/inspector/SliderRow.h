#pragma once

#include "ui/inspector/RightClickableSlider.h"

/** A captioned slider of the inspector and the document key it shows and edits. */
class SliderRow
{
public:
    /** How a value is stored in the document. */
    enum class Store
    {
        asFloat, // the double rounded to a 32-bit float
        asDouble,
        asInt // truncated
    };

    struct Setup
    {
        const char* caption;
        juce::Identifier key;
        double minimum, maximum, step, initial;
        juce::String suffix = {};
        Store store = Store::asDouble;
        double absentValue = 0.0; // shown when the key is absent
        bool skipWhenAxisBound = true;
    };

    explicit SliderRow (const Setup&);

    void addTo (juce::Component& parent, juce::Slider::Listener&);
    void setVisible (bool);
    void place (int y, int width);

    /** The document form of a slider value for this row. */
    juce::var toStored (double value) const;

    const Setup setup;
    juce::Label caption;
    RightClickableSlider slider;

private:
    JUCE_DECLARE_NON_COPYABLE (SliderRow)
};
