/*
 * Draws transport icons as filled vector paths scaled to the button. paintButton first picks a
 * colour from the kind and toggle state, then brightens it on hover and fades it when disabled. It
 * fills each path from iconShapes separately in that one colour. iconShapes is static and depends
 * only on its arguments, so shapes can be obtained without a button.
 */
#include "ui/inspector/TransportIconButton.h"

#include "ui/shell/QuendoLookAndFeel.h"

TransportIconButton::TransportIconButton (IconKind k) : juce::Button ({}), kind (static_cast<int> (k))
{
}

std::vector<juce::Path> TransportIconButton::iconShapes (int k, juce::Rectangle<float> b)
{
    const auto cx = b.getX() + b.getWidth() / 2.0f;
    const auto cy = b.getY() + b.getHeight() / 2.0f;
    // The shorter side sets the scale, so icons keep their proportions in a wide button: 40 by 20
    // gives s = 6.
    const auto s = 0.3f * juce::jmin (b.getWidth(), b.getHeight());

    std::vector<juce::Path> shapes;
    juce::Path p;
    switch (k)
    {
        case play:
        {
            const auto q = 0.75f * s;
            p.addTriangle (cx - 0.6f * q, cy - q, cx - 0.6f * q, cy + q, cx + 0.8f * q, cy);
            break;
        }
        case stop:
        {
            const auto side = 1.3f * s;
            p.addRectangle (cx - side / 2.0f, cy - side / 2.0f, side, side);
            break;
        }
        case loop:
        {
            const auto r = 0.8f * s;
            const auto a = 0.35f * s;
            juce::Path ring, heads;
            ring.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            // The shapes are filled, not stroked, so the circle is converted to the outline of a
            // 1.5-pixel line; filling the ellipse itself would give a solid disc.
            juce::PathStrokeType (1.5f).createStrokedPath (p, ring);
            // The right head points down and the left one up, so the loop reads clockwise.
            heads.addTriangle (cx + r - a, cy - 1.3f * a, cx + r + a, cy - 1.3f * a, cx + r, cy + 0.8f * a);
            heads.addTriangle (cx - r - a, cy + 1.3f * a, cx - r + a, cy + 1.3f * a, cx - r, cy - 0.8f * a);
            shapes.push_back (std::move (heads));
            break;
        }
        case record:
        {
            const auto r = 0.7f * s;
            p.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            break;
        }
        case returnToStart:
        {
            const auto t = 0.75f * s;
            // The bar ends at 0.425 s left of centre and the triangle's tip starts at 0.3 s, which
            // leaves a narrow gap between them.
            p.addRectangle (cx - 0.7f * t - 0.1f * s, cy - t, 0.2f * s, 2.0f * t);
            p.addTriangle (cx - 0.4f * t, cy, cx + t, cy - t, cx + t, cy + t);
            break;
        }
        default:
            return shapes;
    }
    // Goes in at the front because loop has already pushed its heads; the result is ring first,
    // then heads.
    shapes.insert (shapes.begin(), std::move (p));
    return shapes;
}

void TransportIconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto on = getToggleState();
    auto colour = QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::transportIconColourId);
    if ((kind == loop || kind == returnToStart) && on)
        colour = QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::switchedOnColourId);
    else if (kind == record)
        colour = QuendoLookAndFeel::colourOf (*this, on ? QuendoLookAndFeel::recordOnColourId : QuendoLookAndFeel::recordIdleColourId);
    if (highlighted)
        colour = colour.brighter (0.4f);
    // Play and stop take turns being disabled; without this both look alike.
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.4f);

    g.setColour (colour);
    for (const auto& shape : iconShapes (kind, getLocalBounds().toFloat()))
        g.fillPath (shape);
}
