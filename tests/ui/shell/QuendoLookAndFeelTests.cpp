/*
 * Checks colours and drawing by calling the look-and-feel's draw methods on black images, or
 * painting whole components, and reading pixels back. Where a test draws through a Graphics
 * object, that object lives in a block of its own, so it is gone before pixels are read.
 * Translucent layers are expected as overlays on opaque black. Two further tests draw nothing: one
 * looks at the palette table, the other at the knob's value box and double click.
 */
#include "ui/shell/DraggableKnob.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
const juce::Colour black (0xff000000);

using testimages::blackImage;

// Compares channel by channel and leaves alpha out; the tolerance takes up 8-bit rounding and
// antialiasing.
void expectColourNear (juce::Colour actual, juce::Colour expected, int tolerance, const std::string& where)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << where << " " << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << where << " " << actual.toString() << " vs " << expected.toString();
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << where << " " << actual.toString() << " vs " << expected.toString();
}

/** Brightest pixel of an image, by the sum of its channels. */
juce::Colour brightestPixel (const juce::Image& image)
{
    // Black is the floor and the comparison is strict, so an image with nothing drawn gives black.
    // Antialiased edges over black are dimmer than the ink, so for text the brightest pixel is the
    // text colour itself, provided one pixel lies wholly within a stroke.
    juce::Colour best = black;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            if (c.getRed() + c.getGreen() + c.getBlue() > best.getRed() + best.getGreen() + best.getBlue())
                best = c;
        }
    return best;
}
} // namespace

TEST (QuendoLookAndFeel, PaletteByColourId)
{
    QuendoLookAndFeel lnf;

    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // Compared as whole ARGB values, so a transparent background (0x00000000) is not mistaken for
    // the opaque black (0xff000000) behind sliders.
    const Case cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff2a2a2a },
        { juce::Label::textColourId, 0xffeeeeee },
        { juce::Label::backgroundColourId, 0x00000000 },
        { juce::TextButton::buttonColourId, 0xff4a4a4a },
        { juce::TextButton::buttonOnColourId, 0xff5599dd },
        { juce::TextButton::textColourOffId, 0xffeeeeee },
        { juce::TextButton::textColourOnId, 0xffeeeeee },
        { juce::ToggleButton::textColourId, 0xffeeeeee },
        { juce::ToggleButton::tickColourId, 0xffdd8844 },
        { juce::Slider::thumbColourId, 0xffdd8844 },
        { juce::Slider::rotarySliderFillColourId, 0xff5599dd },
        { juce::Slider::rotarySliderOutlineColourId, 0xff4a4a4a },
        { juce::Slider::trackColourId, 0xff5599dd },
        { juce::Slider::backgroundColourId, 0xff000000 },
        { juce::ComboBox::backgroundColourId, 0xff333333 },
        { juce::ComboBox::textColourId, 0xffeeeeee },
        { juce::ComboBox::outlineColourId, 0xff4a4a4a },
        { juce::ComboBox::arrowColourId, 0xff888888 },
        { juce::PopupMenu::backgroundColourId, 0xff333333 },
        { juce::PopupMenu::textColourId, 0xffeeeeee },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff5599dd },
        { juce::PopupMenu::highlightedTextColourId, 0xffeeeeee },
        { juce::TextEditor::backgroundColourId, 0xff333333 },
        { juce::TextEditor::textColourId, 0xffeeeeee },
        { juce::TextEditor::outlineColourId, 0xff4a4a4a },
        { juce::TextEditor::focusedOutlineColourId, 0xff5599dd },
        { juce::ScrollBar::thumbColourId, 0xff4a4a4a },
        { juce::ScrollBar::backgroundColourId, 0x00000000 },
        { juce::ListBox::backgroundColourId, 0xff2a2a2a },
        { juce::ListBox::textColourId, 0xffeeeeee },
    };

    for (const auto& c : cases)
        EXPECT_EQ (lnf.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << std::hex << c.id;

    // Ids the palette leaves alone keep the dark scheme of the base.
    juce::LookAndFeel_V4 dark;
    // The casts give the list one element type, since each id belongs to an enum of its own class.
    // The expected colours come from a fresh LookAndFeel_V4 and are not written out here.
    for (const auto id : { (int) juce::TextEditor::highlightColourId, (int) juce::CaretComponent::caretColourId,
                           (int) juce::AlertWindow::backgroundColourId })
        EXPECT_EQ (lnf.findColour (id), dark.findColour (id)) << "colour id 0x" << std::hex << id;
}

