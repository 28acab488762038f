/*
 * Draws the inspector's small widgets into memory images and compares single pixels, and drives
 * their mouse handlers with hand-made events, without opening a window. Each image starts out
 * filled with one backdrop colour, so a pixel that still has it was not painted. Buttons are
 * painted through paintButton with hover and press passed in as flags, while the section header
 * goes through the ordinary component paint. The tests that paint or drag a table of cases build a
 * new widget per case, so no state carries over from one to the next.
 */
#include "ui/inspector/CollapsibleSectionHeader.h"
#include "ui/inspector/InspectorTabButton.h"
#include "ui/inspector/RightClickableSlider.h"
#include "ui/inspector/StepButton.h"
#include "ui/inspector/TransportIconButton.h"

#include <gtest/gtest.h>

namespace
{
// Differs from the greys, blues and reds the tests expect of a widget, so painted and unpainted
// pixels can be told apart.
const juce::Colour backdrop (0xff102030);

// The component needs its size set first, since the image takes its width and height. Passing true
// draws at full opacity, whatever alpha the component has, so colours can be compared exactly.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    c.paintEntireComponent (g, true);
    return image;
}

// A template because juce::Button keeps paintButton protected: the concrete type has to make it
// public. Calling it directly lets a test choose hover and press freely, without any real mouse
// state.
template <typename ButtonType>
juce::Image paintButtonOf (ButtonType& b, bool highlighted, bool down)
{
    juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (backdrop);
    b.paintButton (g, highlighted, down);
    return image;
}

// Both positions are in the component's own coordinates, since it is the event's component and its
// originator. The press time equals the event time and the click count is 1, so a drag differs
// from a click by the dragged flag and by downAt being elsewhere than at.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, downAt, now, 1, dragged);
}

// The match is exact: pixels blended at antialiased edges do not count, so text or a shape is
// found through at least one fully covered pixel. An empty area gives false.
bool anyPixelIn (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                return true;
    return false;
}

// Stops at the first pixel that differs; an empty area gives true, unlike in anyPixelIn.
bool allPixelsAre (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;
    return true;
}
} // namespace

// mouseDown is called directly, so the fold has to happen on the press, not on the release. The
// callback gets no argument and reads the header instead, which works because the state is changed
// before onToggle is called.
TEST (InspectorWidgets, SectionHeaderFoldsOnAnyButtonAndTheCallbackSeesTheNewState)
{
    CollapsibleSectionHeader header ("Sound");
    header.setSize (200, 20);
    EXPECT_FALSE (header.collapsed);

    std::vector<bool> seen;
    header.onToggle = [&] { seen.push_back (header.collapsed); };
    header.mouseDown (mouseEvent (header, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, { 5, 5 }, false));
    header.mouseDown (mouseEvent (header, { 5, 5 }, juce::ModifierKeys::rightButtonModifier, { 5, 5 }, false));
    // The left press goes from false to true, the right press back to false. A callback made
    // before the change would have recorded false, true.
    EXPECT_EQ (seen, (std::vector<bool> { true, false }));

    header.collapsed = true; // the owner's own write is silent
    header.repaint();
    // Still the two entries from the presses: writing the field calls nothing, so an owner can set
    // it without being called back.
    EXPECT_EQ (seen.size(), 2u);
}

// With a width of 120 the triangle is centred at 120 - 9 = 111, and with a height of 20 on row 10.
// For each state one probe lies inside the triangle and one outside it.
TEST (InspectorWidgets, SectionHeaderTriangleSitsNineFromTheRightAndPointsByState)
{
    // Long enough to run under the triangle if it were not cut off, which the strip check further
    // down relies on.
    CollapsibleSectionHeader header ("A title far too long to fit in the little width this header has been given");
    header.setSize (120, 20);
    const juce::Colour grey (0xff888888);

    // Expanded: the down triangle's wide edge is above the centre row; collapsed: right triangle's tip is right of it.
    auto expanded = paintOf (header);
    EXPECT_EQ (expanded.getPixelAt (111, 8), grey);  // cx = 111, cy = 10: row cy - 2 is inside the wide edge
    EXPECT_NE (expanded.getPixelAt (113, 12), grey); // below-right of the tip: empty
    header.collapsed = true;
    auto collapsed = paintOf (header);
    EXPECT_EQ (collapsed.getPixelAt (110, 10), grey); // inside the right-pointing triangle
    EXPECT_NE (collapsed.getPixelAt (113, 7), grey);

    // The title stops short of the triangle's 18 px strip and never paints a background.
    EXPECT_TRUE (anyPixelIn (expanded, { 0, 0, 102, 20 }, grey));
    // The title's room ends at 120 - 18 = 102. Columns 102 to 105 lie between that and the
    // triangle, so a colour other than the backdrop there would be title text running over.
    EXPECT_TRUE (allPixelsAre (expanded, { 102, 0, 4, 20 }, backdrop));
    EXPECT_EQ (expanded.getPixelAt (0, 0), backdrop);
}

