#include <gtest/gtest.h>

#include "CanvasScene.h"
#include "ui/canvas/CanvasFrame.h"
#include "ui/canvas/CanvasShapes.h"
#include "ui/canvas/ObjectRenderer.h"
#include "ui/canvas/SpriteCache.h"
#include "ui/canvas/TextLayoutCache.h"

namespace
{
juce::Image blankImage()
{
    juce::Image image (juce::Image::ARGB, 160, 120, true, juce::SoftwareImageType());
    juce::Graphics (image).fillAll (juce::Colour (0xff1a1a1a));
    return image;
}

/** A frame of the same size and background, for shapes kept by a sprite cache. */
struct BlankFrame
{
    BlankFrame()
    {
        frame.setSize (160, 120);
        juce::Graphics (frame.getImage()).fillAll (juce::Colour (0xff1a1a1a));
    }
    const juce::Image& image() const { return frame.getImage(); }
    CanvasFrame frame;
};

/** The largest difference of any channel of any pixel (left of a given column). */
int largestDifference (const juce::Image& a, const juce::Image& b, int width = -1)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < (width < 0 ? a.getWidth() : width); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                  std::abs (p.getBlue() - q.getBlue()));
        }
    return largest;
}

void paintDisc (juce::Graphics& g, float cx, float cy)
{
    canvastest::paintGlowingDisc (g, cx, cy);
}

/** Rings with wide empty space between them, as the gravity field draws. */
void paintRings (juce::Graphics& g, float cx, float cy)
{
    g.setColour (juce::Colour (0xffffd700).withAlpha (0.3f));
    canvasshapes::drawCircle (g, cx, cy, 20.0f, 1.4f);
    canvasshapes::drawCircle (g, cx, cy, 44.0f, 1.4f);
}

TEST (SpriteCache, DrawsWhatTheShapeDrawsWithinAQuarterOfAPixel)
{
    struct Shape
    {
        void (*paint) (juce::Graphics&, float, float);
        float extent;
    };
    for (const auto& shape : { Shape { paintDisc, 19.0f }, Shape { paintRings, 46.0f } })
    {
        SpriteCache cache;
        const auto key = SpriteCache::Key().add (1);

        // Whole and fractional centres, one partly off the image; each drawn directly when first
        // asked for, then from the sprite made, then from the sprite kept.
        const juce::Point<float> centres[] { { 80.0f, 60.0f }, { 80.3f, 59.6f }, { 51.875f, 50.125f }, { 5.2f, 110.7f } };
        for (const auto c : centres)
        {
            SCOPED_TRACE (c.toString() + " extent " + juce::String (shape.extent));
            auto direct = blankImage();
            {
                juce::Graphics g (direct);
                shape.paint (g, c.x, c.y);
            }
            for (int pass = 0; pass < 3; ++pass)
            {
                BlankFrame cached;
                cache.setTarget (&cached.frame);
                juce::Graphics g (cached.image());
                cache.draw (g, key, c.x, c.y, shape.extent, shape.paint);
                // The sprite's grid of fractions moves an edge by a quarter of a pixel at most.
                EXPECT_LE (largestDifference (direct, cached.image()), 40);
                EXPECT_GT (largestDifference (blankImage(), cached.image()), 10);
            }
        }
    }
}

TEST (SpriteCache, KeysFractionsAndAgeDecideWhenASpriteIsDrawnAgain)
{
    SpriteCache cache;
    int paints = 0;
    const auto counted = [&paints] (juce::Graphics& g, float x, float y) {
        ++paints;
        paintDisc (g, x, y);
    };
    BlankFrame blank;
    cache.setTarget (&blank.frame);
    juce::Graphics g (blank.image());

    // Drawn directly when first asked for; kept when asked for again within two frames.
    cache.draw (g, SpriteCache::Key().add (1), 50.0f, 50.0f, 19.0f, counted);
    cache.draw (g, SpriteCache::Key().add (1), 90.0f, 20.0f, 19.0f, counted); // same look elsewhere: kept
    cache.draw (g, SpriteCache::Key().add (1), 30.0f, 30.0f, 19.0f, counted);
    EXPECT_EQ (paints, 2);
    EXPECT_EQ (cache.getNumSprites(), 1u);
    cache.draw (g, SpriteCache::Key().add (2), 50.0f, 50.0f, 19.0f, counted); // another look: drawn directly
    cache.draw (g, SpriteCache::Key().add (1), 50.5f, 50.0f, 19.0f, counted); // another fraction of a kept look
    EXPECT_EQ (paints, 4);
    EXPECT_EQ (cache.getNumSprites(), 2u);

    // Off the image: nothing drawn and nothing made.
    cache.draw (g, SpriteCache::Key().add (3), -100.0f, 50.0f, 19.0f, counted);
    EXPECT_EQ (paints, 4);

    // A look asked for every third frame only (a shape that keeps changing) is never kept.
    for (int frame = 0; frame < 9; ++frame)
    {
        if (frame % 3 == 0)
            cache.draw (g, SpriteCache::Key().add (6), 50.0f, 50.0f, 19.0f, counted);
        cache.endFrame();
    }
    EXPECT_EQ (paints, 7);
    EXPECT_EQ (cache.getNumSprites(), 2u);

    // Unused for a second, a sprite is forgotten; one in use stays.
    for (int frame = 0; frame < 70; ++frame)
    {
        cache.draw (g, SpriteCache::Key().add (2), 50.0f, 50.0f, 19.0f, counted);
        cache.endFrame();
    }
    EXPECT_EQ (cache.getNumSprites(), 1u);
    EXPECT_EQ (paints, 9);

    // Shapes too large to draw into an image first, scaling contexts and a cache without a frame
    // draw directly, every time; a centre that is not a number draws nothing.
    cache.draw (g, SpriteCache::Key().add (4), 50.0f, 50.0f, 1100.0f, counted);
    cache.draw (g, SpriteCache::Key().add (4), 50.0f, 50.0f, 1100.0f, counted);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        cache.draw (g, SpriteCache::Key().add (2), 20.0f, 20.0f, 19.0f, counted);
    }
    cache.draw (g, SpriteCache::Key().add (5), std::nanf (""), 50.0f, 19.0f, counted);
    EXPECT_EQ (paints, 12);

    cache.setTarget (nullptr);
    auto image = blankImage();
    juce::Graphics plain (image);
    cache.draw (plain, SpriteCache::Key().add (2), 50.0f, 50.0f, 19.0f, counted);
    EXPECT_EQ (paints, 13);
}

