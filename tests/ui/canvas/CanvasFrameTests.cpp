/*
 * Holds the pixels that CanvasFrame, SpriteCache and the look-and-feel's context write against
 * what JUCE's software renderer draws for the same input. The lower-level tests start from seeded
 * noise, give one copy to each route, and then compare images: exactly outside the clip, and
 * within a tolerance where edges are smoothed differently. The scene tests paint a whole canvas
 * several times, because a shape's first painting and its later ones may take different routes.
 * Those paintings must run in order on one scene, whose canvas keeps its sprites between them.
 */
#include <gtest/gtest.h>

#include "CanvasScene.h"
#include "ui/canvas/CanvasFrame.h"
#include "ui/canvas/SpriteCache.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <functional>

namespace
{
/** The first three bytes of every pixel of two frames' images (the fourth is unused). */
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    // The loops below take their size from the first image alone, so the second must be at least
    // as large.
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int different = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            different += std::memcmp (pa.getPixelPointer (x, y), pb.getPixelPointer (x, y), 3) != 0 ? 1 : 0;
    return different;
}

// Writes random values to all four bytes, so a write that strays shows up almost anywhere. It
// advances the caller's generator, so adding or moving a call changes every later random value in
// that test.
void fillNoise (CanvasFrame& frame, juce::Random& random)
{
    juce::Image::BitmapData pixels (frame.getImage(), juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < frame.getHeight(); ++y)
        for (int x = 0; x < frame.getWidth(); ++x)
            for (int c = 0; c < 4; ++c)
                pixels.getPixelPointer (x, y)[c] = (juce::uint8) random.nextInt (256);
}

TEST (CanvasFrame, BlendsAndCopiesExactlyAsJuceDrawsAnImageOverIt)
{
    // Rows of every length up to 40 (both vector widths and their tails), premultiplied pixels of
    // every kind of alpha, over noise.
    juce::Random random (3);
    constexpr int width = 40, height = 41;
    juce::Image sprite (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        // The inner scope ends this write access before the sprite is drawn from or read.
        juce::Image::BitmapData pixels (sprite, juce::Image::BitmapData::writeOnly);
        const juce::uint8 alphas[] { 0, 1, 2, 127, 128, 200, 254, 255 };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // The last row is fully opaque because it goes through copyPixels, which is held
                // against JUCE's blend, and the two agree only where nothing shows through.
                const auto alpha = y == height - 1 ? (juce::uint8) 255 : alphas[random.nextInt (8)];
                juce::PixelARGB p;
                // Premultiplied colour may not exceed its alpha. nextInt (alpha + 1) gives 0 to
                // alpha, so alpha 2 allows 0, 1 or 2, and alpha 0 allows only 0.
                p.setARGB (alpha, (juce::uint8) random.nextInt (alpha + 1), (juce::uint8) random.nextInt (alpha + 1),
                           (juce::uint8) random.nextInt (alpha + 1));
                *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y)) = p;
            }
    }

    CanvasFrame expected, blended;
    expected.setSize (width, height);
    blended.setSize (width, height);
    fillNoise (expected, random);
    // Both frames must begin with the same noise, and the assertion stops the test if they don't.
    // Otherwise a faulty copy would look like a blending error.
    blended.copyFrom (expected, expected.getBounds());
    ASSERT_EQ (countDifferentPixels (expected.getImage(), blended.getImage()), 0);

    const juce::Image::BitmapData src (sprite, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        // With 41 rows each length comes up once: row 0 gives 0 pixels, and row 40, the opaque
        // one, gives 40 % 41 = 40.
        const int n = y % (width + 1); // 0 to 40 pixels of the row
        // A new Graphics for each row starts from the full clip. With a shared one the clips would
        // intersect, and row 1 would already be empty.
        juce::Graphics g (expected.getImage());
        g.reduceClipRegion (0, y, n, 1);
        g.drawImageAt (sprite, 0, 0);
        const auto* row = reinterpret_cast<const juce::PixelARGB*> (src.getLinePointer (y));
        if (y == height - 1)
            CanvasFrame::copyPixels (blended.getPixels (0, y), row, n); // the opaque row
        else
            CanvasFrame::blendPixels (blended.getPixels (0, y), row, n);
    }
    // The whole image is compared, including what lies right of each run. In row 5, pixels 5 to 39
    // must still hold the noise, so a vector write past the end is found.
    EXPECT_EQ (countDifferentPixels (expected.getImage(), blended.getImage()), 0);
}

