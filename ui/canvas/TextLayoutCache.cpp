/*
 * Draws single lines of text from kept glyph layouts. draw looks a layout up by a hash of what
 * shapes it, builds it on a miss, stamps it with the current frame and paints it; endFrame drops
 * the stale ones and then advances the frame.
 */
#include "ui/canvas/TextLayoutCache.h"

#include "ui/canvas/SpriteCache.h"

void TextLayoutCache::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                            juce::Justification justification)
{
    // Smoothed edges reach a little past the box: a clip meeting only those still draws them.
    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer().expanded (2)))
        return;

    const auto& font = g.getCurrentFont();
    // The position is left out of the key: the layout is built at the origin and moved when drawn.
    const auto key = SpriteCache::Key()
                         .add ((juce::uint64) text.hashCode64())
                         .add ((juce::uint64) font.getTypefaceName().hashCode64())
                         .add (font.getHeight())
                         .add (font.getStyleFlags())
                         .add (area.getWidth())
                         .add (area.getHeight())
                         .add (justification.getFlags());

    auto [it, isNew] = layouts.try_emplace (key.get());
    auto& layout = it->second;
    if (isNew)
    {
        layout.glyphs.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), true);
        layout.glyphs.justifyGlyphs (0, layout.glyphs.getNumGlyphs(), 0.0f, 0.0f, area.getWidth(), area.getHeight(), justification);
    }
    layout.lastUsed = frame;
    layout.glyphs.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}

void TextLayoutCache::endFrame()
{
    for (auto it = layouts.begin(); it != layouts.end();)
    {
        // A layout last drawn in frame 10 goes at the end of frame 71, as 71 - 10 is over 60. The
        // unsigned difference survives a wrap of the counter.
        if (frame - it->second.lastUsed > framesKept)
            it = layouts.erase (it);
        else
            ++it;
    }
    ++frame;
}
