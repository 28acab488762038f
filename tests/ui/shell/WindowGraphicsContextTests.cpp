/*
 * Checks a window's graphics context in two ways. The first makes the same calls on it and on
 * JUCE's software renderer, starting from equal noise images, and counts the pixels that differ.
 * The second puts the context in various states and asks whether it offers its surface for direct
 * writing, and with what origin. Both keep their cases in tables of functions that take a
 * Graphics, so a new drawing state is one more row.
 */
#include <gtest/gtest.h>

#include "ui/canvas/CanvasFrame.h"
#include "ui/shell/WindowGraphicsContext.h"

#include <functional>

namespace
{
// The loops write every pixel, so the image is not cleared first. The mask sets the alpha to 255,
// which makes the ARGB noise opaque too.
juce::Image noiseImage (juce::Image::PixelFormat format, int width, int height, juce::Random& random)
{
    juce::Image image (format, width, height, false, juce::SoftwareImageType());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

juce::RectangleList<int> rectangles (std::initializer_list<juce::Rectangle<int>> list)
{
    juce::RectangleList<int> result;
    for (const auto& r : list)
        result.add (r);
    return result;
}

TEST (WindowGraphicsContext, DrawsEveryImageAsTheSoftwareRendererDoes)
{
    // The same calls on JUCE's renderer and on the window context give the same pixels, whether
    // the context copies (an RGB image at full opacity and a whole-pixel offset) or hands over.
    juce::Random random (11);
    CanvasFrame frame;
    frame.setSize (50, 40);
    {
        juce::Graphics g (frame.getImage());
        g.fillAll (juce::Colours::teal);
        g.setColour (juce::Colours::orange);
        g.fillEllipse (5.0f, 5.0f, 30.0f, 25.0f);
    }
    const auto rgb = noiseImage (juce::Image::RGB, 45, 35, random);
    // At half alpha the picture beneath shows through, so copying these pixels without blending
    // would give a wrong result.
    const auto argb = [&] {
        auto image = noiseImage (juce::Image::ARGB, 45, 35, random);
        image.multiplyAllAlphas (0.5f);
        return image;
    }();

    using Calls = std::function<void (juce::Graphics&)>;
    struct Case
    {
        const char* name;
        Calls calls;
    };
    const Case cases[] {
        { "frame at an offset", [&] (juce::Graphics& g) { g.drawImageAt (frame.getImage(), 7, -3); } },
        { "plain RGB image", [&] (juce::Graphics& g) { g.drawImageAt (rgb, 20, 30); } },
        { "origin, clip and exclusion", [&] (juce::Graphics& g) {
             g.setOrigin ({ 13, 9 });
             // The clip is relative to the origin just set. With the base origin (-5, 4) that is
             // (8, 13), so the first rectangle covers x 8 to 38 and y 13 to 33, and the excluded
             // square lies inside it at (13, 18).
             g.reduceClipRegion (rectangles ({ { 0, 0, 30, 20 }, { 35, 25, 20, 30 } }));
             g.excludeClipRegion ({ 5, 5, 8, 8 });
             g.drawImageAt (frame.getImage(), 2, 1);
         } },
        { "saved and restored states", [&] (juce::Graphics& g) {
             {
                 juce::Graphics::ScopedSaveState state (g);
                 g.setOrigin ({ 40, 40 });
                 g.reduceClipRegion (0, 0, 10, 10);
                 g.drawImageAt (frame.getImage(), 0, 0);
             }
             // The inner origin and clip are gone here. The frame lands at (55, 9) and is 50 wide,
             // so the initial clip cuts it at x 100 above row 40 and at x 70 below.
             g.drawImageAt (frame.getImage(), 60, 5);
         } },
        { "whole translation by transform", [&] (juce::Graphics& g) {
             // Whole numbers make this transform a plain offset: with the base origin the frame
             // lands at (-5 + 4 + 1, 4 + 6 + 1), which is (0, 11).
             g.addTransform (juce::AffineTransform::translation (4.0f, 6.0f));
             g.drawImageAt (frame.getImage(), 1, 1);
         } },
        // Handed over to the renderer:
        { "opacity", [&] (juce::Graphics& g) { g.setOpacity (0.5f); g.drawImageAt (frame.getImage(), 3, 3); } },
        { "colour with alpha", [&] (juce::Graphics& g) { g.setColour (juce::Colours::red.withAlpha (0.3f)); g.drawImageAt (rgb, 3, 3); } },
        { "ARGB image", [&] (juce::Graphics& g) { g.drawImageAt (argb, 10, 10); } },
        { "fractional translation", [&] (juce::Graphics& g) {
             g.addTransform (juce::AffineTransform::translation (0.5f, 0.25f));
             g.drawImageAt (frame.getImage(), 10, 10);
         } },
        { "scale", [&] (juce::Graphics& g) {
             g.addTransform (juce::AffineTransform::scale (1.5f));
             g.drawImageAt (frame.getImage(), 10, 10);
         } },
        { "clip path", [&] (juce::Graphics& g) {
             juce::Path p;
             p.addEllipse (10.0f, 10.0f, 60.0f, 40.0f);
             g.reduceClipRegion (p);
             g.drawImageAt (frame.getImage(), 10, 10);
         } },
        { "transparency layer", [&] (juce::Graphics& g) {
             g.beginTransparencyLayer (0.4f);
             g.drawImageAt (frame.getImage(), 10, 10);
             g.endTransparencyLayer();
             // This draw follows the end of the layer, so it differs if the context does not
             // return to its earlier state.
             g.drawImageAt (rgb, 40, 20);
         } },
    };

    for (const auto format : { juce::Image::ARGB, juce::Image::RGB })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (format == juce::Image::ARGB ? " onto ARGB" : " onto RGB"));
            // The clip is L-shaped: 100 wide down to row 40, 70 wide down to row 70, and nothing
            // below. A pixel written outside it overwrites noise and counts as a difference. The
            // negative x origin also pushes an image drawn at 3 over the left edge, to -2.
            const auto initialClip = rectangles ({ { 0, 0, 100, 40 }, { 0, 40, 70, 30 } });
            const juce::Point<int> origin { -5, 4 };
            auto expected = noiseImage (format, 100, 80, random);
            auto drawn = expected.createCopy();
            {
                juce::LowLevelGraphicsSoftwareRenderer context (expected, origin, initialClip);
                juce::Graphics g (context);
                c.calls (g);
            }
            {
                WindowGraphicsContext context (drawn, origin, initialClip);
                juce::Graphics g (context);
                c.calls (g);
            }
            int different = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x)
                    different += expected.getPixelAt (x, y) != drawn.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (different, 0);
        }
}

