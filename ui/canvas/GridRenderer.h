#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/canvas/CanvasCamera.h"

/** The floor grid of the isometric view and the wall grid of the front view: a fine tenth grid
    (only when zoomed in past 0.3), a quarter grid and the frame of the unit square. Stateless but for its colour. */
class GridRenderer
{
public:
    static constexpr float fineGridMinZoom = 0.3f;

    /** Draws in the grid colour of the default look-and-feel as it is when the renderer is made. */
    GridRenderer();

    juce::Colour mainColour() const { return lineColour; }
    juce::Colour fineColour() const { return mainColour().withMultipliedAlpha (0.3f); }
    juce::Colour frameColour() const { return mainColour().withMultipliedAlpha (1.5f); }

    void paint (juce::Graphics& g, const juce::Rectangle<int>& bounds, const CanvasCamera& camera, ViewMode mode) const;
    void paintIsometric (juce::Graphics& g, const CanvasCamera& camera) const;
    void paintFront (juce::Graphics& g, const CanvasCamera& camera) const;

    void drawIsoLine (juce::Graphics& g, const CanvasCamera& camera, float x1, float z1, float x2, float z2) const;
    void drawOrthoLine (juce::Graphics& g, const CanvasCamera& camera, float x1, float y1, float x2, float y2) const;

private:
    const juce::Colour lineColour;

    /** Both grids share their layers; only the projection of a unit-square point differs. */
    template <typename Line>
    void paintLayers (juce::Graphics& g, const CanvasCamera& camera, Line&& line) const;
};