TEST (QuendoLookAndFeel, LinearSliderHalosBySizeColourAndOrder)
{
    QuendoLookAndFeel lnf;

    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        std::optional<juce::var> lfo, gravity; // absent: the property is not set
        float diameter;                        // 0: no halo
        juce::Colour colour;                   // what the middle of the halo shows over black
    };

    const auto blue = juce::Colour (0xff5599dd), orange = juce::Colour (0xffdd8844);
    // The expected values follow one rule on the size v of the property, sign ignored: diameter 16
    // + 8v and alpha 0.15 + 0.6v, held at 1. So 0.5 gives 20 px and 0.45, -0.25 gives 18 px and
    // 0.3, and 2 gives 32 px with an alpha of 1.35 cut to 1: growth goes on after the halo is
    // opaque.
    const Case cases[] = {
        { "lfo 0.5", juce::Slider::LinearHorizontal, 0.5, {}, 20.0f, black.overlaidWith (blue.withAlpha (0.45f)) },
        { "lfo -0.5", juce::Slider::LinearHorizontal, -0.5, {}, 20.0f, black.overlaidWith (blue.withAlpha (0.45f)) },
        { "lfo 1", juce::Slider::LinearVertical, 1.0, {}, 24.0f, black.overlaidWith (blue.withAlpha (0.75f)) },
        { "gravity 2 (opaque, still growing)", juce::Slider::LinearHorizontal, {}, 2.0, 32.0f, orange },
        { "gravity -0.25", juce::Slider::LinearVertical, {}, -0.25, 18.0f, black.overlaidWith (orange.withAlpha (0.3f)) },
        { "both: gravity over lfo", juce::Slider::LinearHorizontal, 0.5, 0.5, 20.0f,
          black.overlaidWith (blue.withAlpha (0.45f)).overlaidWith (orange.withAlpha (0.45f)) },
        { "none", juce::Slider::LinearHorizontal, {}, {}, 0.0f, black },
        { "void values", juce::Slider::LinearHorizontal, juce::var(), juce::var(), 0.0f, black },
        { "other style", juce::Slider::LinearBar, 1.0, 1.0, 0.0f, black },
    };

    for (const auto& c : cases)
    {
        juce::Slider slider;
        slider.setLookAndFeel (&lnf);
        // Hide track and thumb so only the halos show.
        for (const auto id : { juce::Slider::thumbColourId, juce::Slider::trackColourId, juce::Slider::backgroundColourId })
            slider.setColour (id, juce::Colours::transparentBlack);
        if (c.lfo)
            slider.getProperties().set ("lfoActive", *c.lfo);
        if (c.gravity)
            slider.getProperties().set ("gravityActive", *c.gravity);

        // A thin slider area in a taller image, value point at (100, 50).
        auto image = blackImage (200, 100);
        {
            juce::Graphics g (image);
            // Both calls put the value point at (100, 50): the vertical area spans x 98 to 102
            // with the position at y 50, the horizontal one y 48 to 52 with it at x 100. For the
            // vertical one the minimum lies at the bottom, so its position is 100 and the
            // maximum's 0.
            if (c.style == juce::Slider::LinearVertical)
                lnf.drawLinearSlider (g, 98, 0, 4, 100, 50.0f, 100.0f, 0.0f, c.style, slider);
            else
                lnf.drawLinearSlider (g, 0, 48, 200, 4, 100.0f, 0.0f, 200.0f, c.style, slider);
        }

        // Middle of the halo: off the slider area, inside the smallest halo.
        const auto sampleY = 50 - 6;
        expectColourNear (image.getPixelAt (c.style == juce::Slider::LinearVertical ? 94 : 100,
                                            c.style == juce::Slider::LinearVertical ? 50 : sampleY),
                          c.colour, 2, c.name);

        // Cases without a halo sample black, so `full` would be 0 and the division below
        // meaningless.
        if (c.diameter > 0.0f)
        {
            // Diameter: the halo's coverage summed along the column through its centre.
            const auto full = (float) image.getPixelAt (100, sampleY).getBrightness();
            // Pixels cut by the halo's edge count as fractions of `full`. The 7 rows from 47 to 53
            // are skipped and added back as 7 below: for a 20 px halo about 13 are counted, and 13
            // + 7 = 20.
            float covered = 0.0f;
            for (int y = 0; y < image.getHeight(); ++y)
                if (std::abs (y - 50) > 3) // skip the slider area
                    covered += image.getPixelAt (100, y).getBrightness() / full;
            EXPECT_NEAR (covered + 7.0f, c.diameter, 0.8f) << c.name;
        }
    }
}

