/*
 * Paints an automation path, a particle system and a rippling shape onto small black images and
 * compares single pixels with colours worked out beforehand. The particle test also replays one
 * update by hand on a copy of the list and compares the two entry by entry, so the order of the
 * arithmetic counts as well as the result. Random spawns run from a fixed seed and repeat exactly.
 * The screenshots saved on the way are for the eye; no expectation reads them back.
 */
#include <gtest/gtest.h>

#include "ui/canvas/AutomationPathRenderer.h"
#include "ui/canvas/FluidShape.h"
#include "ui/canvas/ParticleSystem.h"
#include "support/TestImages.h"

#include <cmath>

namespace
{
using testimages::blackImage;
using testimages::saveScreenshot;

const juce::Colour black (0xff000000);

// Compares one pixel and leaves alpha out. The point must lie inside the image: getPixelAt answers
// transparent black outside it, so an expectation of black would pass there without having looked
// at anything.
void expectPixel (const juce::Image& image, juce::Point<float> at, juce::Colour expected, const char* what, int tolerance = 3)
{
    const auto actual = image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
    // The 8-bit channels widen to int before the subtraction, so 10 - 13 gives -3 and not a
    // wrapped 253.
    const auto close = std::abs (actual.getRed() - expected.getRed()) <= tolerance
                       && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
                       && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance;
    EXPECT_TRUE (close) << what << " at " << at.toString() << ": " << actual.toString() << " vs " << expected.toString();
}

Keyframe keyframe (double time, float x, float y)
{
    Keyframe k;
    k.time = time;
    k.x = x;
    k.y = y;
    return k;
}
} // namespace

