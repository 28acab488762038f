/*
 * Tests how the canvas loads a background image in the background and what it then paints. Each
 * test writes image files into the scene's folder, sets a path on the active space and waits for
 * the load to finish. It then checks the image the canvas holds, and in some cases a pixel of the
 * rendered scene. A load that fails also counts as finished, and must leave no image.
 */
#include <gtest/gtest.h>

#include "CanvasScene.h"
#include "support/EncodedImages.h"
#include "ui/canvas/BackgroundImageLoader.h"

#include <sys/stat.h>

namespace
{
using canvastest::CanvasScene;

struct BackgroundImage : ::testing::Test
{
    // Declared first because the two references below are bound to parts of it.
    CanvasScene scene;
    SpatialCanvas& canvas = scene.canvas;
    const juce::File& folder = scene.files.getFolder();

    // Full opacity lets the tests compare painted pixels with the picture's exact colours.
    BackgroundImage() { scene.space().setProperty (IDs::backgroundOpacity, 1.0, nullptr); }

    /** Shows the file as the active space's background and waits for its decode. */
    void show (const juce::File& file)
    {
        scene.space().setProperty (IDs::backgroundImage, file.getFullPathName(), nullptr);
        ASSERT_TRUE (canvas.finishBackgroundImageLoad (20000)) << file.getFileName();
    }

    /** The colour painted at a room position of the front view (on the back of the room). */
    juce::Colour shownAt (float x, float y)
    {
        const auto at = scene.screenOf (x, y, 0.5f);
        return scene.render().getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
    }
};

const juce::Colour canvasColour (0xff1a1a1a);
} // namespace

TEST_F (BackgroundImage, DamagedFilesShowNothingAndTheCanvasGoesOn)
{
    // A main grid line runs at x = 0.25, where the pixels are read, and could hide the bare canvas
    // colour.
    canvas.setGridVisible (false);
    const auto picture = encodedimages::quarters (64, 64, 64);
    const auto png = encodedimages::png (picture);
    const auto gif = encodedimages::gif (picture);
    const auto jpeg = encodedimages::jpeg (picture);

    const auto fifo = folder.getChildFile ("pipe.png");
    // Opening a pipe to read normally blocks until something opens it to write, and nothing here
    // does. A loader that simply opened it would hang.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto directory = folder.getChildFile ("folder.png");
    ASSERT_TRUE (directory.createDirectory());

    // The size given to huge.png has 46341 * 46341 = 2147488281 pixels, just above the largest
    // signed 32-bit integer, 2147483647.
    const juce::File cases[] {
        encodedimages::write (folder, "truncated.png", encodedimages::cut (png, png.getSize() / 2)),
        encodedimages::write (folder, "corrupt.png", encodedimages::corruptPngData (png, 20)),
        encodedimages::write (folder, "truncated.gif", encodedimages::cut (gif, gif.getSize() / 2)),
        encodedimages::write (folder, "truncated.jpg", encodedimages::cut (jpeg, jpeg.getSize() / 2)),
        encodedimages::write (folder, "huge.png", encodedimages::pngClaiming (46341, 46341)),
        fifo,
        directory,
    };

    const auto good = encodedimages::write (folder, "good.png", encodedimages::png (encodedimages::quarters (64, 64)));
    for (const auto& bad : cases)
    {
        // Showing the good image before each bad one proves that the bad file removed it, and that
        // loading still works after the previous failure.
        show (good);
        ASSERT_TRUE (canvas.getBackgroundImage().isValid());
        EXPECT_EQ (shownAt (0.25f, 0.75f), juce::Colours::red) << "the good image shows before " << bad.getFileName();

        show (bad);
        EXPECT_FALSE (canvas.getBackgroundImage().isValid()) << bad.getFileName();
        EXPECT_EQ (shownAt (0.25f, 0.75f), canvasColour) << bad.getFileName();
    }
}

TEST_F (BackgroundImage, ALargeImageIsKeptAtTheSizeTheScreenCanShow)
{
    const auto side = BackgroundImageLoader::maxKeptSideForDisplays();
    // With a side of 4096 the file is 4296 by 1024, and is kept at 4096 by about 976.
    const int width = side + 200, height = side / 4;
    const auto big = encodedimages::write (folder, "big.png", encodedimages::png (encodedimages::quarters (width, height)));
    show (big);
    const auto& kept = canvas.getBackgroundImage();
    ASSERT_TRUE (kept.isValid());
    EXPECT_EQ (kept.getWidth(), side);
    EXPECT_NEAR (kept.getHeight(), (double) height * side / width, 1.0);
    EXPECT_EQ (shownAt (0.75f, 0.25f), juce::Colours::white);
}

TEST_F (BackgroundImage, OnlyTheLatestPathIsShown)
{
    const auto big = encodedimages::write (folder, "big.png", encodedimages::png (encodedimages::quarters (2000, 2000)));
    const auto small = encodedimages::write (folder, "small.png", encodedimages::png (encodedimages::quarters (40, 20)));

    // The big one is still decoding when the path changes: its result must not come back.
    scene.space().setProperty (IDs::backgroundImage, big.getFullPathName(), nullptr);
    // Without this call the path could change before the canvas has acted on the big image.
    canvas.timerCallback();
    show (small);
    EXPECT_EQ (canvas.getBackgroundImage().getBounds(), juce::Rectangle<int> (40, 20));
    // Gives a late result time to arrive; the next callback would then take it in.
    juce::Thread::sleep (50);
    canvas.timerCallback();
    EXPECT_EQ (canvas.getBackgroundImage().getBounds(), juce::Rectangle<int> (40, 20));

    // A loader that goes while it decodes stops at once and leaves nothing behind.
    {
        BackgroundImageLoader loader (4096);
        loader.request (big.getFullPathName());
    }
}
