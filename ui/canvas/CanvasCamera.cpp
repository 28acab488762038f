/*
 * Maps points with canvas units as the middle step: the view mode picks the isometric or front
 * projection, pan and zoom then take the result to the screen, and the inverses run in the
 * opposite order.
 */
#include "ui/canvas/CanvasCamera.h"

juce::AffineTransform CanvasCamera::getTransform() const
{
    // Scaling comes first, so the pan is in screen pixels and is not itself zoomed.
    return juce::AffineTransform::scale (zoom).translated (panX, panY);
}

juce::AffineTransform CanvasCamera::getInverseTransform() const
{
    return getTransform().inverted();
}

juce::Point<float> CanvasCamera::canvasToScreen (juce::Point<float> p) const
{
    return p.transformedBy (getTransform());
}

juce::Point<float> CanvasCamera::screenToCanvas (juce::Point<float> s) const
{
    return s.transformedBy (getInverseTransform());
}

juce::Point<float> CanvasCamera::modelToCanvas (float x, float y, float z) const
{
    return { (x + z - 1.0f) * 800.0f, (x - z) * 400.0f - y * 400.0f };
}

juce::Point<float> CanvasCamera::modelToCanvas (float x, float z) const
{
    return modelToCanvas (x, 0.0f, z);
}

juce::Point<float> CanvasCamera::canvasToModel (juce::Point<float> p) const
{
    // Half the sum and half the difference of the two floor equations: (200, 100) gives x = 0.75,
    // z = 0.5. A point drawn at height y comes back with x too small and z too large by y / 2.
    return { (p.x / 800.0f + p.y / 400.0f + 1.0f) * 0.5f, (p.x / 800.0f - p.y / 400.0f + 1.0f) * 0.5f };
}

juce::Point<float> CanvasCamera::modelToCanvasOrtho (float x, float y) const
{
    return { (x - 0.5f) * 800.0f * frontAspect, (0.5f - y) * 800.0f };
}

juce::Point<float> CanvasCamera::canvasToModelOrtho (juce::Point<float> p) const
{
    return { p.x / frontWidth + 0.5f, 0.5f - p.y / 800.0f };
}

juce::Point<float> CanvasCamera::modelToScreen (float x, float y, float z, ViewMode mode) const
{
    return canvasToScreen (mode == ViewMode::Isometric ? modelToCanvas (x, y, z) : modelToCanvasOrtho (x, y));
}

juce::Point<float> CanvasCamera::screenToModelPlane (juce::Point<float> s, ViewMode mode) const
{
    const auto c = screenToCanvas (s);
    return mode == ViewMode::Isometric ? canvasToModel (c) : canvasToModelOrtho (c);
}

void CanvasCamera::adjustZoom (float factor)
{
    // After a fit below minZoom, even a factor under 1 jumps up to minZoom.
    zoom = juce::jlimit (minZoom, maxZoom, zoom * factor);
}

void CanvasCamera::fitToViewport (float width, float height, ViewMode mode)
{
    if (width <= 0.0f || height <= 0.0f)
        return;

    if (mode == ViewMode::Front)
    {
        zoom = 0.95f * juce::jmin (height / 800.0f, width / frontWidth);
        panX = width / 2.0f;
        panY = height / 2.0f;
        return;
    }

    // The room's centre projects to canvas (0, -200): put it in the middle of the view.
    zoom = 0.9f * juce::jmin (height / 1200.0f, width / 1600.0f);
    panX = width / 2.0f;
    // Needs the new zoom: 800 by 600 gives zoom 0.45 and panY 390, so canvas y -200 lands at 300.
    panY = height / 2.0f + 200.0f * zoom;
}