TEST (TextLayoutCache, DrawsWhatDrawTextDrawsWhereverTheBoxMoves)
{
    TextLayoutCache cache;
    struct Case
    {
        juce::String text;
        juce::Rectangle<float> box;
        juce::Justification justification;
    };
    const Case cases[] {
        { "Looper 12", { 20.0f, 30.0f, 90.0f, 16.0f }, juce::Justification::centredTop },
        { "Sequencer 20", { 20.5f, 30.25f, 40.0f, 16.0f }, juce::Justification::centredTop }, // shortened
        { "Path 1", { 47.0f, 80.0f, 60.0f, 16.0f }, juce::Justification::centred },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        for (const auto offset : { 0.0f, 13.0f })
        {
            const auto box = c.box.translated (offset, offset);
            auto expected = blankImage(), drawn = blankImage();
            for (auto* image : { &expected, &drawn })
            {
                juce::Graphics g (*image);
                g.setColour (juce::Colour (0xffeeeeee));
                g.setFont (juce::Font (11.0f));
                if (image == &expected)
                    g.drawText (c.text, box, c.justification, true);
                else
                    cache.draw (g, c.text, box, c.justification);
            }
            EXPECT_LE (largestDifference (expected, drawn), 8);
            EXPECT_NE (largestDifference (blankImage(), drawn), 0);
        }
    }
}
TEST (CanvasGrid, IsometricGridCopiedFromTheBackdropIsTheGridDrawnDirectly)
{
    canvastest::CanvasScene scene (480, 300);
    scene.canvas.toggleViewMode();
    ASSERT_EQ (scene.canvas.getViewMode(), ViewMode::Isometric);

    // Fitted, then zoomed in (the image is drawn again), then with the grid hidden.
    for (int step = 0; step < 3; ++step)
    {
        SCOPED_TRACE (step);
        const auto drawn = scene.render();
        juce::Image expected (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (expected);
            g.fillAll (juce::Colour (0xff1a1a1a));
            if (scene.canvas.isGridVisible())
                GridRenderer().paint (g, expected.getBounds(), scene.canvas.getCamera(), ViewMode::Isometric);
        }
        // Left of the buttons, every pixel within a rounding step of blending twice.
        EXPECT_LE (largestDifference (expected, drawn, drawn.getWidth() - 50), 2);
        juce::Image plain (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), false, juce::SoftwareImageType());
        juce::Graphics (plain).fillAll (juce::Colour (0xff1a1a1a));
        if (scene.canvas.isGridVisible())
            EXPECT_GT (largestDifference (plain, drawn, drawn.getWidth() - 50), 20);
        else
            EXPECT_EQ (largestDifference (plain, drawn, drawn.getWidth() - 50), 0);

        if (step == 0)
            scene.canvas.zoomIn();
        else
            scene.canvas.setGridVisible (false);
    }
}
TEST (SpriteCache, StepRingKeepsItsFarthestHaloAndFollowsTheCurrentStep)
{
    // Highest pitch on every step pushes each dot out by 0.15 R; the current step's halo reaches
    // 2 dot radii further. R = 50: the top dot sits 50 above the centre, its halo to 58.
    ObjectRenderer renderer;
    BlankFrame blank;
    renderer.setTarget (&blank.frame);
    const std::vector<bool> pattern (16, true);
    const std::vector<double> pitches (16, 11.0);
    const auto colour = juce::Colour (0xffff00ff);
    const auto render = [&] (int currentStep) {
        juce::Graphics (blank.image()).fillAll (juce::Colour (0xff1a1a1a));
        juce::Graphics g (blank.image());
        renderer.paintStepSequencerOverlay (g, 80.0f, 62.0f, 50.0f, colour, 16, &pattern, &pitches, currentStep, true);
        return blank.image().createCopy();
    };

    render (0); // drawn directly; the second time from the sprite kept
    const auto first = render (0);
    EXPECT_GT (first.getPixelAt (80, 62 - 57).getBrightness(), 0.3f); // the halo's outer edge, above the dot
    const auto next = render (1);
    EXPECT_LT (next.getPixelAt (80, 62 - 57).getBrightness(), 0.2f); // the halo has moved on
    EXPECT_EQ (largestDifference (first, render (0)), 0);
}
} // namespace