// Pressing brightens the body by 0.1 whether the tab is active or not, and takes the place of the
// 0.05 for hover instead of adding to it. The accent at the top and the line at the bottom exclude
// each other: an active tab has the first, an idle one the second.
TEST (InspectorWidgets, TabColoursByActiveHoverAndPress)
{
    struct Case
    {
        bool active, highlighted, down;
        juce::Colour body;
        bool accent, bottomLine;
        juce::Colour text;
    };
    const juce::Colour activeBase (0xff3a3a3a), idleBase (0xff2a2a2a);
    const Case cases[] = {
        { false, false, false, idleBase, false, true, juce::Colour (0xff888888) },
        { false, true, false, idleBase.brighter (0.05f), false, true, juce::Colour (0xff888888) },
        { false, true, true, idleBase.brighter (0.1f), false, true, juce::Colour (0xff888888) },
        { true, false, false, activeBase, true, false, juce::Colour (0xffeeeeee) },
        { true, true, false, activeBase, true, false, juce::Colour (0xffeeeeee) }, // active: hover does not brighten
        { true, true, true, activeBase.brighter (0.1f), true, false, juce::Colour (0xffeeeeee) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (int (c.active)) + juce::String (int (c.highlighted)) + juce::String (int (c.down)));
        InspectorTabButton tab;
        tab.setButtonText ("Properties");
        tab.setSize (120, 28);
        tab.active = c.active;
        const auto image = paintButtonOf (tab, c.highlighted, c.down);
        // Column 4 is clear of the text and of the right edge, so it shows the body, the accent on
        // row 0 and the bottom line on row 27, the last of 28.
        EXPECT_EQ (image.getPixelAt (4, 10), c.body);
        // Comparing the equality with a flag checks both ways: the accent must be there when the
        // tab is active and missing when it is not.
        EXPECT_EQ (image.getPixelAt (4, 0) == juce::Colour (0xff00aaee), c.accent);
        EXPECT_EQ (image.getPixelAt (119, 10), juce::Colour (0xff222222));
        EXPECT_EQ (image.getPixelAt (4, 27) == juce::Colour (0xff222222), c.bottomLine);
        EXPECT_TRUE (anyPixelIn (image, { 20, 4, 80, 20 }, c.text));
    }
}

