#include <gtest/gtest.h>

#include "CanvasScene.h"
#include "support/MessagePump.h"
#include "support/TestImages.h"

namespace
{
const juce::Colour blue (0xff0000ff), red (0xffff0000), green (0xff00ff00), canvasBackground (0xff1a1a1a);

/** b, r, g for the image's three colours, - for the canvas behind it. */
char classify (juce::Colour c)
{
    const std::pair<char, juce::Colour> known[] { { 'b', blue }, { 'r', red }, { 'g', green }, { '-', canvasBackground } };
    char nearest = '?';
    int best = 1 << 30;
    for (const auto& [name, colour] : known)
    {
        const auto d = std::abs (c.getRed() - colour.getRed()) + std::abs (c.getGreen() - colour.getGreen())
                       + std::abs (c.getBlue() - colour.getBlue());
        if (d < best)
            best = d, nearest = name;
    }
    return best < 60 ? nearest : '?';
}
} // namespace

// An image wider than the front wall (3.56:1) and the back wall (2.24:1 on the screen): blue at
// its left eighth, green at its right eighth, red between.
TEST (CanvasBackground, FitModesPlaceTheImageOnTheWallInBothViews)
{
    canvastest::CanvasScene scene;
    auto& canvas = scene.canvas;
    canvas.setGridVisible (false);

    juce::Image picture (juce::Image::RGB, 64, 18, true);
    picture.clear (picture.getBounds(), red);
    picture.clear ({ 0, 0, 8, 18 }, blue);
    picture.clear ({ 56, 0, 8, 18 }, green);
    const auto png = scene.files.getFolder().getChildFile ("wide.png");
    {
        juce::FileOutputStream out (png);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }
    auto space = scene.space();
    space.setProperty (IDs::backgroundOpacity, 1.0f, nullptr);
    space.setProperty (IDs::backgroundImage, png.getFullPathName(), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        canvas.timerCallback();
        return canvas.getBackgroundImage().isValid();
    },
                                    2000));

    // Probes on the wall, as (across, up) fractions: left, right and centre at mid height, then
    // near the top and the bottom.
    const juce::Point<float> probes[] { { 0.02f, 0.5f }, { 0.98f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.97f }, { 0.5f, 0.03f } };

    const struct
    {
        int fitMode;
        const char* seen; // at each probe
    } cases[] {
        { 0, "bgrrr" }, // stretched: every edge of the image on the wall's edge
        { 1, "rrrrr" }, // fill: the middle of the image covers the wall, its ends cut off
        { 2, "bgr--" }, // fit: the whole image, empty bands above and below
    };

    for (const auto mode : { ViewMode::Front, ViewMode::Isometric })
    {
        if (canvas.getViewMode() != mode)
            canvas.toggleViewMode();

        for (const auto& c : cases)
        {
            SCOPED_TRACE ((mode == ViewMode::Front ? "front, fit mode " : "isometric, fit mode ") + juce::String (c.fitMode));
            space.setProperty (IDs::backgroundFitMode, c.fitMode, nullptr);
            const auto image = scene.render();
            testimages::saveScreenshot (image, juce::String ("background-") + (mode == ViewMode::Front ? "front-" : "iso-")
                                                   + juce::String (c.fitMode) + ".png");

            juce::String seen;
            for (const auto& p : probes)
            {
                // The front wall is z = 0 seen straight on; the isometric view hangs the image on the back wall, z = 1.
                const auto at = scene.screenOf (p.x, p.y, mode == ViewMode::Front ? 0.0f : 1.0f);
                seen << classify (image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y)));
            }
            EXPECT_EQ (seen, c.seen);
        }
    }
}