TEST (CanvasFrame, SpritesWriteOnlyWithinTheClipAndTheFrame)
{
    const auto paintDisc = [] (juce::Graphics& g, float cx, float cy) { canvastest::paintGlowingDisc (g, cx, cy, 1.7f); };

    // Centres whole, fractional and partly off each edge of the frame, with and without a narrow
    // clip; drawn directly, then from the sprite made, then from the sprite kept. Each time, what
    // lies outside the clip is left exactly as it was and what lies inside is the disc.
    struct Case
    {
        juce::Point<float> centre;
        juce::Rectangle<int> clip;
    };
    // The last clip covers x 50 to 66 and y 20 to 59, so the disc's centre lies inside it while
    // its sides are cut off.
    const Case cases[] {
        { { 60.0f, 50.0f }, { 0, 0, 120, 100 } },
        { { 60.25f, 49.5f }, { 0, 0, 120, 100 } },
        { { 5.0f, 95.0f }, { 0, 0, 120, 100 } },
        { { 115.5f, 3.0f }, { 0, 0, 120, 100 } },
        { { 60.0f, 50.0f }, { 50, 20, 17, 40 } },
    };
    juce::Random random (5);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.centre.toString() + " clip " + c.clip.toString());
        // Each case has its own cache, so its first pass finds nothing kept and the sprite count
        // at the end belongs to this case alone.
        SpriteCache cache;
        CanvasFrame frame, before, expected;
        for (auto* f : { &frame, &before, &expected })
            f->setSize (120, 100);
        // Filled once per case and never drawn on. The other two frames are reset from it in every
        // pass, so discs don't pile up.
        fillNoise (before, random);

        for (int pass = 0; pass < 3; ++pass)
        {
            frame.copyFrom (before, before.getBounds());
            expected.copyFrom (before, before.getBounds());
            {
                juce::Graphics g (expected.getImage());
                g.reduceClipRegion (c.clip);
                paintDisc (g, c.centre.x, c.centre.y);
            }
            // The cache is given the same frame that g draws on, so direct writes and JUCE's
            // drawing land in one image.
            cache.setTarget (&frame);
            juce::Graphics g (frame.getImage());
            g.reduceClipRegion (c.clip);
            cache.draw (g, SpriteCache::Key().add (1), c.centre.x, c.centre.y, 32.0f, paintDisc);

            // Outside the clip any change counts. Inside, only a brightness difference above 0.2
            // does, because a sprite may sit a fraction of a pixel off.
            int outsideChanged = 0, insideApart = 0;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 120; ++x)
                {
                    const auto p = frame.getImage().getPixelAt (x, y);
                    if (! c.clip.contains (x, y))
                        outsideChanged += p != before.getImage().getPixelAt (x, y) ? 1 : 0;
                    else
                        insideApart += std::abs (p.getBrightness() - expected.getImage().getPixelAt (x, y).getBrightness()) > 0.2f ? 1 : 0;
                }
            EXPECT_EQ (outsideChanged, 0) << "pass " << pass;
            EXPECT_LE (insideApart, 8) << "pass " << pass; // an edge moved by a fraction of a pixel
        }
        // All three passes use the same key and centre, so a second sprite would mean that a kept
        // one wasn't found again.
        EXPECT_EQ (cache.getNumSprites(), 1u);
    }
}

