#include <gtest/gtest.h>

#include "model/Composition.h"
#include "model/IDs.h"
#include "model/Space.h"
#include "support/TestImages.h"
#include "ui/inspector/SyntheticMouse.h"
#include "ui/shell/SpaceTimeline.h"

#include <limits>

namespace
{
const juce::Colour background (0xff2a2a2a);
const juce::Colour ruler (0xff888888);

/** Equal within the rounding of a blend. */
::testing::AssertionResult near (juce::Colour actual, juce::Colour expected)
{
    if (std::abs (actual.getRed() - expected.getRed()) <= 2 && std::abs (actual.getGreen() - expected.getGreen()) <= 2
        && std::abs (actual.getBlue() - expected.getBlue()) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << actual.toString() << " vs " << expected.toString();
}

struct Timeline : ::testing::Test
{
    juce::UndoManager undo;
    Composition composition { undo };
    SpaceTimeline timeline { composition };
    const juce::Colour second { 0xff2080c0 };

    Timeline()
    {
        auto space = Space::createDefault ("Second", second);
        space.setProperty (IDs::duration, 5.5, nullptr); // 110 px
        composition.addSpace (space, -1);
        timeline.setSize (400, 80);
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::ARGB, 400, 80, true);
        juce::Graphics g (image);
        timeline.paintEntireComponent (g, false);
        return image;
    }

    /** How many pixels of the box differ from the background, grid columns left out. */
    static int inkIn (const juce::Image& image, juce::Rectangle<int> box)
    {
        int ink = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                ink += x % 20 != 0 && image.getPixelAt (x, y) != background ? 1 : 0;
        return ink;
    }
};
} // namespace

TEST_F (Timeline, RulerBarsAndPlayheadStandWhereTheSecondsPutThem)
{
    ASSERT_EQ (composition.getNumSpaces(), 2);
    timeline.setPlaybackPosition (2.5);
    const auto image = render();

    // A line every second (20 px) over the full height; nothing between.
    for (const auto x : { 0, 20, 80, 380 })
        EXPECT_EQ (image.getPixelAt (x, 75), ruler) << x;
    EXPECT_EQ (image.getPixelAt (21, 75), background);
    EXPECT_EQ (image.getPixelAt (19, 75), background);

    // Labels at 0, 5, 10 and 15 s, just right of their line; none at the other seconds.
    for (const auto t : { 0, 5, 10, 15 })
        EXPECT_GT (inkIn (image, { t * 20 + 2, 0, 16, 12 }), 5) << t << "s";
    for (const auto t : { 1, 3, 7, 12, 17 }) // (2 s holds the playhead)
        EXPECT_EQ (inkIn (image, { t * 20 + 2, 0, 16, 12 }), 0) << t << "s";

    // One bar per space from y = 14, 28 px apart, as long as its duration (the first one's 30 s
    // run past the edge), in its colour at 0.4 with its name in light text.
    const auto first = Space (composition.getSpaceState (0)).getColour();
    EXPECT_TRUE (near (image.getPixelAt (390, 26), background.overlaidWith (first.withAlpha (0.4f))));
    EXPECT_TRUE (near (image.getPixelAt (105, 54), background.overlaidWith (second.withAlpha (0.4f))));
    EXPECT_EQ (image.getPixelAt (113, 54), background) << "the second bar ends at 110 px";
    EXPECT_EQ (image.getPixelAt (105, 12), background) << "above the first bar";
    EXPECT_EQ (image.getPixelAt (105, 40), background) << "between the bars";
    EXPECT_EQ (image.getPixelAt (105, 68), background) << "below the last bar";
    float brightest = 0.0f;
    for (int y = 42; y < 66; ++y)
        for (int x = 4; x < 60; ++x)
            brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
    EXPECT_GT (brightest, 0.85f) << "the name";

    // The playhead: a white line over the full height at 2.5 s.
    for (const auto y : { 1, 30, 79 })
        EXPECT_EQ (image.getPixelAt (50, y), juce::Colour (0xffffffff)) << y;
    EXPECT_NE (image.getPixelAt (49, 75), juce::Colour (0xffffffff));
    EXPECT_NE (image.getPixelAt (51, 75), juce::Colour (0xffffffff));

    testimages::saveScreenshot (image, "space-timeline.png");
}

TEST_F (Timeline, APressPlacesThePlayheadAndADragStopsAtZero)
{
    EXPECT_EQ (timeline.getPlaybackPosition(), 0.0);
    timeline.mouseDown (syntheticMouseEvent (timeline, { 90.0f, 30.0f }));
    EXPECT_DOUBLE_EQ (timeline.getPlaybackPosition(), 4.5);
    timeline.mouseDrag (syntheticMouseEvent (timeline, { 130.0f, 30.0f }));
    EXPECT_DOUBLE_EQ (timeline.getPlaybackPosition(), 6.5);
    timeline.mouseDrag (syntheticMouseEvent (timeline, { -30.0f, 30.0f }));
    EXPECT_DOUBLE_EQ (timeline.getPlaybackPosition(), 0.0);
}

TEST_F (Timeline, StoredLengthsThatAreNoLengthDrawNoBar)
{
    for (const auto duration : { 0.0, -3.0, std::numeric_limits<double>::quiet_NaN() })
    {
        composition.getSpaceState (1).setProperty (IDs::duration, duration, nullptr);
        const auto image = render();
        EXPECT_EQ (image.getPixelAt (105, 54), background) << duration;
    }
    composition.getSpaceState (1).setProperty (IDs::duration, std::numeric_limits<double>::infinity(), nullptr);
    EXPECT_TRUE (near (render().getPixelAt (390, 54), background.overlaidWith (second.withAlpha (0.4f))));
}
