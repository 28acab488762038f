#include "ui/canvas/SpriteCache.h"

void SpriteCache::endFrame()
{
    const bool overfull = pixelsHeld > maxPixelsHeld;
    for (auto it = sprites.begin(); it != sprites.end();)
    {
        const auto age = frame - it->second.lastUsed;
        if (age > framesKept || (overfull && age > 0))
        {
            pixelsHeld -= it->second.pixels;
            it = sprites.erase (it);
        }
        else
        {
            ++it;
        }
    }
    ++frame;
}

void SpriteCache::cutIntoSpans (Sprite& sprite, const juce::Image& image)
{
    // Each blit costs JUCE about what blending a few hundred pixels does: bands of 16 rows, and
    // gaps narrower than 24 columns blended rather than split.
    constexpr int bandHeight = 16, minGap = 24;
    const int width = image.getWidth(), height = image.getHeight();
    sprite.pixels = (size_t) (width * height);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<bool> visible ((size_t) width);
    for (int top = 0; top < height; top += bandHeight)
    {
        const int rows = juce::jmin (bandHeight, height - top);
        std::fill (visible.begin(), visible.end(), false);
        for (int y = top; y < top + rows; ++y)
        {
            const auto* line = reinterpret_cast<const juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < width; ++x)
                if (line[x].getAlpha() != 0)
                    visible[(size_t) x] = true;
        }

        for (int x = 0; x < width;)
        {
            if (! visible[(size_t) x])
            {
                ++x;
                continue;
            }
            const int start = x;
            int last = x;
            for (; x < width && x - last <= minGap; ++x)
                if (visible[(size_t) x])
                    last = x;
            sprite.spans.push_back ({ image.getClippedImage ({ start, top, last - start + 1, rows }), start, top });
        }
    }
}
