#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/canvas/CanvasFrame.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

/** Shapes that look the same from frame to frame (an object's disc, its gravity rings, its
    waveform, a path, a name), kept as premultiplied pixels and written into the canvas's frame
    (see setTarget) instead of building their edge tables and blending their layers every frame.

    A sprite is keyed by everything its drawing depends on except the whole-pixel part of its
    centre: the fraction is kept to a quarter pixel (a half for shapes reaching over 32 pixels
    from their centre, a whole one from 64), so a sprite sits within an eighth (a quarter, a half)
    of a pixel of where a direct drawing would. A shape is drawn directly the first time it is
    asked for and kept only when asked for again within two frames, so shapes that change every
    frame cost no more than before; sprites unused for a second are forgotten. Without a frame to
    write into, or where the context scales (a high-density display), shapes are drawn directly.
    Message thread only.

    A sprite keeps only its visible pixels: stretches of one colour (most of a filled shape) as
    that colour, filled or blended eight pixels at a time, and the rest copied where opaque and
    blended elsewhere. */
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
        draw (g, key, cx, cy, halfWidth, halfHeight, paint, paint);
    }

    /** The same, with another way of drawing the shape (written into the target frame, say) for
        when it is drawn directly instead of kept. */
    template <typename Paint, typename Direct>
    void draw (juce::Graphics& g, const Key& key, float cx, float cy, float halfWidth, float halfHeight, Paint&& paint,
               Direct&& direct)
    {
        // A position from bad data has no place to draw at; beyond a million pixels nothing can
        // reach a canvas, and the sums below stay well within int.
        if (! (std::abs (cx) < 1.0e6f) || ! (std::abs (cy) < 1.0e6f))
            return;

        // A sprite keeps only its visible pixels, so a large sparse shape (a path across the room)
        // is worth keeping too; only the image it is drawn into first is bounded.
        if (target == nullptr || ! (halfWidth > 0.0f) || ! (halfHeight > 0.0f) || halfWidth * halfHeight > maxExtent * maxExtent
            || juce::jmax (halfWidth, halfHeight) > maxSide || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
        {
            paint (g, cx, cy);
            return;
        }

        const int mx = (int) std::ceil (halfWidth) + 1, my = (int) std::ceil (halfHeight) + 1;
        if (! g.clipRegionIntersects ({ (int) std::floor (cx) - mx, (int) std::floor (cy) - my, 2 * mx + 1, 2 * my + 1 }))
            return;

        // Quarter pixels for small shapes; half and whole pixels for larger ones, whose sprites
        // cost more memory and whose soft edges show the difference less.
        const auto reach = juce::jmax (halfWidth, halfHeight);
        const int steps = reach < 32.0f ? 4 : reach < 64.0f ? 2
                                                            : 1;
        const auto qx = (juce::int64) std::floor (cx * (float) steps + 0.5f), qy = (juce::int64) std::floor (cy * (float) steps + 0.5f);
        const auto ix = (int) std::floor ((double) qx / steps), iy = (int) std::floor ((double) qy / steps);
        const float fx = (float) (qx - (juce::int64) ix * steps) / (float) steps, fy = (float) (qy - (juce::int64) iy * steps) / (float) steps;

        // A shape asked for once may not come back (a disc whose size changes as it moves): it is
        // drawn directly, and kept only when asked for again soon after, at any fraction (a disc
        // that only moves is kept at each fraction it passes).
        auto shapeKey = key;
        shapeKey.add (mx).add (my);
        const auto [request, first] = requests.try_emplace (shapeKey.get(), frame);
        const bool askedForRecently = ! first && frame - request->second <= requestFrames;
        request->second = frame;

        auto fullKey = shapeKey;
        fullKey.add (fx).add (fy);
        auto found = sprites.find (fullKey.get());
        if (found == sprites.end())
        {
            if (! askedForRecently)
            {
                direct (g, cx, cy);
                return;
            }
            found = sprites.emplace (fullKey.get(), Sprite {}).first;

            auto& sprite = found->second;
            juce::Image image (juce::Image::ARGB, 2 * mx + 1, 2 * my + 1, true, juce::SoftwareImageType());
            {
                juce::Graphics sg (image);
                paint (sg, (float) mx + fx, (float) my + fy);
            }
            cutIntoRuns (sprite, image);
            pixelsHeld += sprite.runPixels.size();
        }
        auto& sprite = found->second;
        sprite.lastUsed = frame;
        blendInto (*target, sprite, ix - mx, iy - my, g.getClipBounds());
    }

    /** Ends a frame: forgets sprites not drawn for a while, and every sprite not drawn in this
        frame once they hold too much memory (shapes that change each frame). */
    void endFrame();

    /** The frame sprites are written into; the Graphics given to draw() must be one drawing into
        it, untransformed and clipped to a rectangle. nullptr: every shape is drawn directly. */
    void setTarget (CanvasFrame* frameToDrawInto) noexcept { target = frameToDrawInto; }
    CanvasFrame* getTarget() const noexcept { return target; }

    size_t getNumSprites() const noexcept { return sprites.size(); }

private:
    /** How a run reaches the frame: its pixels blended or copied (all opaque), or its one colour
        blended or filled (opaque). */
    enum class RunKind : juce::uint8
    {
        blend,
        copy,
        blendColour,
        fillColour
    };

    /** Pixels of one row of a sprite, kept from offset on in the sprite's run pixels (one pixel
        for a run of one colour). */
    struct Run
    {
        juce::int16 y, x, width;
        RunKind kind;
        juce::uint32 offset;
    };

    struct Sprite
    {
        std::vector<Run> runs;
        std::vector<juce::PixelARGB> runPixels;
        juce::uint32 lastUsed = 0;
    };

    /** Keeps the runs of visible pixels in each row, with their pixels: one-colour stretches as
        that colour, opaque stretches long enough to be worth it split off to be copied. */
    static void cutIntoRuns (Sprite&, const juce::Image&);
    static void blendInto (CanvasFrame&, const Sprite&, int left, int top, juce::Rectangle<int> clip) noexcept;

    /** Larger shapes are drawn directly: the image a sprite is first drawn into would be too large. */
    static constexpr float maxExtent = 1024.0f, maxSide = 4096.0f;
    static constexpr juce::uint32 framesKept = 60, requestFrames = 2;
    static constexpr size_t maxPixelsHeld = 12u << 20; // 48 MB

    std::unordered_map<juce::uint64, Sprite> sprites;
    std::unordered_map<juce::uint64, juce::uint32> requests; // the frame each shape was last asked for in
    size_t pixelsHeld = 0;
    juce::uint32 frame = 0;
    CanvasFrame* target = nullptr;
};