TEST (WindowGraphicsContext, OffersItsSurfaceOnlyWhereAViewCanWritePixelForPixel)
{
    // A view may write the surface itself only through whole-pixel offsets and a clip of one
    // rectangle, outside any layer, on 32-bit pixels; the origin tells where its (0, 0) lies.
    using Calls = std::function<void (juce::Graphics&)>;
    struct Case
    {
        const char* name;
        juce::Image::PixelFormat format;
        Calls calls;
        bool offered;
        juce::Point<int> origin;
    };
    const auto nothing = [] (juce::Graphics&) {};
    // The expected origin is the base (3, 4) plus the offsets: (3 + 7, 4 + 9) is (10, 13), and (3
    // + 2, 4 + 1) is (5, 5). Refused rows leave it empty, as it is not read. Cutting a 5 by 5 hole
    // out of the clip leaves more than one rectangle, which is enough for a refusal.
    const Case cases[] {
        { "origin and a clip", juce::Image::ARGB, [] (juce::Graphics& g) { g.setOrigin ({ 7, 9 }); g.reduceClipRegion (0, 0, 20, 20); }, true, { 10, 13 } },
        { "whole translation", juce::Image::ARGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (2.0f, 1.0f)); }, true, { 5, 5 } },
        { "restored state", juce::Image::ARGB, [] (juce::Graphics& g) {
             g.saveState();
             g.addTransform (juce::AffineTransform::scale (2.0f));
             g.restoreState();
         },
          true,
          { 3, 4 } },
        { "two rectangles", juce::Image::ARGB, [] (juce::Graphics& g) { g.excludeClipRegion ({ 10, 10, 5, 5 }); }, false, {} },
        { "a clip path", juce::Image::ARGB, [] (juce::Graphics& g) {
             juce::Path p;
             p.addEllipse (0.0f, 0.0f, 30.0f, 30.0f);
             g.reduceClipRegion (p);
         },
          false,
          {} },
        { "a scale", juce::Image::ARGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (1.5f)); }, false, {} },
        { "a fractional offset", juce::Image::ARGB, [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); }, false, {} },
        { "a layer", juce::Image::ARGB, [] (juce::Graphics& g) { g.beginTransparencyLayer (0.5f); }, false, {} },
        { "24-bit pixels", juce::Image::RGB, nothing, false, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Image surface (c.format, 60, 50, true, juce::SoftwareImageType());
        WindowGraphicsContext context (surface, { 3, 4 }, juce::Rectangle<int> (0, 0, 60, 50));
        {
            juce::Graphics g (context);
            c.calls (g);
            // The context is asked after the calls and while the Graphics still lives, because the
            // answer depends on the state they left, such as an open layer.
            const auto direct = context.getDirectPixels();
            // This has to be an assertion, as the lines below read through the optional.
            ASSERT_EQ (direct.has_value(), c.offered);
            if (c.offered)
            {
                EXPECT_EQ (direct->origin, c.origin);
                // JUCE compares images by the pixel data they share, so a copy with equal pixels
                // would not pass.
                EXPECT_EQ (direct->surface, surface);
            }
        }
    }
}
} // namespace
