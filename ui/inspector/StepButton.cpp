#include "ui/inspector/StepButton.h"

StepButton::StepButton() : juce::Button ({})
{
}

void StepButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff555555));
    g.drawRect (b, 1.0f);

    const juce::Rectangle<float> inner (b.getX() + 1.0f, b.getY() + 1.0f,
                                        juce::jmax (0.0f, b.getWidth() - 2.0f), juce::jmax (0.0f, b.getHeight() - 2.0f));
    if (getToggleState())
    {
        g.setColour (juce::Colour (highlighted ? 0xff55ccff : 0xff00aaee));
        g.fillRect (inner);
    }
    else if (highlighted)
    {
        g.setColour (juce::Colour (0xff3a3a3a));
        g.fillRect (inner);
    }
}
