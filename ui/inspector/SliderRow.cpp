/*
 * Turns a parameter's registry entry into a captioned horizontal slider. The one-argument
 * constructor delegates with the entry's absent value as the start value. Both controls join the
 * parent hidden and stay so until setVisible.
 */
#include "ui/inspector/SliderRow.h"

#include "ui/inspector/InspectorLayout.h"

SliderRow::SliderRow (const juce::Identifier& key) : SliderRow (key, ParameterRegistry::get (key).absent) {}

// setup reads from parameter, which works because parameter is declared before it in the class and
// so is initialised first.
SliderRow::SliderRow (const juce::Identifier& key, double initial)
    : parameter (ParameterRegistry::get (key)),
      setup { juce::String (parameter.label) + ":", key, parameter.control.min, parameter.control.max, parameter.step,
              initial, parameter.unit, parameter.absent, parameter.canFollowAxis() }
{
    caption.setText (setup.caption, juce::dontSendNotification);
    caption.setBorderSize (InspectorLayout::captionBorder);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    slider.setRange (setup.minimum, setup.maximum, setup.step);
    // Must follow setRange: a slider clamps its value to the range it has at that moment.
    slider.setValue (setup.initial, juce::dontSendNotification);
    slider.setTextValueSuffix (setup.suffix);
}

void SliderRow::addTo (juce::Component& parent, juce::Slider::Listener& listener)
{
    parent.addChildComponent (caption);
    parent.addChildComponent (slider);
    slider.addListener (&listener);
}

void SliderRow::setVisible (bool shouldShow)
{
    caption.setVisible (shouldShow);
    slider.setVisible (shouldShow);
}

void SliderRow::place (int y, int width)
{
    InspectorLayout::placeCaptionRow (caption, slider, y, width);
}
