#include "ui/inspector/SliderRow.h"

#include "ui/inspector/InspectorLayout.h"

SliderRow::SliderRow (const Setup& s) : setup (s)
{
    caption.setText (setup.caption, juce::dontSendNotification);
    caption.setBorderSize (InspectorLayout::captionBorder);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 20);
    slider.setRange (setup.minimum, setup.maximum, setup.step);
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

juce::var SliderRow::toStored (double value) const
{
    switch (setup.store)
    {
        case Store::asFloat: return static_cast<double> (static_cast<float> (value));
        case Store::asInt: return static_cast<int> (value);
        case Store::asDouble: break;
    }
    return value;
}