// The shapes of an icon are joined into one rectangle and compared by their edges. For stop these
// are 12.2 and 12.2 + 15.6 = 27.8, centred on 20; play runs from 14.6 to 27.2, so its middle is
// 20.9, a little right of the button's.
TEST (InspectorWidgets, IconShapesMatchTheirGeometryInAFortyPixelButton)
{
    const juce::Rectangle<float> b (0, 0, 40, 40);
    struct Case
    {
        int kind;
        juce::Rectangle<float> bounds;
    };
    const Case cases[] = {
        { TransportIconButton::play, { 14.6f, 11.0f, 12.6f, 18.0f } },
        { TransportIconButton::stop, { 12.2f, 12.2f, 15.6f, 15.6f } },
        { TransportIconButton::loop, { 6.2f, 9.65f, 27.6f, 20.7f } }, // ring ± stroke, widened by the arrowheads
        { TransportIconButton::record, { 11.6f, 11.6f, 16.8f, 16.8f } },
        { TransportIconButton::returnToStart, { 12.5f, 11.0f, 16.5f, 18.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        juce::Rectangle<float> got;
        for (const auto& shape : TransportIconButton::iconShapes (c.kind, b))
            got = got.isEmpty() ? shape.getBounds() : got.getUnion (shape.getBounds());
        EXPECT_NEAR (got.getX(), c.bounds.getX(), 0.01f);
        EXPECT_NEAR (got.getRight(), c.bounds.getRight(), 0.01f);
        if (c.kind != TransportIconButton::loop) // the loop's vertical extent is the ring's stroke
        {
            EXPECT_NEAR (got.getY(), c.bounds.getY(), 0.01f);
            EXPECT_NEAR (got.getBottom(), c.bounds.getBottom(), 0.01f);
        }
    }
    // A number without an icon yields an empty list; the colour test checks with the same number
    // that nothing is painted then.
    EXPECT_TRUE (TransportIconButton::iconShapes (5, b).empty());
}

// Kind and toggle state choose the colour first, and hover then brightens it by 0.4. Play stays
// grey even when on, record has two reds of its own, and loop and returnToStart turn from grey to
// blue.
TEST (InspectorWidgets, IconColourFollowsKindToggleAndHover)
{
    const juce::Colour grey (0xff777777), blue (0xff00aaee);
    struct Case
    {
        int kind;
        bool on, hover;
        juce::Colour colour;
        // Has to lie well inside the icon, where the fill covers the whole pixel. The loop is a
        // ring, so it is sampled at its side instead of in the middle.
        juce::Point<int> sample;
    };
    const Case cases[] = {
        { TransportIconButton::play, true, false, grey, { 20, 20 } }, // play never lights up
        { TransportIconButton::play, false, true, grey.brighter (0.4f), { 20, 20 } },
        { TransportIconButton::stop, false, false, grey, { 20, 20 } },
        { TransportIconButton::loop, false, false, grey, { 29, 17 } },
        { TransportIconButton::loop, true, false, blue, { 29, 17 } },
        { TransportIconButton::loop, true, true, blue.brighter (0.4f), { 29, 17 } },
        { TransportIconButton::returnToStart, false, false, grey, { 24, 20 } },
        { TransportIconButton::returnToStart, true, false, blue, { 24, 20 } },
        { TransportIconButton::record, false, false, juce::Colour (0xff882222), { 20, 20 } },
        { TransportIconButton::record, true, false, juce::Colour (0xffdd3333), { 20, 20 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.kind) + " on " + juce::String (int (c.on)) + " hover " + juce::String (int (c.hover)));
        TransportIconButton button (static_cast<TransportIconButton::IconKind> (c.kind));
        button.setSize (40, 40);
        button.setToggleState (c.on, juce::dontSendNotification);
        EXPECT_EQ (paintButtonOf (button, c.hover, false).getPixelAt (c.sample.x, c.sample.y), c.colour);
        EXPECT_EQ (paintButtonOf (button, c.hover, true).getPixelAt (c.sample.x, c.sample.y), c.colour); // pressing changes nothing
    }

    TransportIconButton unknown (static_cast<TransportIconButton::IconKind> (5));
    unknown.setSize (40, 40);
    // Even when highlighted nothing is drawn behind the missing icon, so the button has no
    // background of its own.
    EXPECT_TRUE (allPixelsAre (paintButtonOf (unknown, true, false), { 0, 0, 40, 40 }, backdrop));
}

// A 16 x 20 button has a frame one pixel wide, probed at two opposite corners, and an inner area
// of 14 x 18 that must be one flat colour. When off and not hovered the inside is left unpainted
// and the backdrop shows through.
TEST (InspectorWidgets, StepDrawsByToggleAndHover)
{
    struct Case
    {
        bool on, hover;
        juce::Colour inner;
    };
    const Case cases[] = {
        { true, false, juce::Colour (0xff00aaee) },
        { true, true, juce::Colour (0xff55ccff) },
        { false, true, juce::Colour (0xff3a3a3a) },
        { false, false, backdrop },
    };
    for (const auto& c : cases)
    {
        StepButton step;
        step.setSize (16, 20);
        step.setToggleState (c.on, juce::dontSendNotification);
        // The press flag must make no difference: both rounds expect the same pixels.
        for (auto down : { false, true })
        {
            const auto image = paintButtonOf (step, c.hover, down);
            EXPECT_EQ (image.getPixelAt (0, 0), juce::Colour (0xff555555));
            EXPECT_EQ (image.getPixelAt (15, 19), juce::Colour (0xff555555));
            EXPECT_TRUE (allPixelsAre (image, { 1, 1, 14, 18 }, c.inner));
        }
    }
}

TEST (InspectorWidgets, SliderIgnoresTheRightButtonAndTheWheel)
{
    struct Case
    {
        juce::ModifierKeys mods;
        bool moves;
    };
    const Case cases[] = { { juce::ModifierKeys::leftButtonModifier, true }, { juce::ModifierKeys::rightButtonModifier, false } };

    for (const auto& c : cases)
    {
        RightClickableSlider slider;
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setSize (200, 20);

        // Both are read right after the calls, with no message loop in between, so the callbacks
        // must come synchronously. The right button must cause neither of them, not just leave the
        // value alone.
        int dragStarts = 0, changes = 0;
        slider.onDragStart = [&] { ++dragStarts; };
        slider.onValueChange = [&] { ++changes; };

        const juce::Point<float> down (100, 10), to (180, 10);
        slider.mouseDown (mouseEvent (slider, down, c.mods, down, false));
        slider.mouseDrag (mouseEvent (slider, to, c.mods, down, true));
        slider.mouseUp (mouseEvent (slider, to, c.mods, down, true));

        EXPECT_EQ (slider.getValue() > 0.6, c.moves);
        EXPECT_EQ (dragStarts > 0, c.moves);
        EXPECT_EQ (changes > 0, c.moves);

        // Zeroed first, then given one large step upwards, which a plain JUCE slider would follow.
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = 1.0f;
        const auto before = slider.getValue();
        // Sent with no button held, because JUCE's slider ignores the wheel during a press anyway
        // and the check would then prove nothing.
        slider.mouseWheelMove (mouseEvent (slider, down, {}, down, false), wheel);
        EXPECT_EQ (slider.getValue(), before);
    }
}
