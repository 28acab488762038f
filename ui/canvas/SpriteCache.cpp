#include "ui/canvas/SpriteCache.h"

void SpriteCache::endFrame()
{
    const bool overfull = pixelsHeld > maxPixelsHeld;
    for (auto it = sprites.begin(); it != sprites.end();)
    {
        const auto age = frame - it->second.lastUsed;
        if (age > framesKept || (overfull && age > 0))
        {
            pixelsHeld -= (size_t) (it->second.image.getWidth() * it->second.image.getHeight());
            it = sprites.erase (it);
        }
        else
        {
            ++it;
        }
    }
    ++frame;
}
