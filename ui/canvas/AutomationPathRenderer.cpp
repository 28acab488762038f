/*
 * Takes every keyframe, and the position at the given time, through toScreen before drawing, so
 * line width and dot sizes stay the same at any zoom, and paints in layers: the line, the keyframe
 * dots, then the current position on top.
 */
#include "ui/canvas/AutomationPathRenderer.h"

#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
void fillDot (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
}
} // namespace

juce::Point<float> AutomationPathRenderer::toScreen (const juce::Rectangle<int>& bounds, const CanvasCamera& camera,
                                                     float x, float y)
{
    // Only the size of bounds counts, not its position, and y is flipped: in 800 by 600, (0.25,
    // 0.75) becomes canvas (200, 150).
    return camera.canvasToScreen ({ (float) bounds.getWidth() * x, (1.0f - y) * (float) bounds.getHeight() });
}

void AutomationPathRenderer::paint (juce::Graphics& g, const juce::Rectangle<int>& bounds, const CanvasCamera& camera,
                                    const AutomationPath& path, double time, juce::Colour colour) const
{
    const auto& keyframes = path.getKeyframes();

    // A line needs two keyframes, and front() must not be called on an empty list.
    if (keyframes.size() > 1)
    {
        juce::Path line;
        line.startNewSubPath (toScreen (bounds, camera, keyframes.front().x, keyframes.front().y));
        for (size_t i = 1; i < keyframes.size(); ++i)
            line.lineTo (toScreen (bounds, camera, keyframes[i].x, keyframes[i].y));

        g.setColour (colour.withAlpha (0.5f));
        g.strokePath (line, juce::PathStrokeType (2.0f));
    }

    g.setColour (colour.withAlpha (0.8f));
    for (const auto& k : keyframes)
        fillDot (g, toScreen (bounds, camera, k.x, k.y), 3.0f);

    // Both end times count as inside; outside them no current position is drawn.
    if (time >= path.getStartTime() && time <= path.getEndTime())
    {
        const auto now = path.evaluate (time);
        const auto at = toScreen (bounds, camera, now.x, now.y);
        g.setColour (colour);
        fillDot (g, at, 6.0f);
        g.setColour (QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), QuendoLookAndFeel::objectMarkColourId)
                         .withAlpha (0.8f));
        fillDot (g, at, 3.0f);
    }
}
