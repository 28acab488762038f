#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/canvas/ViewMode.h"

/** Pan and zoom of the canvas, and the projections room -> canvas units -> screen pixels and back.

    Room positions run 0..1 on each axis (x left to right, y bottom to top, z front to back).
    Canvas units are fixed: the isometric room spans 1600 by 1200 units, the front wall 16:9 at
    800 units high. Pan is the screen position of the canvas origin, zoom is pixels per unit. */
class CanvasCamera
{
public:
    static constexpr float minZoom = 0.1f;
    static constexpr float maxZoom = 5.0f;
    static constexpr float frontAspect = 1.7777778f; // 16:9
    static constexpr float frontWidth = 1422.2223f;  // 800 * 16:9

    float panX = 0.0f;
    float panY = 0.0f;
    float zoom = 1.0f;

    juce::AffineTransform getTransform() const;
    juce::AffineTransform getInverseTransform() const;

    juce::Point<float> canvasToScreen (juce::Point<float> p) const;
    juce::Point<float> screenToCanvas (juce::Point<float> s) const;

    /** Isometric projection of a room position. */
    juce::Point<float> modelToCanvas (float x, float y, float z) const;
    /** Isometric projection of a floor position (y = 0). */
    juce::Point<float> modelToCanvas (float x, float z) const;
    /** Inverse isometric projection onto the floor: returns (x, z); the height is lost. */
    juce::Point<float> canvasToModel (juce::Point<float> p) const;

    /** Front projection of a wall position (x, y). */
    juce::Point<float> modelToCanvasOrtho (float x, float y) const;
    /** Inverse front projection: returns (x, y). */
    juce::Point<float> canvasToModelOrtho (juce::Point<float> p) const;

    /** A room position straight to the screen in the given view (the front view drops z). */
    juce::Point<float> modelToScreen (float x, float y, float z, ViewMode mode) const;
    /** A screen point to the view's two room axes: (x, y) in the front view, (x, z) on the floor
        in the isometric view. */
    juce::Point<float> screenToModelPlane (juce::Point<float> s, ViewMode mode) const;

    /** Multiplies the zoom, clamped to [minZoom, maxZoom]; the pan stays. */
    void adjustZoom (float factor);

    /** Makes the room fill a viewport of the given size; nothing for an empty viewport. The fitted
        zoom is not clamped, so a tiny view may fit below minZoom. */
    void fitToViewport (float width, float height, ViewMode mode);
};