TEST (AutomationPathRenderer, KeyframesLineDotsAndTheMarkerOfTheTimeGoWhereTheCameraPutsThem)
{
    const juce::Rectangle<int> bounds (0, 0, 400, 200);
    // With this camera screen x is panX + x * width * zoom, 10 + 0.25 * 400 * 0.5 = 60, and screen
    // y is panY + (1 - y) * height * zoom, 20 + 0.5 * 200 * 0.5 = 70.
    CanvasCamera camera;
    camera.panX = 10.0f;
    camera.panY = 20.0f;
    camera.zoom = 0.5f;

    // x runs across the bounds, y up them, in canvas units the camera scales and moves.
    EXPECT_EQ (AutomationPathRenderer::toScreen (bounds, camera, 0.25f, 0.5f), juce::Point<float> (60.0f, 70.0f));
    EXPECT_EQ (AutomationPathRenderer::toScreen (bounds, camera, 1.0f, 1.0f), juce::Point<float> (210.0f, 20.0f));

    AutomationPath path;
    // On screen the path runs level from (60, 70) to (160, 70), which keeps the expected rows the
    // same along its whole length.
    path.addKeyframe (keyframe (0.0, 0.25f, 0.5f));
    path.addKeyframe (keyframe (2.0, 0.75f, 0.5f));
    const auto colour = juce::Colour (0xff20c040);
    // The colours are stacked in painting order: half of (32, 192, 64) over black gives about (16,
    // 96, 32), and 0.8 of it over that gives about (29, 173, 58) for a dot.
    const auto line = black.overlaidWith (colour.withAlpha (0.5f));
    const auto dot = line.overlaidWith (colour.withAlpha (0.8f)); // over the line

    const struct
    {
        const char* what;
        double time;
        bool marked;
    } cases[] {
        { "inside the path", 1.0, true },
        { "at its start", 0.0, true },
        { "after its end", 2.5, false },
        { "before its start", -0.1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto image = blackImage (260, 120);
        {
            // The inner scope ends the graphics context before the pixels are read.
            juce::Graphics g (image);
            AutomationPathRenderer().paint (g, bounds, camera, path, c.time, colour);
        }
        if (c.time == 1.0)
            saveScreenshot (image, "automation-path.png");

        // x = 85 lies 25 px from the start dot at 60 and from the marker at 110, so the line alone
        // colours it. Two pixels around y = 70 cover rows 69 and 70.
        expectPixel (image, { 85.0f, 69.0f }, line, "the polyline, 2 px thick");
        expectPixel (image, { 85.0f, 73.0f }, black, "beside it");
        // The markers of the marked cases stand at x = 110 and x = 60, so none of them hides this
        // dot.
        expectPixel (image, { 159.0f, 70.0f }, dot, "the end keyframe's dot, over the line's end");

        const auto at = AutomationPathRenderer::toScreen (bounds, camera, path.evaluate (c.time).x, 0.5f);
        expectPixel (image, at + juce::Point<float> (0.0f, -4.5f), c.marked ? colour : black,
                     "between the white dot and the rim of the marker");
        if (c.marked)
            expectPixel (image, at + juce::Point<float> (0.5f, -0.5f), colour.overlaidWith (juce::Colours::white.withAlpha (0.8f)),
                         "the white dot");
    }

    // A single keyframe: its dot and the marker, no line.
    AutomationPath single;
    // The keyframe lands at (110, 20), and the pixel checked below is 4 px above it.
    single.addKeyframe (keyframe (1.0, 0.5f, 1.0f));
    auto image = blackImage (260, 120);
    {
        juce::Graphics g (image);
        AutomationPathRenderer().paint (g, bounds, camera, single, 1.0, colour);
    }
    expectPixel (image, { 110.0f, 16.0f }, colour, "the marker's rim above the top keyframe");
    expectPixel (image, { 60.0f, 20.0f }, black, "no line");
}

TEST (ParticleSystem, SpawnsWithinItsLimitsMovesWithTheLevelAndRemovesSpentParticles)
{
    ParticleSystem particles;
    // The checks that the ranges are nearly filled depend on the draws, so the seed has to stay
    // fixed.
    particles.getRandom().setSeed (1234);
    const auto colour = juce::Colour (0xffff8800);

    // 1200 are asked for in two calls: the second is cut short at the limit, and not refused as a
    // whole.
    particles.spawnParticles ({ 100.0f, 50.0f }, 600, colour);
    particles.spawnParticles ({ 100.0f, 50.0f }, 600, colour);
    ASSERT_EQ (particles.getParticles().size(), (size_t) ParticleSystem::maxParticles) << "spawning stops at 1000";
    particles.spawnParticles ({ 0.0f, 0.0f }, 1, colour);
    EXPECT_EQ (particles.getParticles().size(), (size_t) ParticleSystem::maxParticles);

    // Each minimum starts above its range and each maximum below it, so the first particle
    // replaces them all.
    float minDecay = 10, maxDecay = 0, minSize = 10, maxSize = 0, minSpeed = 100, maxSpeed = 0;
    for (const auto& p : particles.getParticles())
    {
        EXPECT_EQ (p.x, 100.0f);
        EXPECT_EQ (p.y, 50.0f);
        EXPECT_EQ (p.life, 1.0f);
        EXPECT_EQ (p.colour, colour);
        const auto speed = std::hypot (p.velocityX, p.velocityY);
        minDecay = std::min (minDecay, p.decay), maxDecay = std::max (maxDecay, p.decay);
        minSize = std::min (minSize, p.size), maxSize = std::max (maxSize, p.size);
        minSpeed = std::min (minSpeed, speed), maxSpeed = std::max (maxSpeed, speed);
    }
    // The ranges are filled, not just respected.
    EXPECT_GE (minDecay, 0.5f);
    EXPECT_LE (maxDecay, 2.0f);
    EXPECT_LT (minDecay, 0.52f);
    EXPECT_GT (maxDecay, 1.98f);
    EXPECT_GE (minSize, 2.0f);
    EXPECT_LE (maxSize, 8.0f);
    EXPECT_LT (minSize, 2.05f);
    EXPECT_GT (maxSize, 7.95f);
    // The speed is put together again from two rounded components, hence the small slack that
    // decay and size do without.
    EXPECT_GE (minSpeed, 20.0f - 1e-3f);
    EXPECT_LE (maxSpeed, 80.0f + 1e-3f);
    EXPECT_LT (minSpeed, 21.0f);
    EXPECT_GT (maxSpeed, 79.0f);

    // One step: movement scaled by 3 x the mean level + 1, then the pull upward and the ageing.
    const auto before = particles.getParticles();
    AudioReactiveData data;
    data.leftLevel = 0.25f;
    data.rightLevel = 0.75f; // mean 0.5: movement x 2.5
    const float dt = 0.1f;
    particles.update (dt, data);
    std::vector<ParticleSystem::Particle> expected;
    // The order matters: the position moves with the old velocity, and only then does the pull
    // take 20 * 0.1 = 2 off it. Swapping the two would shift y by a further 2 * 0.1 * 2.5 = 0.5.
    for (auto p : before)
    {
        p.x += p.velocityX * dt * 2.5f;
        p.y += p.velocityY * dt * 2.5f;
        p.velocityY -= 20.0f * dt;
        p.life -= dt / p.decay;
        if (p.life > 0.0f)
            expected.push_back (p);
    }
    // Nothing dies in this step, as even a decay of 0.5 costs only 0.1 / 0.5 = 0.2 of the life.
    ASSERT_EQ (particles.getParticles().size(), expected.size());
    {
        auto image = blackImage (200, 100);
        juce::Graphics g (image);
        particles.paint (g, image.getBounds());
        saveScreenshot (image, "particles.png");
    }
    // Comparing by index also demands that update keeps the particles in their order.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& p = particles.getParticles()[i];
        EXPECT_FLOAT_EQ (p.x, expected[i].x);
        EXPECT_FLOAT_EQ (p.y, expected[i].y);
        EXPECT_FLOAT_EQ (p.velocityY, expected[i].velocityY);
        EXPECT_FLOAT_EQ (p.life, expected[i].life);
    }

    // After a second at least the shortest-lived (decay 0.5) are gone: life 1 - 1.1 / decay <= 0.
    particles.update (1.0f, {});
    for (const auto& p : particles.getParticles())
        EXPECT_GT (p.life, 0.0f);
    size_t survivors = 0;
    // The two steps add up to 1.1, so particles with a decay above 1.1 live on; a decay of 2
    // leaves 1 - 0.55 = 0.45.
    for (const auto& p : before)
        survivors += 1.0f - 1.1f / p.decay > 0.0f ? 1 : 0;
    EXPECT_EQ (particles.getParticles().size(), survivors);
    EXPECT_LT (survivors, before.size());

    // Two seconds later nothing lives, and room is made for new particles.
    particles.update (2.0f, {});
    // 3.1 have passed in all, more than the longest decay of 2.
    EXPECT_TRUE (particles.getParticles().empty());
    particles.spawnParticles ({}, 3, colour);
    EXPECT_EQ (particles.getParticles().size(), 3u);
}