TEST (CanvasFrame, TheCanvasLooksTheSameThroughEitherContext)
{
    canvastest::CanvasScene scene (400, 300);
    const auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.1f);
    scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.6f, 0.5f).setProperty (IDs::gravity, 0.5, nullptr);
    scene.addObject (SpaceObjectType::GrainCloud, 0.8f, 0.3f, 0.9f);
    scene.addPath ({ { 0.0f, 0.1f, 0.1f, 0.2f }, { 1.0f, 0.9f, 0.4f, 0.5f } });
    scene.selection().select (looper[IDs::uuid].toString());
    QuendoLookAndFeel lookAndFeel;

    for (int view = 0; view < 2; ++view)
    {
        SCOPED_TRACE (view);
        // From the second frame on, both draw the shapes from the same sprites.
        juce::Image warmUp (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
        // These pictures are thrown away. They run once per view so that neither compared route is
        // the one that paints a shape for the first time.
        for (int frame = 0; frame < 2; ++frame)
        {
            juce::Graphics g (warmUp);
            scene.canvas.paintEntireComponent (g, true);
        }
        for (int frame = 0; frame < 2; ++frame)
        {
            juce::Image plain (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
            juce::Image window (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
            {
                juce::Graphics g (plain);
                scene.canvas.paintEntireComponent (g, true);
            }
            {
                // No origin offset and a clip of the whole image give this context the same area
                // as the plain one. It is declared before the Graphics that refers to it, so it
                // outlives it.
                const auto context = lookAndFeel.createGraphicsContext (window, {}, window.getBounds());
                juce::Graphics g (*context);
                scene.canvas.paintEntireComponent (g, true);
            }
            int different = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x)
                    different += plain.getPixelAt (x, y) != window.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (different, 0);
        }
        // Switches to the other view for the second round, which then warms up again before
        // comparing.
        scene.canvas.toggleViewMode();
    }
}
} // namespace

namespace
{
/** How much a picture differs from the empty room, summed over pixels and channels. */
double inkOver (const juce::Image& picture, const juce::Image& room)
{
    double ink = 0.0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth() - 50; ++x) // left of the buttons
        {
            const auto p = picture.getPixelAt (x, y), q = room.getPixelAt (x, y);
            // The channels are promoted to int before subtracting, so negative differences survive
            // until abs. Pixels (10, 20, 30) and (12, 20, 25) add 2 + 0 + 5 = 7.
            ink += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }
    return ink;
}

TEST (CanvasFrame, KeptWrittenAndDrawnShapesCarryTheSameInk)
{
    // Each shape alone, drawn by JUCE for a (nearly) 1:1 high-density display as the reference,
    // then composed in the frame: written directly in the first frame, from sprites after.
    using Setup = std::function<void (canvastest::CanvasScene&)>;
    struct Case
    {
        const char* name;
        Setup setup;
    };
    // The setups only run after the empty room has been painted, so each one's shapes are the sole
    // difference between the pictures.
    const Case cases[] {
        { "path", [] (canvastest::CanvasScene& s) { s.addPath ({ { 0.0f, 0.1f, 0.1f, 0.2f }, { 1.0f, 0.9f, 0.4f, 0.5f }, { 2.0f, 0.5f, 0.9f, 0.5f } }); } },
        { "selected path", [] (canvastest::CanvasScene& s) {
             const auto path = s.addPath ({ { 0.0f, 0.2f, 0.8f, 0.2f }, { 1.0f, 0.7f, 0.3f, 0.5f } });
             s.selection().select (path[IDs::uuid].toString());
         } },
        { "selected looper", [] (canvastest::CanvasScene& s) { s.selection().select (s.addObject (SpaceObjectType::WaveLooper, 0.4f, 0.5f, 0.1f)[IDs::uuid].toString()); } },
        { "sequencer with gravity", [] (canvastest::CanvasScene& s) { s.addObject (SpaceObjectType::StepSequencer, 0.6f, 0.4f, 0.6f).setProperty (IDs::gravity, 0.7, nullptr); } },
    };

    for (int view = 0; view < 2; ++view)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (view == 0 ? " front" : " isometric"));
            canvastest::CanvasScene scene (400, 300);
            if (view == 1)
                scene.canvas.toggleViewMode();
            // Each call paints a fresh, cleared image. A scale of 1 adds no transform at all,
            // while 1.0001 does, yet it moves the far edge of a 400-pixel picture by only 0.04 of
            // a pixel.
            const auto paint = [&scene] (float scale) {
                juce::Image image (juce::Image::ARGB, 400, 300, true, juce::SoftwareImageType());
                juce::Graphics g (image);
                if (scale != 1.0f)
                    g.addTransform (juce::AffineTransform::scale (scale));
                scene.canvas.paintEntireComponent (g, true);
                return image;
            };
            // Must come before the setup. Each scale gets its own empty room, so the backdrop
            // cancels out when the ink is summed.
            const auto room = paint (1.0f), scaledRoom = paint (1.0001f);
            c.setup (scene);
            const auto reference = inkOver (paint (1.0001f), scaledRoom);
            // Shows that the shape really was drawn, and keeps the division below away from zero.
            ASSERT_GT (reference, 1000.0);
            // Every frame must come within 3%: for a reference of 50000, between 48500 and 51500.
            // A shape that got fainter or heavier when it changed to a sprite would fail here.
            for (int frame = 0; frame < 3; ++frame)
                EXPECT_NEAR (inkOver (paint (1.0f), room) / reference, 1.0, 0.03) << "frame " << frame;
        }
}
} // namespace

