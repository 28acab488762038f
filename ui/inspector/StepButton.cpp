/*
 * Paints a step as a one-pixel outline with an optional fill: one colour when on, another when on
 * and hovered, a third when only hovered. An off step without the mouse stays hollow, and the
 * pressed state changes nothing.
 */
#include "ui/inspector/StepButton.h"

#include "ui/shell/QuendoLookAndFeel.h"

StepButton::StepButton() : juce::Button ({})
{
}

void StepButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::stepOutlineColourId));
    g.drawRect (b, 1.0f);

    // Inset by the outline's width so the fill never covers it; the limits stop a button under 2
    // pixels from getting a negative size.
    const juce::Rectangle<float> inner (b.getX() + 1.0f, b.getY() + 1.0f,
                                        juce::jmax (0.0f, b.getWidth() - 2.0f), juce::jmax (0.0f, b.getHeight() - 2.0f));
    if (getToggleState())
    {
        g.setColour (QuendoLookAndFeel::colourOf (*this, highlighted ? QuendoLookAndFeel::stepOnHighlightedColourId : QuendoLookAndFeel::switchedOnColourId));
        g.fillRect (inner);
    }
    else if (highlighted)
    {
        g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::stepHighlightedColourId));
        g.fillRect (inner);
    }
}