TEST (ParticleSystem, ParticlesShrinkAndFadeWithTheirLife)
{
    const auto colour = juce::Colour (0xff3080ff);
    for (const auto life : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (life);
        ParticleSystem particles;
        particles.getRandom().setSeed (7);
        particles.spawnParticles ({ 40.5f, 40.5f }, 1, colour);
        const auto size = particles.getParticles()[0].size;
        // Life falls by dt / decay, so a step of (1 - life) * decay ends at the wanted life: 0 for
        // life 1, half the decay for life 0.5.
        particles.update ((1.0f - life) * particles.getParticles()[0].decay, {});
        const auto& p = particles.getParticles()[0];
        EXPECT_NEAR (p.life, life, 1e-5f);

        // Drawn with its centre moved to the middle of pixel (40, 40).
        auto image = blackImage (80, 80);
        {
            juce::Graphics g (image);
            // Centred like this, even the smallest disc covers the whole pixel: size 2 at life 0.5
            // has radius 0.75, and a pixel's corner is 0.71 from its middle.
            g.addTransform (juce::AffineTransform::translation (40.5f - p.x, 40.5f - p.y));
            particles.paint (g, image.getBounds());
        }
        // At life 0.5 a particle of size 8 is drawn 6 wide with alpha 0.35.
        const auto diameter = (0.5f * life + 0.5f) * size;
        const auto ink = black.overlaidWith (colour.withAlpha (0.7f * life));
        expectPixel (image, { 40.0f, 40.0f }, ink, "the middle", 4);
        // Rounding to a pixel index takes off at most 0.5, so the pixel still starts at least 1 px
        // outside the disc.
        expectPixel (image, { 40.5f + 0.5f * diameter + 1.5f, 40.0f }, black, "beyond its edge");
    }
}

TEST (FluidShape, RipplesAroundItsCentreAndGrowsWithItsEnergy)
{
    FluidShape shape;
    EXPECT_EQ (shape.centre, juce::Point<float>());
    EXPECT_EQ (shape.colour, juce::Colours::cyan);
    EXPECT_EQ (shape.baseRadius, 30.0f);
    EXPECT_EQ (shape.numPoints, 8);
    shape.update (0.25f);
    EXPECT_FLOAT_EQ (shape.phase, 0.5f);

    // Without energy the outline is the octagon through the base radius.
    shape.centre = { 100.0f, 100.0f };
    shape.phase = 0.0f;
    auto outline = shape.createOutline();
    // Eight points put corners at angle 0 and at its opposite, so the width is the full 2 * 30.
    EXPECT_NEAR (outline.getBounds().getRight(), 130.0f, 1e-3f);
    EXPECT_NEAR (outline.getBounds().getWidth(), 60.0f, 1e-3f);

    // Energy 1: radius 45, each corner pushed out by 8 sin (3a + phase).
    shape.energy = 1.0f;
    shape.phase = juce::MathConstants<float>::halfPi; // the corner at a = 0 gets the full +8
    EXPECT_FLOAT_EQ (shape.getRadius(), 45.0f);
    outline = shape.createOutline();
    // 100 + 45 + 8 = 153. The neighbouring corners are pulled inwards, to a radius of about 39,
    // and cannot reach further right.
    EXPECT_NEAR (outline.getBounds().getRight(), 153.0f, 1e-3f);
    juce::Path::Iterator corners (outline);
    int n = 0;
    // The start of the figure and its closing are elements of their own and are not counted as
    // lines.
    while (corners.next())
        n += corners.elementType == juce::Path::Iterator::lineTo ? 1 : 0;
    EXPECT_EQ (n, 7) << "seven lines from the first of eight points, then the ring closes";

    auto image = blackImage (200, 200);
    {
        juce::Graphics g (image);
        shape.paint (g);
    }
    saveScreenshot (image, "fluid-shape.png");
    expectPixel (image, { 100.0f, 100.0f }, black.overlaidWith (juce::Colours::cyan.withAlpha (0.15f)), "the fill");
    expectPixel (image, { 100.0f, 2.0f }, black, "outside");

    shape.numPoints = 0; // nothing to draw, and no division by zero
    EXPECT_TRUE (shape.createOutline().isEmpty());
}
