#include "ui/canvas/FluidShape.h"

#include <cmath>

void FluidShape::update (float dt)
{
    phase += 2.0f * dt;
}

juce::Path FluidShape::createOutline() const
{
    juce::Path outline;
    if (numPoints < 1)
        return outline;

    const auto r = getRadius();

    // Closed on its first point: a repeated last point would leave a corner of no length there,
    // which rounding cannot soften.
    for (int j = 0; j < numPoints; ++j)
    {
        const auto a = juce::MathConstants<float>::twoPi * (float) j / (float) numPoints;
        const auto radius = r + energy * std::sin (3.0f * a + phase) * 8.0f;
        const juce::Point<float> p (centre.x + std::cos (a) * radius, centre.y + std::sin (a) * radius);

        if (j == 0)
            outline.startNewSubPath (p);
        else
            outline.lineTo (p);
    }

    outline.closeSubPath();
    return outline;
}

void FluidShape::paint (juce::Graphics& g) const
{
    const auto shape = createOutline().createPathWithRoundedCorners (0.5f * getRadius());

    g.setColour (colour.withAlpha (0.15f));
    g.fillPath (shape);
    g.setColour (colour.withAlpha (0.4f));
    g.strokePath (shape, juce::PathStrokeType (1.5f));
}
