/*
 * Draws through JUCE's software renderer while mirroring its offset, clip and fill, so that it can
 * tell when pixels may be copied or accessed directly. The overrides pass each call on to Base and
 * record its effect in the top entry of a stack that grows and shrinks with saved states and
 * layers. A transform or clip that the mirror cannot express clears followed; from then on
 * drawImage uses Base, and the two queries decline, until that entry is popped.
 */
#include "ui/shell/WindowGraphicsContext.h"

#include <cstring>

using Base = juce::LowLevelGraphicsSoftwareRenderer;

#if JUCE_LITTLE_ENDIAN
static constexpr bool littleEndian = true; // an ARGB pixel's alpha is its fourth byte
#else
static constexpr bool littleEndian = false;
#endif

WindowGraphicsContext::WindowGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                              const juce::RectangleList<int>& initialClip)
    : Base (image, origin, initialClip), target (image)
{
    states.push_back ({ true, origin, initialClip, {} });
    // The mirrored clip is in image pixels and later calls only shrink it. Cutting it to the image
    // here is what keeps copyImage's raw writes inside the target.
    states.back().clip.clipTo (image.getBounds());
}

void WindowGraphicsContext::setOrigin (juce::Point<int> delta)
{
    Base::setOrigin (delta);
    states.back().offset += delta;
}

void WindowGraphicsContext::addTransform (const juce::AffineTransform& t)
{
    Base::addTransform (t);
    // The renderer keeps a translation whole when its fraction is below a 32nd of a pixel.
    auto& state = states.back();
    if (state.followed && t.isOnlyTranslation())
    {
        const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
        // The mask tests the upper five of the eight fraction bits. A shift of 3.02 gives 773,
        // whose fraction of 5 passes, and moves by 3; 3.5 gives 896, whose fraction of 128 fails.
        if (((tx | ty) & 0xf8) == 0)
        {
            state.offset += { tx >> 8, ty >> 8 };
            return;
        }
    }
    // Nothing sets this back to true in the same entry; only popping to an earlier one does.
    state.followed = false;
}

bool WindowGraphicsContext::clipToRectangle (const juce::Rectangle<int>& r)
{
    auto& state = states.back();
    // Callers pass rectangles relative to the current origin, so the mirror adds the offset while
    // Base gets them unmoved. The clip is also updated when followed is false, but then nothing
    // reads it.
    state.clip.clipTo (r + state.offset);
    return Base::clipToRectangle (r);
}

bool WindowGraphicsContext::clipToRectangleList (const juce::RectangleList<int>& list)
{
    auto& state = states.back();
    auto moved = list;
    moved.offsetAll (state.offset);
    state.clip.clipTo (moved);
    return Base::clipToRectangleList (list);
}

void WindowGraphicsContext::excludeClipRectangle (const juce::Rectangle<int>& r)
{
    auto& state = states.back();
    state.clip.subtract (r + state.offset);
    Base::excludeClipRectangle (r);
}

void WindowGraphicsContext::clipToPath (const juce::Path& path, const juce::AffineTransform& t)
{
    // The mirror holds only rectangles, so it gives up on a path.
    states.back().followed = false;
    Base::clipToPath (path, t);
}

void WindowGraphicsContext::clipToImageAlpha (const juce::Image& image, const juce::AffineTransform& t)
{
    states.back().followed = false;
    Base::clipToImageAlpha (image, t);
}

void WindowGraphicsContext::saveState()
{
    Base::saveState();
    states.push_back (states.back());
}

void WindowGraphicsContext::restoreState()
{
    Base::restoreState();
    // The first entry is never popped, so states.back() stays valid even after an unmatched
    // restore.
    if (states.size() > 1)
        states.pop_back();
}

void WindowGraphicsContext::beginTransparencyLayer (float opacity)
{
    Base::beginTransparencyLayer (opacity);
    states.push_back (states.back());
    states.back().followed = false; // drawing now goes to the layer's own image
}

