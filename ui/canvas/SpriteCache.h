#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

/** Premultiplied ARGB images of shapes that look the same from frame to frame (an object's disc,
    its gravity rings, its waveform, a name), drawn again by untransformed blits instead of building
    their edge tables and blending their layers every frame.

    A sprite is keyed by everything its drawing depends on except the whole-pixel part of its
    centre: the fraction is kept to a quarter pixel (a half for shapes reaching over 32 pixels from
    their centre), so a sprite sits within an eighth (a quarter) of a pixel of where a direct
    drawing would. Sprites unused for a second are forgotten. Where the context scales (a
    high-density display), the shape is drawn directly, so it stays sharp. Message thread
    only.

    JUCE blends a sprite pixel no faster than a filled shape's pixel, so a sprite pays by saving
    the edge tables and by blending only the parts of it that hold visible pixels. */
class SpriteCache
{
public:
    /** Builds a key from the values a drawing depends on. */
    class Key
    {
    public:
        Key& add (juce::uint64 v) noexcept
        {
            hash = (hash ^ v) * 0x100000001b3ull;
            hash ^= hash >> 29;
            return *this;
        }
        Key& add (float v) noexcept
        {
            juce::uint32 bits;
            std::memcpy (&bits, &v, sizeof (bits));
            return add ((juce::uint64) bits);
        }
        Key& add (int v) noexcept { return add ((juce::uint64) (juce::uint32) v); }
        Key& add (juce::Colour c) noexcept { return add ((juce::uint64) c.getARGB()); }
        juce::uint64 get() const noexcept { return hash; }

    private:
        juce::uint64 hash = 0xcbf29ce484222325ull;
    };

    /** Draws what paint (juce::Graphics&, float cx, float cy) draws around the centre (cx, cy),
        all of it within extent pixels of the centre, through the sprite the key names. */
    template <typename Paint>
    void draw (juce::Graphics& g, const Key& key, float cx, float cy, float extent, Paint&& paint)
    {
        draw (g, key, cx, cy, extent, extent, std::forward<Paint> (paint));
    }

    /** The same for a drawing within halfWidth pixels of the centre across and halfHeight down. */
    template <typename Paint>
    void draw (juce::Graphics& g, const Key& key, float cx, float cy, float halfWidth, float halfHeight, Paint&& paint)
    {
        if (! std::isfinite (cx) || ! std::isfinite (cy)) // a position from bad data has no place to draw at
            return;

        if (! (halfWidth > 0.0f) || ! (halfHeight > 0.0f) || halfWidth * halfHeight > maxExtent * maxExtent
            || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        {
            paint (g, cx, cy);
            return;
        }

        const int mx = (int) std::ceil (halfWidth) + 1, my = (int) std::ceil (halfHeight) + 1;
        if (! g.clipRegionIntersects ({ (int) std::floor (cx) - mx, (int) std::floor (cy) - my, 2 * mx + 1, 2 * my + 1 }))
            return;

        // Quarter pixels for small shapes; half pixels for large ones, whose sprites cost more
        // memory and whose edges show the difference less.
        const int steps = juce::jmax (halfWidth, halfHeight) < 32.0f ? 4 : 2;
        const auto qx = (juce::int64) std::floor (cx * (float) steps + 0.5f), qy = (juce::int64) std::floor (cy * (float) steps + 0.5f);
        const auto ix = (int) std::floor ((double) qx / steps), iy = (int) std::floor ((double) qy / steps);
        const float fx = (float) (qx - (juce::int64) ix * steps) / (float) steps, fy = (float) (qy - (juce::int64) iy * steps) / (float) steps;

        auto fullKey = key;
        fullKey.add (fx).add (fy).add (mx).add (my);
        auto& sprite = sprites[fullKey.get()];
        if (sprite.spans.empty() && sprite.pixels == 0)
        {
            juce::Image image (juce::Image::ARGB, 2 * mx + 1, 2 * my + 1, true, juce::SoftwareImageType());
            {
                juce::Graphics sg (image);
                paint (sg, (float) mx + fx, (float) my + fy);
            }
            cutIntoSpans (sprite, image);
            pixelsHeld += sprite.pixels;
        }
        sprite.lastUsed = frame;

        g.setOpacity (1.0f);
        for (const auto& span : sprite.spans)
            g.drawImageAt (span.image, ix - mx + span.x, iy - my + span.y);
    }

    /** Ends a frame: forgets sprites not drawn for a while, and every sprite not drawn in this
        frame once they hold too much memory (shapes that change each frame). */
    void endFrame();

    size_t getNumSprites() const noexcept { return sprites.size(); }

private:
    /** A part of a sprite that holds visible pixels, at its place in the sprite. */
    struct Span
    {
        juce::Image image;
        int x, y;
    };

    struct Sprite
    {
        std::vector<Span> spans;
        size_t pixels = 0;
        juce::uint32 lastUsed = 0;
    };

    /** Blending a transparent pixel costs as much as a visible one: the sprite is kept as the
        runs of columns with visible pixels in each band of rows (a ring becomes its arcs). */
    static void cutIntoSpans (Sprite&, const juce::Image&);

    /** Larger shapes are drawn directly: a sprite of them would hold too much memory. */
    static constexpr float maxExtent = 256.0f;
    static constexpr juce::uint32 framesKept = 60;
    static constexpr size_t maxPixelsHeld = 12u << 20; // 48 MB

    std::unordered_map<juce::uint64, Sprite> sprites;
    size_t pixelsHeld = 0;
    juce::uint32 frame = 0;
};
