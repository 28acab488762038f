#pragma once

#include <juce_graphics/juce_graphics.h>

/** A picture composed off screen and then copied to the window in one pass.

    Its pixels are 32 bits wide in JUCE's RGB format (blue, green, red, one unused byte), so
    JUCE draws into it as into any image, sprites are blended into it here four pixels at a time,
    and the finished picture reaches the window's ARGB surface as plain pixel copies: JUCE blends
    every pixel of an ARGB image it draws, even an opaque one. Where the window's own surface can
    be written directly (see WindowGraphicsContext), a frame can stand for that instead, and the
    copy is saved too. Message thread only. */
class CanvasFrame
{
public:
    /** Makes the frame width x height (at least 1 x 1), opaque black after a change. */
    void setSize (int width, int height);

    /** Makes the frame stand for the pixels of an image of 32-bit pixels (ARGB, or RGB four bytes
        apart), with the frame's (0, 0) at origin in the image, until detach(). */
    void attach (const juce::Image& target, juce::Point<int> origin);
    void detach();

    int getWidth() const noexcept { return bounds.getWidth(); }
    int getHeight() const noexcept { return bounds.getHeight(); }
    /** The pixels there are, in the frame's coordinates. */
    juce::Rectangle<int> getBounds() const noexcept { return bounds; }

    /** The frame as a JUCE image, for drawing with juce::Graphics and for copying to the screen
        (a frame of its own, not attached). */
    const juce::Image& getImage() const noexcept { return image; }

    /** Copies the other frame's pixels in the area, which must lie within both frames. */
    void copyFrom (const CanvasFrame& other, juce::Rectangle<int> area) noexcept;

    /** The n pixels from (x, y) rightwards, which must lie within the frame. */
    juce::uint8* getPixels (int x, int y) const noexcept
    {
        return data + (std::ptrdiff_t) (y + origin.y) * lineStride + 4 * (std::ptrdiff_t) (x + origin.x);
    }

    /** Blends the ring between two circles around (cx, cy) in one colour into the frame, within
        the clip. A pixel takes the colour by the share of it the ring covers, judged from the
        distance of its centre; an inner radius below -0.5 gives a disc. Costs what the ring
        covers, where a filled path costs JUCE an edge table over the ring's whole height. */
    void fillRing (juce::Rectangle<int> clip, float cx, float cy, float inner, float outer, juce::Colour colour) noexcept;

    /** Blends n premultiplied ARGB pixels over n frame pixels, exactly as JUCE blends an image
        pixel over an RGB pixel: each channel becomes min (255, s + d * (256 - alpha) / 256). */
    static void blendPixels (juce::uint8* dest, const juce::PixelARGB* src, int n) noexcept;

    /** Blends one premultiplied colour over n frame pixels, as blendPixels does. */
    static void blendColour (juce::uint8* dest, juce::PixelARGB colour, int n) noexcept;

    /** Sets n frame pixels to an opaque colour, the same result as blending it. */
    static void fillColour (juce::uint8* dest, juce::PixelARGB colour, int n) noexcept;

    /** Copies n opaque ARGB pixels onto frame pixels, the same result as blending them. */
    static void copyPixels (juce::uint8* dest, const juce::PixelARGB* src, int n) noexcept;

private:
    juce::Image image, attached;
    juce::uint8* data = nullptr;
    int lineStride = 0;
    juce::Point<int> origin;
    juce::Rectangle<int> bounds;
};
