/*
 * Cuts a drawn shape into horizontal runs of visible pixels, writes those runs into the canvas
 * frame, and ages out sprites and requests at the end of each frame. The header's draw() calls the
 * cutting once for each sprite it makes and the blending each time one is used. Both sides rely on
 * the same run layout: an offset into one shared pixel array, with a single stored pixel for a run
 * of one colour.
 */
#include "ui/canvas/SpriteCache.h"

void SpriteCache::endFrame()
{
    const bool overfull = pixelsHeld > maxPixelsHeld;
    for (auto it = sprites.begin(); it != sprites.end();)
    {
        // Unsigned subtraction keeps the age right even after the frame counter wraps. Age 0 means
        // drawn in this frame, and such sprites survive even when the cache is overfull.
        const auto age = frame - it->second.lastUsed;
        if (age > framesKept || (overfull && age > 0))
        {
            // Subtracted before the erase, while the sprite can still be read; draw() added the
            // same amount.
            pixelsHeld -= it->second.runPixels.size();
            it = sprites.erase (it);
        }
        else
        {
            ++it;
        }
    }
    // A shape asked for in frame 10 is forgotten at the end of frame 12, so a request during frame
    // 12 still counts as recent.
    for (auto it = requests.begin(); it != requests.end();)
        it = frame - it->second >= requestFrames ? requests.erase (it) : std::next (it);
    ++frame;
}

void SpriteCache::cutIntoRuns (Sprite& sprite, const juce::Image& image)
{
    // A run costs a call and a few clipping sums: gaps narrower than 4 pixels are blended over
    // rather than split, opaque stretches are copied only from 16 pixels on, and stretches of one
    // colour (most of a filled shape) are kept as that colour from 8 pixels on, which also
    // spares reading them.
    constexpr int minGap = 4, minCopy = 16, minSame = 8;
    const int width = image.getWidth(), height = image.getHeight();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

    const auto addRun = [&sprite] (const juce::PixelARGB* line, int y, int start, int end, RunKind kind) {
        const bool oneColour = kind == RunKind::blendColour || kind == RunKind::fillColour;
        // The casts fit because draw() limits a half side to 4096, which makes an image at most
        // 8195 pixels wide or high. The offset is the array size before this run's pixels are
        // appended.
        sprite.runs.push_back ({ (juce::int16) y, (juce::int16) start, (juce::int16) (end - start), kind,
                                 (juce::uint32) sprite.runPixels.size() });
        sprite.runPixels.insert (sprite.runPixels.end(), line + start, oneColour ? line + start + 1 : line + end);
    };
    const auto addBlendOrCopy = [&addRun] (const juce::PixelARGB* line, int y, int start, int end) {
        // Everything from here up to x is still unwritten. 5 translucent, 20 opaque and 3
        // translucent pixels become blend, copy, blend; with only 10 opaque pixels in the middle,
        // all 18 go into one blend run.
        int from = start;
        for (int x = start; x < end;)
        {
            if (line[x].getAlpha() != 255)
            {
                ++x;
                continue;
            }
            int opaqueEnd = x;
            while (opaqueEnd < end && line[opaqueEnd].getAlpha() == 255)
                ++opaqueEnd;
            if (opaqueEnd - x >= minCopy)
            {
                if (x > from)
                    addRun (line, y, from, x, RunKind::blend);
                addRun (line, y, x, opaqueEnd, RunKind::copy);
                from = opaqueEnd;
            }
            x = opaqueEnd;
        }
        if (end > from)
            addRun (line, y, from, end, RunKind::blend);
    };
    const auto addSegment = [&] (const juce::PixelARGB* line, int y, int start, int end) {
        int from = start;
        for (int x = start; x < end;)
        {
            int same = x + 1;
            while (same < end && line[same].getNativeARGB() == line[x].getNativeARGB())
                ++same;
            // Shorter repeats stay pending in from and are passed on together with their
            // neighbours, to be split by opacity.
            if (same - x >= minSame)
            {
                if (x > from)
                    addBlendOrCopy (line, y, from, x);
                addRun (line, y, x, same, line[x].getAlpha() == 255 ? RunKind::fillColour : RunKind::blendColour);
                from = same;
            }
            x = same;
        }
        if (end > from)
            addBlendOrCopy (line, y, from, end);
    };

    for (int y = 0; y < height; ++y)
    {
        const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = 0; x < width;)
        {
            if (line[x].getAlpha() == 0)
            {
                ++x;
                continue;
            }
            const int start = x;
            int last = x;
            // Goes on until 4 transparent pixels have followed the last visible one. A gap of 3 is
            // bridged; after a gap of 4 a new segment starts. Trailing transparent pixels are left
            // out because the segment ends at last + 1.
            for (; x < width && x - last <= minGap; ++x)
                if (line[x].getAlpha() != 0)
                    last = x;
            addSegment (line, y, start, last + 1);
        }
    }
    sprite.runPixels.shrink_to_fit();
}

static constexpr size_t prefetchAhead = 12;

void SpriteCache::blendInto (CanvasFrame& target, const Sprite& sprite, int left, int top, juce::Rectangle<int> clip) noexcept
{
    // After this, anything inside clip is also inside the frame, which every pixel address below
    // depends on.
    clip = clip.getIntersection (target.getBounds());
    if (clip.isEmpty())
        return;
    const auto numRuns = sprite.runs.size();
    for (size_t i = 0; i < numRuns; ++i)
    {
        // The frame is larger than the processor's nearer caches: the start of a run a few rows
        // on is fetched while this one is blended.
        if (i + prefetchAhead < numRuns)
        {
            const auto& later = sprite.runs[i + prefetchAhead];
            // The column is limited to the clip so that the address lies within the frame even
            // when the run starts outside it.
            const int ly = top + later.y, lx = juce::jlimit (clip.getX(), clip.getRight() - 1, left + later.x);
            if (ly >= clip.getY() && ly < clip.getBottom())
                __builtin_prefetch (target.getPixels (lx, ly), 1);
        }

        const auto& run = sprite.runs[i];
        const int y = top + run.y;
        if (y < clip.getY() || y >= clip.getBottom())
            continue;
        const int x0 = left + run.x;
        // A run of 10 pixels starting at x0 = -3 with the clip's left edge at 0 gives from = 0 and
        // to = 7: the first 3 source pixels are skipped and 7 are written.
        const int from = juce::jmax (x0, clip.getX()), to = juce::jmin (x0 + run.width, clip.getRight());
        if (to <= from)
            continue;

        auto* dest = target.getPixels (from, y);
        const auto* src = sprite.runPixels.data() + run.offset;
        // clang-format off
        switch (run.kind)
        {
            case RunKind::blend:       CanvasFrame::blendPixels (dest, src + (from - x0), to - from); break;
            case RunKind::copy:        CanvasFrame::copyPixels (dest, src + (from - x0), to - from); break;
            // One-colour runs store a single pixel, so the source must not be advanced by the
            // clipped part.
            case RunKind::blendColour: CanvasFrame::blendColour (dest, *src, to - from); break;
            case RunKind::fillColour:  CanvasFrame::fillColour (dest, *src, to - from); break;
        }
        // clang-format on
    }
}
