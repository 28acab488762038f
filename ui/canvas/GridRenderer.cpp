#include "ui/canvas/GridRenderer.h"

#include "ui/canvas/CanvasShapes.h"
#include "ui/shell/QuendoLookAndFeel.h"

GridRenderer::GridRenderer()
    : lineColour (QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), QuendoLookAndFeel::gridColourId))
{
}

void GridRenderer::paint (juce::Graphics& g, const juce::Rectangle<int>&, const CanvasCamera& camera, ViewMode mode) const
{
    if (mode != ViewMode::Isometric)
        paintFront (g, camera);
    else
        paintIsometric (g, camera);
}

template <typename Line>
void GridRenderer::paintLayers (juce::Graphics& g, const CanvasCamera& camera, Line&& line) const
{
    // line (a1, b1, a2, b2) joins two points of the unit square; for each value the line along
    // the first axis comes before the line along the second.
    if (camera.zoom > fineGridMinZoom)
    {
        g.setColour (fineColour());
        float a = 0.0f;
        for (int i = 0; i <= 10; ++i, a += 0.1f)
        {
            line (0.0f, a, 1.0f, a);
            line (a, 0.0f, a, 1.0f);
        }
    }

    g.setColour (mainColour());
    for (int i = 0; i <= 4; ++i)
    {
        const float a = (float) i * 0.25f;
        line (0.0f, a, 1.0f, a);
        line (a, 0.0f, a, 1.0f);
    }

    g.setColour (frameColour());
    line (0.0f, 0.0f, 1.0f, 0.0f);
    line (1.0f, 0.0f, 1.0f, 1.0f);
    line (1.0f, 1.0f, 0.0f, 1.0f);
    line (0.0f, 1.0f, 0.0f, 0.0f);
}

void GridRenderer::paintIsometric (juce::Graphics& g, const CanvasCamera& camera) const
{
    // (x, z) on the floor: lines x 0 -> 1 at z = a, then z 0 -> 1 at x = a.
    paintLayers (g, camera, [&] (float x1, float z1, float x2, float z2) { drawIsoLine (g, camera, x1, z1, x2, z2); });
}

void GridRenderer::paintFront (juce::Graphics& g, const CanvasCamera& camera) const
{
    // Vertical line x = a first, then the horizontal line y = a.
    paintLayers (g, camera, [&] (float a1, float b1, float a2, float b2) { drawOrthoLine (g, camera, b1, a1, b2, a2); });
}

void GridRenderer::drawIsoLine (juce::Graphics& g, const CanvasCamera& camera, float x1, float z1, float x2, float z2) const
{
    canvasshapes::drawLine (
        g, { camera.canvasToScreen (camera.modelToCanvas (x1, z1)), camera.canvasToScreen (camera.modelToCanvas (x2, z2)) }, 1.0f);
}

void GridRenderer::drawOrthoLine (juce::Graphics& g, const CanvasCamera& camera, float x1, float y1, float x2, float y2) const
{
    canvasshapes::drawLine (g,
                            { camera.canvasToScreen (camera.modelToCanvasOrtho (x1, y1)),
                              camera.canvasToScreen (camera.modelToCanvasOrtho (x2, y2)) },
                            1.0f);
}
