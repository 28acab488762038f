#pragma once

#include "model/ParameterRegistry.h"
#include "ui/inspector/RightClickableSlider.h"

#include <functional>

/** A captioned slider of the inspector and the parameter it shows and edits: its caption,
    range, step, unit and stored form come from the parameter's entry. */
class SliderRow
{
public:
    /** The slider starts at the value a node without the key reads as, or at `initial`. */
    explicit SliderRow (const juce::Identifier& key);
    SliderRow (const juce::Identifier& key, double initial);

    /** The facts of the entry the row shows, as the row uses them. */
    struct Setup
    {
        juce::String caption;
        juce::Identifier key;
        double minimum, maximum, step, initial;
        juce::String suffix;
        double absentValue;     // shown when the key is absent
        bool skipWhenAxisBound; // an axis-bound row shows what its axis gives it, not the node
    };

    void addTo (juce::Component& parent, juce::Slider::Listener&);
    void setVisible (bool);
    void place (int y, int width);

    /** The document form of a slider value for this row. */
    juce::var toStored (double value) const { return parameter.toStored (value); }

    const ParameterInfo& parameter;
    const Setup setup;
    juce::Label caption;
    RightClickableSlider slider;

    /** For a row whose edit does more than store its value (the step count); null: the edit
        stores the value. */
    std::function<void (double)> onEdit;

private:
    JUCE_DECLARE_NON_COPYABLE (SliderRow)
};
