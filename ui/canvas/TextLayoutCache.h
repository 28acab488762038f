#pragma once

#include <juce_graphics/juce_graphics.h>

#include <unordered_map>

/** Glyph layouts of the canvas's names, kept per text, font and box size, so a name is laid out
    once and not again each frame (nor when its object moves, which JUCE's own layout cache counts
    as a new text). Layouts unused for a second are forgotten. Message thread only. */
class TextLayoutCache
{
public:
    /** Draws like juce::Graphics::drawText (text, area, justification, true) in the current font
        and colour. */
    void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification justification);

    /** Ends a frame: forgets layouts not drawn for a while. */
    void endFrame();

private:
    struct Layout
    {
        juce::GlyphArrangement glyphs;
        juce::uint32 lastUsed = 0;
    };

    static constexpr juce::uint32 framesKept = 60;

    std::unordered_map<juce::uint64, Layout> layouts;
    juce::uint32 frame = 0;
};
