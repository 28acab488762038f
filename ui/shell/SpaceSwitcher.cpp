#include "ui/shell/SpaceSwitcher.h"

SpaceSwitcher::SpaceSwitcher (Composition& c, AudioEngine& e)
    : composition (c), audioEngine (e)
{
}

SpaceSwitcher::~SpaceSwitcher() = default;

void SpaceSwitcher::setInspectorWidth (int width)
{
    inspectorWidth = width;
    resized();
}

void SpaceSwitcher::refresh()
{
    repaint();
}

void SpaceSwitcher::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16213e));
}
