#pragma once

#include <juce_graphics/juce_graphics.h>

#include "model/AutomationPath.h"
#include "ui/canvas/CanvasCamera.h"

/** Draws an automation path over the canvas: its keyframes as a polyline with dots, and the
    position it gives at a time. A keyframe's x runs across the bounds and its y up them, in
    canvas units that the camera takes to the screen. Stateless. */
class AutomationPathRenderer
{
public:
    void paint (juce::Graphics& g, const juce::Rectangle<int>& bounds, const CanvasCamera& camera,
                const AutomationPath& path, double time, juce::Colour colour) const;

    /** Where a path position (x, y in 0..1) is drawn. */
    static juce::Point<float> toScreen (const juce::Rectangle<int>& bounds, const CanvasCamera& camera, float x, float y);
};
