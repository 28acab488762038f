#include "ui/inspector/InspectorTabButton.h"

InspectorTabButton::InspectorTabButton() = default;

void InspectorTabButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const juce::Colour line (0xff222222);

    auto base = juce::Colour (active ? 0xff3a3a3a : 0xff2a2a2a);
    if (down)
        base = base.brighter (0.1f);
    else if (highlighted && ! active)
        base = base.brighter (0.05f);

    g.setColour (base);
    g.fillRect (b);

    if (active)
    {
        g.setColour (juce::Colour (0xff00aaee));
        g.fillRect (b.getX(), b.getY(), b.getWidth(), 2.0f);
    }

    g.setColour (line);
    g.fillRect (b.getX() + b.getWidth() - 1.0f, b.getY(), 1.0f, b.getHeight());
    if (! active)
        g.fillRect (b.getX(), b.getY() + b.getHeight() - 1.0f, b.getWidth(), 1.0f);

    g.setColour (juce::Colour (active ? 0xffeeeeee : 0xff888888));
    g.setFont (juce::Font (13.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
