#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/canvas/CanvasCamera.h"

/** The floor grid of the isometric view and the wall grid of the front view: a fine tenth grid
    (only when zoomed in past 0.3), a quarter grid and the frame of the unit square. Stateless. */
class GridRenderer
{
public:
    static constexpr float fineGridMinZoom = 0.3f;

    static juce::Colour mainColour() { return juce::Colour (0x22ffffff); }
    static juce::Colour fineColour() { return mainColour().withMultipliedAlpha (0.3f); }
    static juce::Colour frameColour() { return mainColour().withMultipliedAlpha (1.5f); }

    void paint (juce::Graphics& g, const juce::Rectangle<int>& bounds, const CanvasCamera& camera, ViewMode mode) const;
    void paintIsometric (juce::Graphics& g, const CanvasCamera& camera) const;
    void paintFront (juce::Graphics& g, const CanvasCamera& camera) const;

    void drawIsoLine (juce::Graphics& g, const CanvasCamera& camera, float x1, float z1, float x2, float z2) const;
    void drawOrthoLine (juce::Graphics& g, const CanvasCamera& camera, float x1, float y1, float x2, float y2) const;

private:
    /** Both grids share their layers; only the projection of a unit-square point differs. */
    template <typename Line>
    void paintLayers (juce::Graphics& g, const CanvasCamera& camera, Line&& line) const;
};