namespace
{
TEST (CanvasFrame, RingsWriteOnlyWithinTheClipAndLookAsJuceDrawsThem)
{
    // Rings and discs across each edge of the frame, with and without a narrow clip, against
    // JUCE's own ring over the same noise; rings far beyond the frame or not placed write nothing.
    struct Case
    {
        juce::Point<float> centre;
        float radius, thickness;
        juce::Rectangle<int> clip;
    };
    // The fourth case is a disc because its thickness is twice its radius: the inner edge is 12 -
    // 12 = 0 and the outer 12 + 12 = 24.
    const Case cases[] {
        { { 60.0f, 50.0f }, 30.0f, 2.0f, { 0, 0, 120, 100 } },
        { { 60.3f, 49.7f }, 45.5f, 1.3f, { 0, 0, 120, 100 } },   // thin and large
        { { 2.0f, 98.0f }, 25.0f, 3.0f, { 0, 0, 120, 100 } },    // across the left and bottom edges
        { { 118.0f, 1.0f }, 12.0f, 24.0f, { 0, 0, 120, 100 } },  // a disc across the right and top
        { { 60.0f, 50.0f }, 30.0f, 4.0f, { 55, 10, 9, 30 } },    // a narrow clip through its top
        { { 5.0e7f, 50.0f }, 5.0e7f, 2.0f, { 0, 0, 120, 100 } }, // from bad data
        { { std::nanf (""), 50.0f }, 30.0f, 2.0f, { 0, 0, 120, 100 } },
    };
    juce::Random random (9);
    CanvasFrame before;
    before.setSize (120, 100);
    fillNoise (before, random);
    // A translucent colour lets the noise show through, so the blending is tested along with the
    // shape.
    const auto colour = juce::Colour (0xff40c0ff).withAlpha (0.6f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.centre.toString() + " radius " + juce::String (c.radius));
        CanvasFrame written, expected;
        for (auto* f : { &written, &expected })
        {
            f->setSize (120, 100);
            f->copyFrom (before, before.getBounds());
        }
        // JUCE isn't asked to draw the huge or NaN rings. Their expected frame stays plain noise,
        // which the written one must then match.
        const bool drawable = std::isfinite (c.centre.x) && c.radius < 1.0e6f;
        if (drawable)
        {
            juce::Graphics g (expected.getImage());
            g.reduceClipRegion (c.clip);
            g.setColour (colour);
            canvasshapes::drawCircle (g, c.centre.x, c.centre.y, c.radius, c.thickness);
        }
        // fillRing takes inner and outer radii, whereas drawCircle takes a middle radius and a
        // thickness: 30 and 2 become 29 and 31.
        written.fillRing (c.clip, c.centre.x, c.centre.y, c.radius - 0.5f * c.thickness, c.radius + 0.5f * c.thickness, colour);

        int outsideChanged = 0, insideApart = 0, changed = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
            {
                const auto p = written.getImage().getPixelAt (x, y), old = before.getImage().getPixelAt (x, y);
                changed += p != old ? 1 : 0;
                if (! c.clip.contains (x, y))
                    outsideChanged += p != old ? 1 : 0;
                else
                    insideApart += std::abs (p.getBrightness() - expected.getImage().getPixelAt (x, y).getBrightness()) > 0.08f ? 1 : 0;
            }
        EXPECT_EQ (outsideChanged, 0);
        EXPECT_LE (insideApart, 3); // edges anti-aliased by distance rather than by edge table
        // The lower bound finds a ring that was skipped altogether. Even the narrow clip, 9
        // columns across a band 4 thick, leaves about 36 pixels to change.
        if (drawable)
            EXPECT_GT (changed, 20);
        else
            EXPECT_EQ (changed, 0);
    }
}