TEST (QuendoLookAndFeel, HalosLieOverTheThumb)
{
    QuendoLookAndFeel lnf;
    juce::Slider slider;
    slider.setLookAndFeel (&lnf);
    slider.getProperties().set ("lfoActive", 0.5);

    auto image = blackImage (200, 40);
    {
        juce::Graphics g (image);
        // The area's middle is y 20 and its track 4 px thick, so the sample at y 16 is clear of
        // the track but within the 10 px radius of a halo for 0.5. A halo drawn first would leave
        // the thumb's plain orange there.
        lnf.drawLinearSlider (g, 0, 10, 200, 20, 100.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    }
    // Centre of the thumb, 3 px above the track: orange thumb under the translucent blue halo.
    expectColourNear (image.getPixelAt (100, 16), juce::Colour (0xffdd8844).overlaidWith (juce::Colour (0xff5599dd).withAlpha (0.45f)), 2, "thumb");
    slider.setLookAndFeel (nullptr);
}

TEST (QuendoLookAndFeel, LinearTrackThicknessFollowsTheArea)
{
    QuendoLookAndFeel lnf;
    juce::Slider slider;
    slider.setLookAndFeel (&lnf);
    // White makes a fully covered pixel count as 1, so the brightness summed down a column is the
    // track's thickness in pixels.
    slider.setColour (juce::Slider::backgroundColourId, juce::Colours::white);

    struct Case
    {
        int height;
        float thickness;
    };
    // The expected thickness is a quarter of the height, at most 4: 8 gives 2, 12 gives 3, while
    // 20 and 40 would give 5 and 10 and are held at 4.
    for (const auto c : { Case { 20, 4.0f }, Case { 12, 3.0f }, Case { 40, 4.0f }, Case { 8, 2.0f } })
    {
        auto image = blackImage (200, 60);
        {
            juce::Graphics g (image);
            lnf.drawLinearSlider (g, 0, 10, 200, c.height, 20.0f, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        }
        float covered = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            covered += image.getPixelAt (150, y).getBrightness();
        EXPECT_NEAR (covered, c.thickness, 0.15f) << "height " << c.height;
        // The unfilled part of the track is the slider's background colour, the filled part its track colour.
        expectColourNear (image.getPixelAt (10, 10 + c.height / 2), juce::Colour (0xff5599dd), 2, "value track");
    }
    slider.setLookAndFeel (nullptr);
}

TEST (QuendoLookAndFeel, RotarySliderArcsAndThumb)
{
    QuendoLookAndFeel lnf;
    juce::Slider slider;
    slider.setLookAndFeel (&lnf);

    // Angles run clockwise from the top, so the sweep goes from lower left over the top (2 pi,
    // position 0.5) to lower right, 1.6 pi in all.
    const auto start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    const juce::Point<float> centre (50.0f, 50.0f);
    const auto q = 46.0f; // radius 48 less half the 4 px line

    struct Case
    {
        float position;
        bool valueArc;
    };
    for (const auto c : { Case { 0.0f, false }, Case { 0.5f, true }, Case { 1.0f, true } })
    {
        auto image = blackImage (100, 100);
        {
            juce::Graphics g (image);
            lnf.drawRotarySlider (g, 0, 0, 100, 100, c.position, start, end, slider);
        }
        const auto at = [&] (float radius, float angle) { return image.getPixelAt ((int) centre.getPointOnCircumference (radius, angle).x, (int) centre.getPointOnCircumference (radius, angle).y); };

        const auto v = start + c.position * (end - start);
        // The 4 px arc line covers radii 44 to 48; 42 lies inside it, where the thumb shows but
        // the arc does not. At position 0.5 that is about pixel (50, 8).
        expectColourNear (at (q - 4.0f, v), juce::Colour (0xffdd8844), 8, "thumb at " + std::to_string (c.position));
        // Just before the end the arc shows the outline, or the value when the knob is full.
        expectColourNear (at (q, end - 0.1f), c.position >= 1.0f ? juce::Colour (0xff5599dd) : juce::Colour (0xff4a4a4a), 8, "arc end");

        // Of the colours drawn here just the value blue has a blue channel above 0xc0 (0xdd,
        // against 0x4a for the outline and 0x44 for the thumb), so one such pixel proves a value
        // arc. At position 0 there must be none, not even a dot.
        bool anyBlue = false;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                anyBlue = anyBlue || image.getPixelAt (x, y).getBlue() > 0xc0;
        EXPECT_EQ (anyBlue, c.valueArc) << "position " << c.position;
    }
    slider.setLookAndFeel (nullptr);
}

TEST (QuendoLookAndFeel, ButtonBackgroundByState)
{
    QuendoLookAndFeel lnf;
    juce::TextButton button ("B");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 60, 30);

    const auto base = juce::Colour (0xff406080);
    struct Case
    {
        bool highlighted, down;
        juce::Colour fill;
    };
    // Down takes precedence: with both flags set the fill is brighter by 0.1, not by 0.15.
    for (const auto c : { Case { false, false, base }, Case { true, false, base.brighter (0.05f) },
                          Case { false, true, base.brighter (0.1f) }, Case { true, true, base.brighter (0.1f) } })
    {
        auto image = blackImage (60, 30);
        {
            juce::Graphics g (image);
            lnf.drawButtonBackground (g, button, base, c.highlighted, c.down);
        }
        expectColourNear (image.getPixelAt (30, 15), c.fill, 1, "fill");
        expectColourNear (image.getPixelAt (30, 0), juce::Colour (0xff4a4a4a).brighter (0.1f), 2, "outline");
    }

    // A transparent button colour draws nothing at all.
    auto image = blackImage (60, 30);
    {
        juce::Graphics g (image);
        lnf.drawButtonBackground (g, button, juce::Colours::transparentBlack, true, true);
    }
    EXPECT_EQ (brightestPixel (image), black);
    button.setLookAndFeel (nullptr);
}

TEST (QuendoLookAndFeel, FlatTextButtonTextColours)
{
    QuendoLookAndFeel lnf;
    juce::TextButton button ("MMMM");
    button.setLookAndFeel (&lnf);
    button.setBounds (0, 0, 120, 40);
    // With a transparent button colour the text is expected grey at rest and light when hovered or
    // pressed.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    struct Case
    {
        bool enabled, highlighted, down;
        juce::Colour colour;
    };
    // The disabled case sets both other flags to show that being disabled outranks them: grey at
    // 0.3 alpha over black, about 0x29 per channel.
    for (const auto c : { Case { true, false, false, juce::Colour (0xff888888) },
                          Case { true, true, false, juce::Colour (0xffeeeeee) },
                          Case { true, false, true, juce::Colour (0xffeeeeee) },
                          Case { false, true, true, black.overlaidWith (juce::Colour (0xff888888).withAlpha (0.3f)) } })
    {
        button.setEnabled (c.enabled);
        auto image = blackImage (120, 40);
        {
            juce::Graphics g (image);
            lnf.drawButtonText (g, button, c.highlighted, c.down);
        }
        expectColourNear (brightestPixel (image), c.colour, 3, "enabled " + std::to_string (c.enabled));
    }
    button.setLookAndFeel (nullptr);
}

TEST (QuendoLookAndFeel, LabelsDrawInThePlainFontWhateverTheirOwn)
{
    QuendoLookAndFeel lnf;
    const auto paint = [&] (juce::Label& label) {
        label.setLookAndFeel (&lnf);
        label.setBounds (0, 0, 120, 24);
        auto image = blackImage (120, 24);
        {
            juce::Graphics g (image);
            label.paintEntireComponent (g, false);
        }
        label.setLookAndFeel (nullptr);
        return image;
    };

    juce::Label plain ("plain", "Level 12");
    juce::Label bold ("bold", "Level 12");
    bold.setFont (juce::Font (20.0f, juce::Font::bold));
    const auto a = paint (plain), b = paint (bold);

    int differing = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 120; ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
    expectColourNear (brightestPixel (a), juce::Colour (0xffeeeeee), 3, "label text");

    // Disabled labels are not dimmed.
    plain.setEnabled (false);
    // Text at half alpha would come out near 0x77 instead of 0xee, far outside the tolerance.
    expectColourNear (brightestPixel (paint (plain)), juce::Colour (0xffeeeeee), 3, "disabled label");
}

TEST (QuendoLookAndFeel, ScrollbarThumbByMouseState)
{
    QuendoLookAndFeel lnf;
    juce::ScrollBar bar (true);
    const auto grey = juce::Colour (0xff4a4a4a);

    struct Case
    {
        bool over, down;
        juce::Colour colour;
    };
    // A press outranks hovering, and stays in force with the pointer off the bar, as in a drag
    // that has left it.
    for (const auto c : { Case { false, false, grey }, Case { true, false, grey.brighter (0.1f) },
                          Case { true, true, grey.brighter (0.2f) }, Case { false, true, grey.brighter (0.2f) } })
    {
        auto image = blackImage (12, 100);
        {
            juce::Graphics g (image);
            // The thumb runs from y 20 to 60: the samples at y 40 are level with its middle, the
            // one at y 10 hits the bare track above it.
            lnf.drawScrollbar (g, bar, 0, 0, 12, 100, true, 20, 40, c.over, c.down);
        }
        expectColourNear (image.getPixelAt (6, 40), c.colour, 1, "thumb");
        EXPECT_EQ (image.getPixelAt (6, 10), black) << "no track fill";
        EXPECT_EQ (image.getPixelAt (1, 40), black) << "thumb inset by 2";
    }
}

TEST (DraggableKnob, RotaryWithValueBoxAndDoubleClickToDefault)
{
    DraggableKnob knob ("Knob");
    EXPECT_EQ (knob.getName(), "Knob");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getTextBoxWidth(), 50);
    EXPECT_EQ (knob.getTextBoxHeight(), 16);
    EXPECT_TRUE (knob.isTextBoxEditable());

    knob.setRange (0.0, 1.0);
    // Starts away from 0.5 so that the double click is a real change; a slider set to the value it
    // already has notifies nobody.
    knob.setValue (0.9, juce::dontSendNotification);
    int changes = 0;
    knob.onValueChange = [&] { ++changes; };

    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &knob, &knob, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false);
    // Calls the handler directly; no message loop runs before `changes` is read, so a notification
    // sent later would leave it at 0.
    knob.mouseDoubleClick (click);
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.5);
    EXPECT_EQ (changes, 1) << "notified synchronously";
}

