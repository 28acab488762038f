/*
 * Paints an inspector tab in layers: background, accent strip, border lines, then text. The active
 * flag picks the colours and decides which edges are drawn.
 */
#include "ui/inspector/InspectorTabButton.h"

#include "ui/shell/QuendoLookAndFeel.h"

InspectorTabButton::InspectorTabButton() = default;

void InspectorTabButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const auto line = QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::tabLineColourId);

    auto base = QuendoLookAndFeel::colourOf (*this, active ? QuendoLookAndFeel::tabActiveColourId : QuendoLookAndFeel::tabColourId);
    // A press brightens any tab, but hovering brightens only an inactive one.
    if (down)
        base = base.brighter (0.1f);
    else if (highlighted && ! active)
        base = base.brighter (0.05f);

    g.setColour (base);
    g.fillRect (b);

    if (active)
    {
        g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::switchedOnColourId));
        g.fillRect (b.getX(), b.getY(), b.getWidth(), 2.0f);
    }

    g.setColour (line);
    // Drawn after the accent strip, so the line covers its last pixel; a tab 100 px wide gets it
    // at x = 99.
    g.fillRect (b.getX() + b.getWidth() - 1.0f, b.getY(), 1.0f, b.getHeight());
    // Without a bottom line the active tab runs on into what lies below it.
    if (! active)
        g.fillRect (b.getX(), b.getY() + b.getHeight() - 1.0f, b.getWidth(), 1.0f);

    g.setColour (QuendoLookAndFeel::colourOf (*this, active ? QuendoLookAndFeel::tabActiveTextColourId : QuendoLookAndFeel::tabTextColourId));
    g.setFont (juce::Font (13.0f));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
