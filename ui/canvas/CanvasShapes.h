#pragma once

#include <juce_graphics/juce_graphics.h>

/** Shape fills for the canvas that cost what the shape covers, not what the window covers.

    JUCE's software renderer builds a path's edge table over the whole height of the current clip,
    so a dot on a full-window canvas costs as much as a full-height shape. Clipping to the shape's
    own box first keeps the work proportional to the shape; the pixels are the same. */
namespace canvasshapes
{
inline void fillPath (juce::Graphics& g, const juce::Path& path)
{
    const auto area = path.getBounds().getSmallestIntegerContainer().expanded (1);
    if (area.isEmpty() || ! g.clipRegionIntersects (area))
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (area);
    g.fillPath (path);
}

inline void fillEllipse (juce::Graphics& g, juce::Rectangle<float> area)
{
    juce::Path p;
    p.addEllipse (area);
    fillPath (g, p);
}

inline void fillCircle (juce::Graphics& g, float cx, float cy, float r)
{
    fillEllipse (g, { cx - r, cy - r, 2.0f * r, 2.0f * r });
}

/** A circle's outline as the ring between two circles, the shape juce::Graphics::drawEllipse fills. */
inline void drawCircle (juce::Graphics& g, float cx, float cy, float r, float thickness)
{
    const juce::Rectangle<float> area (cx - r, cy - r, 2.0f * r, 2.0f * r);
    juce::Path p;
    p.addEllipse (area.expanded (0.5f * thickness));
    p.addEllipse (area.reduced (0.5f * thickness));
    p.setUsingNonZeroWinding (false);
    fillPath (g, p);
}

/** The shape juce::Graphics::drawLine fills: a rectangle along the line, without caps. A vertical
    or horizontal line is that rectangle itself, which needs no edge table at all. */
inline void drawLine (juce::Graphics& g, juce::Line<float> line, float thickness)
{
    const auto a = line.getStart(), b = line.getEnd();
    if (a.x == b.x || a.y == b.y)
    {
        const float h = 0.5f * thickness;
        g.fillRect (a.x == b.x ? juce::Rectangle<float> (a.x - h, juce::jmin (a.y, b.y), thickness, std::abs (b.y - a.y))
                               : juce::Rectangle<float> (juce::jmin (a.x, b.x), a.y - h, std::abs (b.x - a.x), thickness));
        return;
    }
    juce::Path p;
    p.addLineSegment (line, thickness);
    fillPath (g, p);
}

inline void strokePath (juce::Graphics& g, const juce::Path& path, float thickness)
{
    juce::Path stroke;
    juce::PathStrokeType (thickness).createStrokedPath (stroke, path, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
    fillPath (g, stroke);
}
} // namespace canvasshapes