TEST (CanvasFrame, OnAWindowSurfaceTheCanvasWritesOnlyItsRepaintedArea)
{
    // The canvas placed under a toolbar in a larger window, parts of it repainted (one area, or
    // several, each then composed on its own): written on the surface directly, it leaves
    // everything else as it was and matches the off-screen way.
    canvastest::CanvasScene scene (400, 300);
    scene.addObject (SpaceObjectType::WaveLooper, 0.3f, 0.5f, 0.1f).setProperty (IDs::gravity, 0.6, nullptr);
    scene.addObject (SpaceObjectType::GrainCloud, 0.6f, 0.4f, 0.3f);
    scene.addPath ({ { 0.0f, 0.1f, 0.2f, 0.2f }, { 1.0f, 0.9f, 0.7f, 0.5f } });
    QuendoLookAndFeel lookAndFeel;
    // The canvas covers x 30 to 429 and y 40 to 339 of the 500 by 400 window, so every repainted
    // rectangle below lies wholly within it.
    const juce::Point<int> canvasAt { 30, 40 };

    juce::Random random (2);
    juce::Image noise (juce::Image::ARGB, 500, 400, false, juce::SoftwareImageType());
    // Alpha is forced to 255 because ARGB images store premultiplied colour, and only opaque
    // pixels are sure to read back exactly as they were set.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 500; ++x)
            noise.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

    // The three rectangles don't touch one another, so the gaps between them also show whether
    // anything was written outside the region.
    juce::RectangleList<int> several ({ 100, 90, 60, 140 }); // in the window
    several.add ({ 200, 60, 150, 50 });
    several.add ({ 190, 200, 120, 90 });
    for (const auto& repainted : { juce::RectangleList<int> ({ 100, 90, 210, 140 }), several })
    {
        SCOPED_TRACE (repainted.getNumRectangles());
        const auto paint = [&] (bool throughTheLookAndFeel) {
            // juce::Image shares its pixels when copied, so without createCopy each painting would
            // land on the noise it is later compared with.
            auto window = noise.createCopy();
            std::unique_ptr<juce::LowLevelGraphicsContext> context;
            if (throughTheLookAndFeel)
                context = lookAndFeel.createGraphicsContext (window, canvasAt, repainted);
            else
                context = std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (window, canvasAt, repainted);
            juce::Graphics g (*context);
            scene.canvas.paintEntireComponent (g, true);
            return window;
        };
        for (int frame = 0; frame < 2; ++frame) // sprites made
            paint (true);

        const auto direct = paint (true), offScreen = paint (false);
        int outsideChanged = 0, apart = 0, inside = 0, area = 0;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 500; ++x)
            {
                const auto p = direct.getPixelAt (x, y);
                // Pixels outside the region are held against the noise, while the comparison of
                // the two routes below covers the whole window.
                if (! repainted.containsPoint ({ x, y }))
                {
                    outsideChanged += p != noise.getPixelAt (x, y) ? 1 : 0;
                }
                else
                {
                    inside += p != noise.getPixelAt (x, y) ? 1 : 0;
                    ++area;
                }
                apart += p != offScreen.getPixelAt (x, y) ? 1 : 0;
            }
        EXPECT_EQ (outsideChanged, 0);
        EXPECT_EQ (apart, 0);
        // Two paintings that drew nothing would pass both checks above. For the single rectangle,
        // 210 by 140 = 29400 pixels, more than 14700 must have changed.
        EXPECT_GT (inside, area / 2);
    }
}
} // namespace