void WindowGraphicsContext::endTransparencyLayer()
{
    Base::endTransparencyLayer();
    if (states.size() > 1)
        states.pop_back();
}

void WindowGraphicsContext::setFill (const juce::FillType& fill)
{
    Base::setFill (fill);
    // Kept because an image drawn under a translucent or non-colour fill cannot be copied as it
    // is.
    states.back().fill = fill;
}

void WindowGraphicsContext::setOpacity (float opacity)
{
    Base::setOpacity (opacity);
    states.back().fill.setOpacity (opacity);
}

void WindowGraphicsContext::drawImage (const juce::Image& image, const juce::AffineTransform& t)
{
    if (! copyImage (image, t))
        Base::drawImage (image, t);
}

std::optional<WindowGraphicsContext::DirectPixels> WindowGraphicsContext::getDirectPixels() const
{
    const auto& state = states.back();
    if (! state.followed || state.clip.getNumRectangles() != 1
        || (target.getFormat() != juce::Image::ARGB && target.getFormat() != juce::Image::RGB))
        return std::nullopt;
    // The format alone does not settle the layout: RGB pixels may take three bytes or four.
    if (juce::Image::BitmapData (target, juce::Image::BitmapData::readOnly).pixelStride != 4)
        return std::nullopt;
    return DirectPixels { target, state.offset };
}

bool WindowGraphicsContext::getClipRectangles (juce::RectangleList<int>& rectangles) const
{
    rectangles.clear();
    const auto& state = states.back();
    if (! state.followed)
        return false;
    // Moved back to the caller's coordinates. The rectangles of a clip don't overlap, so merging
    // would gain nothing.
    for (const auto& r : state.clip)
        rectangles.addWithoutMerging (r - state.offset);
    return true;
}

bool WindowGraphicsContext::copyImage (const juce::Image& image, const juce::AffineTransform& t)
{
    // Only 32-bit RGB onto ARGB gains: JUCE copies RGB onto RGB of the same layout itself, and
    // sets other pixels one by one as this would.
    const auto& state = states.back();
    // Each condition rules out a case that a plain copy would get wrong or not speed up. An
    // opacity of 0.5, for instance, leaves an alpha below 255 and needs blending, and an image
    // sharing the target's pixels would be overwritten while being read.
    if (! littleEndian || ! state.followed || ! state.fill.isColour() || state.fill.colour.getAlpha() != 255
        || ! t.isOnlyTranslation() || ! image.isValid() || image.getFormat() != juce::Image::RGB
        || target.getFormat() != juce::Image::ARGB || image.getPixelData() == target.getPixelData())
        return false;

    const juce::Image::BitmapData src (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (target, juce::Image::BitmapData::readWrite);
    if (src.pixelStride != 4 || dest.pixelStride != 4)
        return false;

    const auto tx = (int) ((t.getTranslationX() + (float) state.offset.x) * 256.0f);
    const auto ty = (int) ((t.getTranslationY() + (float) state.offset.y) * 256.0f);
    // The same fraction test as in addTransform, here on the image's shift and the offset
    // together.
    if (((tx | ty) & 0xf8) != 0)
        return false;

    const juce::Point<int> at { tx >> 8, ty >> 8 };
    for (auto area : state.clip)
    {
        // With the image at (10, 5), target pixel (12, 7) comes from source pixel (2, 2). The
        // intersection keeps both pointers within their images.
        area = area.getIntersection (image.getBounds() + at);
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto* s = src.getPixelPointer (area.getX() - at.x, y - at.y);
            auto* d = dest.getPixelPointer (area.getX(), y);

            // Blue, green, red as they are; the unused byte becomes an opaque alpha.
            for (int i = 0; i < area.getWidth(); ++i)
            {
                juce::uint32 p;
                // memcpy makes no demand on the alignment of the pixel's address.
                std::memcpy (&p, s + 4 * i, 4);
                p |= 0xff000000u;
                std::memcpy (d + 4 * i, &p, 4);
            }
        }
    }
    // Also true when the clip misses the image: there was nothing to draw, so Base need not try.
    return true;
}
