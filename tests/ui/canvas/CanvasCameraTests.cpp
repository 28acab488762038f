/*
 * Checks the camera's projections, fit and zoom against worked numbers, then uses the same camera
 * to find where grid lines must appear in a painted image. Room positions run from 0 to 1, are
 * projected to canvas units, and reach the screen through zoom and pan. The grid tests read pixels
 * at such projected points, so they depend on the projections being right.
 */
#include <gtest/gtest.h>

#include "ui/canvas/CanvasCamera.h"
#include "ui/canvas/GridRenderer.h"

namespace
{
TEST (CanvasCamera, ProjectionsPlaceTheRoomAndInvert)
{
    CanvasCamera camera;
    camera.panX = 37.0f;
    camera.panY = -12.0f;
    camera.zoom = 0.6f;

    struct Case
    {
        float x, y, z;
        juce::Point<float> iso, front;
    };
    // The figures follow isometric x = 800 * (x + z - 1), y = 400 * (x - z) - 400 * y, and front x
    // = 1422.22 * (x - 0.5), y = 800 * (0.5 - y). They are canvas units, so the pan and zoom set
    // above must not affect them.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, { -800.0f, 0.0f }, { -711.11115f, 400.0f } }, // floor left tip
        { 1.0f, 0.0f, 0.0f, { 0.0f, 400.0f }, { 711.11115f, 400.0f } },   // floor bottom tip
        { 1.0f, 0.0f, 1.0f, { 800.0f, 0.0f }, { 711.11115f, 400.0f } },
        { 0.5f, 0.5f, 0.5f, { 0.0f, -200.0f }, { 0.0f, 0.0f } }, // room centre
        { 0.25f, 1.0f, 0.75f, { 0.0f, -600.0f }, { -355.55557f, -400.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + "," + juce::String (c.y) + "," + juce::String (c.z));
        const auto iso = camera.modelToCanvas (c.x, c.y, c.z);
        EXPECT_NEAR (iso.x, c.iso.x, 1e-3f);
        EXPECT_NEAR (iso.y, c.iso.y, 1e-3f);
        const auto front = camera.modelToCanvasOrtho (c.x, c.y);
        EXPECT_NEAR (front.x, c.front.x, 1e-3f);
        EXPECT_NEAR (front.y, c.front.y, 1e-3f);

        // The two-argument form projects a floor point, at height 0. The inverse returns the
        // room's z in the point's y.
        const auto floor = camera.canvasToModel (camera.modelToCanvas (c.x, c.z));
        EXPECT_NEAR (floor.x, c.x, 1e-5f);
        EXPECT_NEAR (floor.y, c.z, 1e-5f);
        const auto wall = camera.canvasToModelOrtho (front);
        EXPECT_NEAR (wall.x, c.x, 1e-5f);
        EXPECT_NEAR (wall.y, c.y, 1e-5f);

        const auto back = camera.screenToCanvas (camera.canvasToScreen (iso));
        EXPECT_NEAR (back.x, iso.x, 1e-2f);
        EXPECT_NEAR (back.y, iso.y, 1e-2f);
    }

    // Screen = canvas * zoom + pan.
    const auto s = camera.canvasToScreen ({ 100.0f, 50.0f });
    EXPECT_FLOAT_EQ (s.x, 97.0f);
    EXPECT_FLOAT_EQ (s.y, 18.0f);

    // A raised point falls back to a different floor point: the height is lost.
    const auto raised = camera.canvasToModel (camera.modelToCanvas (0.5f, 0.5f, 0.5f));
    // The point (0.5, 0.5, 0.5) lands on canvas (0, -200), which on the floor is x = 0.25, z =
    // 0.75.
    EXPECT_FALSE (juce::approximatelyEqual (raised.x, 0.5f) && juce::approximatelyEqual (raised.y, 0.5f));
}

TEST (CanvasCamera, FitAndZoomLimits)
{
    struct Fit
    {
        float w, h;
        ViewMode mode;
        float zoom, panX, panY;
    };
    // The tighter side decides, with a margin of 0.9 (isometric) or 0.95 (front): 1000 by 400 in
    // front view gives 400 / 800 * 0.95 = 0.475. The isometric room reaches from -800 to 400 in
    // canvas y, so its middle, -200, moves panY down: 600 + 200 * 0.9 = 780.
    const Fit fits[] = {
        { 1600.0f, 1200.0f, ViewMode::Isometric, 0.9f, 800.0f, 780.0f },
        { 1000.0f, 400.0f, ViewMode::Front, 0.475f, 500.0f, 200.0f },
        { 1422.2223f, 2000.0f, ViewMode::Front, 0.95f, 711.11115f, 1000.0f },
        { 40.0f, 30.0f, ViewMode::Isometric, 0.0225f, 20.0f, 19.5f }, // below the zoom floor: not clamped
    };
    for (const auto& f : fits)
    {
        CanvasCamera camera;
        camera.fitToViewport (f.w, f.h, f.mode);
        EXPECT_NEAR (camera.zoom, f.zoom, 1e-5f);
        EXPECT_NEAR (camera.panX, f.panX, 1e-3f);
        EXPECT_NEAR (camera.panY, f.panY, 1e-3f);
    }

    // An empty viewport changes nothing.
    CanvasCamera camera;
    camera.fitToViewport (0.0f, 500.0f, ViewMode::Front);
    camera.fitToViewport (500.0f, -1.0f, ViewMode::Isometric);
    EXPECT_EQ (camera.zoom, 1.0f);
    EXPECT_EQ (camera.panX, 0.0f);

    struct Step
    {
        float from, factor, to;
    };
    // The result is held between 0.1 and 5: 4.5 * 1.25 = 5.625 becomes 5. A zoom already below the
    // floor, as a fit can leave it, rises to 0.1 at the first step.
    const Step steps[] = { { 4.5f, 1.25f, 5.0f }, { 0.11f, 0.8f, 0.1f }, { 0.02f, 1.25f, 0.1f }, { 1.0f, 0.8f, 0.8f } };
    for (const auto& s : steps)
    {
        camera.zoom = s.from;
        camera.panX = 3.0f;
        camera.adjustZoom (s.factor);
        EXPECT_FLOAT_EQ (camera.zoom, s.to);
        EXPECT_EQ (camera.panX, 3.0f); // zoom keeps the pan
    }
}

//==============================================================================================
/** Brightest channel value in a 3 by 3 neighbourhood (lines are anti-aliased). */
int brightnessNear (const juce::Image& image, juce::Point<float> p)
{
    // Only red is read. The window finds a line up to a pixel away from the rounded position.
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            best = juce::jmax (best, (int) image.getPixelAt (juce::roundToInt (p.x) + dx, juce::roundToInt (p.y) + dy).getRed());
    return best;
}

juce::Image paintGrid (const CanvasCamera& camera, ViewMode mode)
{
    // Cleared to black, so any red above 0 was painted by the grid.
    juce::Image image (juce::Image::RGB, 800, 600, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    GridRenderer().paint (g, image.getBounds(), camera, mode);
    return image;
}

TEST (GridRenderer, DrawsLayersInBothViewsAndFineGridOnlyAboveThreshold)
{
    for (const auto mode : { ViewMode::Front, ViewMode::Isometric })
    {
        SCOPED_TRACE ((int) mode);
        CanvasCamera camera;
        camera.fitToViewport (800.0f, 600.0f, mode);
        // The fit gives about 0.53 in front view and 0.45 in isometric, both above the limit for
        // the fine grid.
        ASSERT_GT (camera.zoom, 0.3f);

        // A room position on the view's plane (front: x, y; floor: x, z).
        const auto at = [&] (float a, float b) { return camera.modelToScreen (a, mode == ViewMode::Front ? b : 0.0f, b, mode); };
        const auto image = paintGrid (camera, mode);

        const int frame = brightnessNear (image, at (0.0f, 0.4f));
        const int main = brightnessNear (image, at (0.25f, 0.4f));
        const int fine = brightnessNear (image, at (0.1f, 0.4f));
        EXPECT_GT (frame, main);
        EXPECT_GT (main, fine);
        EXPECT_GT (fine, 0);
        // The middle of a fine cell must stay black. A single pixel is read here so that nearby
        // lines are not picked up.
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (at (0.05f, 0.45f).x), juce::roundToInt (at (0.05f, 0.45f).y)).getRed(), 0);
        EXPECT_EQ (brightnessNear (image, at (1.2f, 0.4f)), 0); // nothing outside the unit square

        // The limit itself hides the fine grid and 0.31 shows it. The lambda holds the camera by
        // reference, so the points it gives follow each new zoom.
        camera.zoom = 0.3f;
        EXPECT_EQ (brightnessNear (paintGrid (camera, mode), at (0.1f, 0.4f)), 0);
        camera.zoom = 0.31f;
        EXPECT_GT (brightnessNear (paintGrid (camera, mode), at (0.1f, 0.4f)), 0);
    }
}
} // namespace
