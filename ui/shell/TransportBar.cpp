#include "ui/shell/TransportBar.h"

TransportBar::TransportBar (TransportController& t, Composition& c)
    : transport (t), composition (c)
{
}

TransportBar::~TransportBar() = default;

int TransportBar::getRecordingMode() const
{
    return 1;
}

void TransportBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16213e));
}