TEST (QuendoLookAndFeel, AlertIconsStayInsideTheBoxLeftOfTheTitle)
{
    QuendoLookAndFeel lnf;
    // The alert gets no look-and-feel of its own and so paints with the default one, which is
    // shared by the whole process and has to be reset before `lnf` is destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&lnf);

    const struct
    {
        const char* title;
        const char* message;
        juce::MessageBoxIconType icon;
    } cases[] {
        { "Open Failed", "The session folder /home/user/Sessions/Broken.quendo could not be read: session.json is missing.",
          juce::MessageBoxIconType::WarningIcon },
        { "Recording Error", "Could not create the folder", juce::MessageBoxIconType::WarningIcon },
        { "Update Available", "Tolvo 1.2.0 is available. You're running version 1.0.0.", juce::MessageBoxIconType::InfoIcon },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        std::unique_ptr<juce::AlertWindow> alert (lnf.createAlertWindow (c.title, c.message, "OK", {}, {}, c.icon, 1, nullptr));
        const auto image = alert->createComponentSnapshot (alert->getLocalBounds());
        testimages::saveScreenshot (image, juce::String (c.title).replaceCharacter (' ', '-').toLowerCase() + ".png");

        // The icon's tint (red for a warning, teal otherwise) over the box's grey, and where it lies.
        const auto iconArea = QuendoLookAndFeel::alertIconArea (alert->getLocalBounds().reduced (1));
        EXPECT_TRUE (alert->getLocalBounds().reduced (1).contains (iconArea));
        EXPECT_LE (iconArea.getRight(), 80) << "left of the text";
        int inside = 0, outside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                // Counts a pixel as tinted when red beats the stronger of green and blue by more
                // than 30, or for the teal icon when the weaker of the two beats red by that much.
                // Greys have equal channels and never count, but the palette's blue would for teal
                // (0x99 - 0x55 = 68), so a blue button in that box would fail the test.
                const auto tinted = c.icon == juce::MessageBoxIconType::WarningIcon
                                        ? p.getRed() - juce::jmax (p.getGreen(), p.getBlue()) > 30
                                        : juce::jmin (p.getGreen(), p.getBlue()) - p.getRed() > 30;
                (iconArea.contains (x, y) ? inside : outside) += tinted ? 1 : 0;
            }
        // The first count shows that an icon is really drawn, the second that not one tinted pixel
        // falls outside its area.
        EXPECT_GT (inside, 300);
        EXPECT_EQ (outside, 0);
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
