/*
 * Checks ObjectRenderer by painting into black software images and sampling pixels, and by asking
 * its hit tests about the same places. Tests put objects and paths into the scene's tree, fit the
 * camera, paint, then use that camera to turn room positions into the pixels to sample. The camera
 * is shared state: a position worked out before the fit would not match the image. Passing an
 * engine adds live drawing, so painting with and without one shows what playback contributes.
 */
#include <gtest/gtest.h>

#include "audio/EngineScene.h"
#include "ui/canvas/ObjectRenderer.h"

namespace
{
using enginetest::EngineScene;

// GoogleTest builds a new fixture for each test, so objects, selection and camera don't carry over
// from one test to the next.
struct RendererFixture : ::testing::Test
{
    EngineScene scene;
    ObjectRenderer renderer;
    SelectionManager selection;
    CanvasCamera camera;

    juce::ValueTree objects() { return scene.objects(); }

    /** An object of a kind without a colour text, so it takes its kind's colour. */
    juce::ValueTree add (SpaceObjectType type, float x, float y, float z)
    {
        auto node = scene.addObject (type, x, y, z);
        node.setProperty (IDs::colour, "", nullptr);
        return node;
    }

    juce::Image render (ViewMode mode, AudioEngine* engine = nullptr)
    {
        camera.fitToViewport (1000.0f, 600.0f, mode);
        juce::Image image (juce::Image::RGB, 1000, 600, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        renderer.paint (g, image.getBounds(), camera, objects(), selection, mode, engine);
        return image;
    }

    // Outside the image getPixelAt returns transparent black, which would pass a check for a dark
    // pixel, so sampled points must stay within 1000 x 600.
    juce::Colour pixel (const juce::Image& image, juce::Point<float> p)
    {
        return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
    }
};

TEST_F (RendererFixture, EachKindIsDrawnInItsColourWhereTheCameraPutsItAndHitsWhereDrawn)
{
    struct Kind
    {
        SpaceObjectType type;
        float x, y, z;
        juce::uint32 colour;
    };
    const Kind kinds[] = {
        { SpaceObjectType::WaveLooper, 0.2f, 0.3f, 0.3f, 0xff00bfff },
        { SpaceObjectType::StepSequencer, 0.5f, 0.7f, 0.5f, 0xffff00ff },
        { SpaceObjectType::GrainCloud, 0.8f, 0.4f, 0.2f, 0xffffd700 },
    };
    std::vector<juce::String> uuids;
    for (const auto& k : kinds)
        uuids.push_back (add (k.type, k.x, k.y, k.z)[IDs::uuid].toString());

    for (const auto mode : { ViewMode::Front, ViewMode::Isometric })
    {
        SCOPED_TRACE ((int) mode);
        const auto image = render (mode);
        for (size_t i = 0; i < std::size (kinds); ++i)
        {
            const auto& k = kinds[i];
            const auto centre = camera.modelToScreen (k.x, k.y, k.z, mode);
            const float r = ObjectRenderer::getObjectDiameter (k.z, camera.zoom, mode) / 2.0f;

            // Inside the body, left of the highlight and above the name.
            const auto inside = centre + juce::Point<float> (-0.7f * r, -0.2f * r);
            // Hue is compared because blending over black scales red, green and blue alike: a
            // faded or translucent colour gets darker but keeps its hue.
            EXPECT_NEAR (pixel (image, inside).getHue(), juce::Colour (k.colour).getHue(), 0.02f);
            EXPECT_GT (pixel (image, inside).getBrightness(), 0.3f);
            // The probe lies about 0.73 r from the centre, since 0.49 + 0.04 = 0.53 is the square
            // of that. hitTest works in canvas coordinates, so the screen point is converted back
            // first.
            EXPECT_EQ (renderer.hitTest (camera.screenToCanvas (inside), camera, objects(), mode, nullptr), uuids[i]);

            // Beyond the disc only the faint glow is drawn, and nothing hits.
            const auto outside = centre + juce::Point<float> (-1.15f * r, 0.0f);
            EXPECT_LT (pixel (image, outside).getBrightness(), pixel (image, inside).getBrightness() * 0.5f);
            EXPECT_EQ (renderer.hitTest (camera.screenToCanvas (outside), camera, objects(), mode, nullptr), "");
        }
    }
}

TEST_F (RendererFixture, DepthDecidesSizeFadeAndOrder)
{
    // Front view: z = 0 is 180 * zoom wide at full alpha, z = 1 is 24 * zoom wide at 30 %.
    EXPECT_FLOAT_EQ (ObjectRenderer::getObjectDiameter (0.0f, 0.5f, ViewMode::Front), 90.0f);
    EXPECT_FLOAT_EQ (ObjectRenderer::getObjectDiameter (1.0f, 0.5f, ViewMode::Front), 12.0f);
    EXPECT_FLOAT_EQ (ObjectRenderer::getObjectDiameter (1.0f, 0.5f, ViewMode::Isometric), 30.0f);

    add (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.0f);
    add (SpaceObjectType::WaveLooper, 0.8f, 0.5f, 1.0f);
    auto image = render (ViewMode::Front);
    const auto nearPixel = pixel (image, camera.modelToScreen (0.5f, 0.5f, 0.0f, ViewMode::Front) + juce::Point<float> (-30.0f, -10.0f));
    // The offsets are fixed pixels but the discs scale with zoom. This disc has a radius of 12 *
    // zoom, so 5 px left of its centre is inside it only while zoom is above about 0.42.
    const auto farPixel = pixel (image, camera.modelToScreen (0.8f, 0.5f, 1.0f, ViewMode::Front) + juce::Point<float> (-5.0f, 0.0f));
    EXPECT_GT (nearPixel.getBrightness(), farPixel.getBrightness() * 2.0f);

    // Isometric: the object with the larger x - z lies in front and is drawn over the other,
    // although it comes first in child order. Their discs overlap around canvas (0, -220).
    objects().removeAllChildren (nullptr);
    // x - z is 0.10 for this one and -0.10 for the next, so drawing in plain child order would put
    // the wrong colour on top.
    add (SpaceObjectType::StepSequencer, 0.55f, 0.6f, 0.45f);
    add (SpaceObjectType::WaveLooper, 0.45f, 0.5f, 0.55f);
    image = render (ViewMode::Isometric);
    const float hue = pixel (image, camera.canvasToScreen ({ 0.0f, -220.0f })).getHue();
    // The front disc may let some of the other through, so the nearer hue counts: about 0.83 for
    // the sequencer and 0.54 for the looper, with the divide near 0.69.
    EXPECT_LT (std::abs (hue - juce::Colour (0xffff00ff).getHue()), std::abs (hue - juce::Colour (0xff00bfff).getHue()));
}

TEST_F (RendererFixture, PathsDrawAndHitByPointAndSegment)
{
    auto path = scene.addPath ({ { 0, 0.2f, 0.5f, 0.5f }, { 1, 0.8f, 0.5f, 0.5f } });
    const auto uuid = path[IDs::uuid].toString();
    auto image = render (ViewMode::Front);

    const auto a = camera.modelToScreen (0.2f, 0.5f, 0.5f, ViewMode::Front);
    const auto b = camera.modelToScreen (0.8f, 0.5f, 0.5f, ViewMode::Front);
    const auto mid = (a + b) / 2.0f;
    EXPECT_NEAR (pixel (image, mid).getHue(), juce::Colour (0xff00ced1).getHue(), 0.03f); // the line
    EXPECT_GT (pixel (image, a).getBrightness(), pixel (image, mid).getBrightness());     // the point

    struct Probe
    {
        juce::Point<float> canvasOffset;
        bool selected;
        juce::String hit;
        int point;
    };
    const auto pointA = camera.modelToCanvasOrtho (0.2f, 0.5f);
    const auto midCanvas = camera.modelToCanvasOrtho (0.5f, 0.5f);
    // An offset of (6, 6) is 6 units off the line's level but about 8.5 from the point, and a
    // selected path still reports the point there. The last two rows put the reach of a segment
    // between 7.5 and 8.5 units.
    const Probe probes[] = {
        { pointA + juce::Point<float> (6.0f, 6.0f), false, uuid, -1 },   // unselected: the path, no point
        { pointA + juce::Point<float> (6.0f, 6.0f), true, uuid, 0 },     // selected: its point
        { midCanvas + juce::Point<float> (0.0f, 7.5f), true, uuid, -1 }, // on the segment
        { midCanvas + juce::Point<float> (0.0f, 8.5f), true, "", -1 },   // just off it
    };
    for (const auto& p : probes)
    {
        if (p.selected)
            selection.select (uuid);
        else
            selection.deselectAll();
        // Starts at 99, so a result of -1 proves that hitTestPaths wrote it and didn't leave the
        // argument alone.
        int point = 99;
        EXPECT_EQ (renderer.hitTestPaths (p.canvasOffset, camera, objects(), ViewMode::Front, selection, point), p.hit);
        EXPECT_EQ (point, p.point);
    }

    // Objects never answer for paths, and a path point of a selected path wins over an object on it.
    auto object = add (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.5f);
    EXPECT_EQ (renderer.hitTest (pointA, camera, objects(), ViewMode::Front, nullptr), object[IDs::uuid].toString());
    int point = -1;
    // Relies on the path still being selected, as the last probe left it; a final row with
    // selected false would break this check. Both hit tests answer at this spot, so the order in
    // which a caller asks them matters.
    EXPECT_EQ (renderer.hitTestPaths (pointA, camera, objects(), ViewMode::Front, selection, point), uuid);
    EXPECT_EQ (point, 0);
}

TEST_F (RendererFixture, OverlaysIgnoreDegenerateInput)
{
    juce::Image image (juce::Image::RGB, 200, 200, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    const auto colour = juce::Colour (0xff00bfff);

    // Fewer than two peaks: nothing (no division by zero), nor for small discs.
    renderer.paintWaveformOverlay (g, 100, 100, 50, colour, { 0.8f }, 0.5f, true, 0.2f, 0.8f);
    renderer.paintWaveformOverlay (g, 100, 100, 7.9f, colour, std::vector<float> (256, 0.9f), 0.5f, true, 0.2f, 0.8f);
    renderer.paintStepSequencerOverlay (g, 100, 100, 50, colour, 0, nullptr, nullptr, 0, true);
    renderer.paintGranularOverlay (g, 100, 100, 50, colour, {}, 0.5f, 0.5f, false);
    // The count says 64 but the pointer is null, so nothing may be read on the strength of the
    // count alone.
    renderer.paintSpectrumField (g, 100, 100, 50, colour, nullptr, 64, 0.0f);
    renderer.paintGravityField (g, 100, 100, 50, colour, 0.01f);
    const float quiet[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    renderer.paintSpectrumField (g, 100, 100, 50, colour, quiet, 4, 0.0f);

    // One scan covers all the calls above, since they share the image. It samples every fourth
    // pixel, 50 x 50 = 2500 points, and stops at the first that isn't black.
    for (int y = 0; y < 200; y += 4)
        for (int x = 0; x < 200; x += 4)
            ASSERT_EQ (image.getPixelAt (x, y).getARGB(), 0xff000000) << x << "," << y;

    // Two peaks are enough for an envelope.
    renderer.paintWaveformOverlay (g, 100, 100, 50, colour, { 1.0f, 1.0f }, 0.0f, false, 0.0f, 1.0f);
    EXPECT_GT (image.getPixelAt (100, 80).getBrightness(), 0.2f);
}

TEST_F (RendererFixture, LiveOverlaysFollowTheEngine)
{
    // Every kind playing, with a file, in the engine's graph.
    const auto file = scene.rampFile (24000);
    auto looper = add (SpaceObjectType::WaveLooper, 0.2f, 0.5f, 0.2f);
    auto sequencer = add (SpaceObjectType::StepSequencer, 0.5f, 0.5f, 0.2f);
    auto cloud = add (SpaceObjectType::GrainCloud, 0.8f, 0.5f, 0.2f);
    for (auto* node : { &looper, &sequencer, &cloud })
        node->setProperty (IDs::audioFile, file.getFullPathName(), nullptr);
    looper.setProperty (IDs::loopStart, 0.25, nullptr);
    scene.startPlaying (40);

    const auto plain = render (ViewMode::Front);
    const auto live = render (ViewMode::Front, &scene.engine);

    for (const auto* node : { &looper, &sequencer, &cloud })
    {
        const auto centre = camera.modelToScreen ((*node)[IDs::posX], (*node)[IDs::posY], (*node)[IDs::posZ], ViewMode::Front);
        const float r = ObjectRenderer::getObjectDiameter (0.2f, camera.zoom, ViewMode::Front) / 2.0f;
        int changed = 0;
        // Takes every second pixel of the square around the disc: a radius of 40 gives about 40 x
        // 40 = 1600 samples, of which more than 20 must differ.
        for (int y = (int) (centre.y - r); y < (int) (centre.y + r); y += 2)
            for (int x = (int) (centre.x - r); x < (int) (centre.x + r); x += 2)
                changed += plain.getPixelAt (x, y) != live.getPixelAt (x, y) ? 1 : 0;
        EXPECT_GT (changed, 20) << (*node)[IDs::type].toString();
    }
}

TEST_F (RendererFixture, ATravellingObjectIsADotOnItsPathWhereTheEngineSaysItIs)
{
    // An L of three points, given out of index order; the path is drawn in index order.
    auto path = scene.addPath ({ { 2, 0.5f, 0.9f, 0.5f }, { 0, 0.1f, 0.5f, 0.5f }, { 1, 0.5f, 0.5f, 0.5f } });
    auto follower = add (SpaceObjectType::WaveLooper, 0.3f, 0.2f, 0.1f);
    follower.setProperty (IDs::audioFile, scene.dcFile().getFullPathName(), nullptr);
    follower.setProperty (IDs::linkedPathUUID, path[IDs::uuid], nullptr);
    follower.setProperty (IDs::pathFollowing, true, nullptr);
    scene.startPlaying (0);
    scene.device.render (703); // three quarters of the 10 s pass
    float t = 0.0f;
    ASSERT_TRUE (scene.engine.getPathTraversalPosition (follower[IDs::uuid].toString(), t));
    // The sums below hold only on the second segment, so the test stops here if the object is
    // still on the first.
    ASSERT_GT (t, 0.5f);

    // Half-way along the points is index 1; t in the second half lies on the segment from 1 to 2.
    camera.fitToViewport (1000.0f, 600.0f, ViewMode::Front);
    // Maps t from 0.5..1 to 0..1 along that segment: t = 0.75 gives e = 0.5, so the dot is
    // expected at y = 0.7 and the comparison point, 0.3 of the segment back, at y = 0.58.
    const auto e = 2.0f * t - 1.0f;
    const auto dot = camera.modelToScreen (0.5f, 0.5f + 0.4f * e, 0.5f, ViewMode::Front);
    const auto elsewhere = camera.modelToScreen (0.5f, 0.5f + 0.4f * (e - 0.3f), 0.5f, ViewMode::Front);

    auto paintPath = [&] (AudioEngine* engine) {
        juce::Image image (juce::Image::RGB, 1000, 600, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Paints the path alone, so the follower's own disc can't cover the dot or colour the
        // samples.
        renderer.paintPathObject (g, camera, path, juce::Colour (0xff00ced1), false, ViewMode::Front, engine, -1);
        return image;
    };
    const auto live = paintPath (&scene.engine);
    const auto plain = paintPath (nullptr);
    EXPECT_GT (pixel (live, dot).getBrightness(), 0.7f) << "white at 0.6 over the line";
    EXPECT_LT (pixel (plain, dot).getBrightness(), 0.5f) << "the line alone";
    EXPECT_EQ (pixel (live, elsewhere), pixel (plain, elsewhere)) << "one dot, only where the object is";
    // Both ends of this segment have x = 0.5, so it runs vertically and stepping 6.5 px sideways
    // leaves the line as well as the dot.
    EXPECT_EQ (pixel (live, dot + juce::Point<float> (6.5f, 0.0f)), juce::Colour (0xff000000)) << "5 px across";

    // A path of one point carries no dot.
    while (path.getNumChildren() > 1)
        path.removeChild (0, nullptr);
    // Removing from the front leaves the point given last, at (0.5, 0.5), away from where the dot
    // was.
    const auto single = paintPath (&scene.engine);
    EXPECT_EQ (pixel (single, dot), juce::Colour (0xff000000));
}

TEST_F (RendererFixture, NamesNeedADiscWiderThan20AndStayWithinIt)
{
    const auto colour = juce::Colour (0xff0000aa);
    auto disc = [&] (float size, const juce::String& name) {
        juce::Image image (juce::Image::RGB, 200, 200, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        renderer.paintObject (g, 100.0f, 100.0f, size, colour, name, false);
        return image;
    };
    auto sameImage = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    EXPECT_TRUE (sameImage (disc (20.0f, "Looper"), disc (20.0f, {}))) << "20 px: no name";
    EXPECT_FALSE (sameImage (disc (20.5f, "Looper"), disc (20.5f, {}))) << "just over 20 px: the name";

    // A name too long for the disc is cut to its width: light text only between its left and right.
    const auto image = disc (60.0f, "A very long name for such a small looper");
    int inside = 0, outside = 0;
    for (int y = 112; y < 128; ++y) // the name's row, 0.7 of the way down the disc
        for (int x = 30; x < 170; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The disc's blue has a brightness of about 0.67, over the limit, but full saturation;
            // the second condition keeps it from counting as text.
            const auto light = p.getBrightness() > 0.45f && p.getSaturation() < 0.5f;
            (x >= 70 && x < 130 ? inside : outside) += light ? 1 : 0;
        }
    // Proves that text was drawn at all; without it, a missing name would also give zero outside.
    EXPECT_GT (inside, 20);
    EXPECT_EQ (outside, 0);
}
} // namespace
