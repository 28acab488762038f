/*
 * Holds the application's colours and draws its scroll bars, buttons, labels, sliders and alert
 * boxes. The constructor loads JUCE's colour ids and the views' own ids into the look and feel;
 * views read theirs through colourOf(), which falls back to the same table when another look and
 * feel is in use. Sliders also show modulation: drawLinearSlider() reads values left in the
 * slider's properties and draws them as halos around the thumb. Alerts are built by JUCE, placed
 * through DialogLauncher and then painted by drawAlertBox(), which takes its icon's place from
 * alertIconArea().
 */
#include "ui/shell/QuendoLookAndFeel.h"

#include "ui/shell/DialogLauncher.h"
#include "ui/shell/WindowGraphicsContext.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
/** The views' own colours, by id. */
const std::vector<std::pair<int, juce::Colour>>& viewColours()
{
    using L = QuendoLookAndFeel;
    // Built at the first call and kept from then on, so colourOf() can use it even before a
    // QuendoLookAndFeel is made. Literals are alpha, red, green, blue: 0x22ffffff is white at 34
    // of 255, about 13 percent. An id added for a view needs an entry here, or colourOf() ends in
    // its assertion.
    static const std::vector<std::pair<int, juce::Colour>> colours {
        // Windows and panels
        { L::mainWindowBackgroundColourId, juce::Colour (0xff1a1a2e) },
        { L::mainBackgroundColourId, L::background },
        { L::panelBackgroundColourId, juce::Colour (0xff2d2d2d) },
        { L::panelBorderColourId, L::border },
        { L::barBackgroundColourId, L::panel },
        { L::barBorderColourId, L::border },
        { L::fieldBackgroundColourId, juce::Colour (0xff1a1a1a) },
        // Texts
        { L::titleTextColourId, juce::Colour (0xffffffff) },
        { L::headingTextColourId, juce::Colour (0xffcccccc) },
        { L::rowNameTextColourId, juce::Colour (0xffdddddd) },
        { L::rowDetailTextColourId, juce::Colour (0xff999999) },
        { L::hintTextColourId, L::secondaryText },
        { L::accentButtonTextColourId, juce::Colour (0xffffffff) },
        // Marks shared by several views
        { L::selectedRowColourId, juce::Colour (0xff4488bb) },
        { L::switchedOnColourId, juce::Colour (0xff00aaee) },
        { L::playheadColourId, juce::Colour (0xffffffff) },
        { L::gridColourId, juce::Colour (0x22ffffff) },
        { L::selectionColourId, juce::Colour (0x4433aaff) },
        // Canvas
        { L::canvasBackgroundColourId, juce::Colour (0xff1a1a1a) },
        { L::heightPlaneFillColourId, juce::Colour (0x0dffff66) },
        { L::heightPlaneOutlineColourId, juce::Colour (0x33ffff66) },
        { L::canvasButtonColourId, L::border },
        { L::canvasButtonHighlightedColourId, juce::Colour (0xff505050) },
        { L::canvasButtonDownColourId, juce::Colour (0xff555555) },
        { L::canvasButtonIconColourId, juce::Colour (0xffcccccc) },
        { L::canvasButtonIconHighlightedColourId, L::text },
        { L::objectNameColourId, L::text },
        { L::objectMarkColourId, juce::Colour (0xffffffff) },
        // Toolbar, transport bar, space timeline
        { L::toolbarIconColourId, L::text },
        { L::transportIconColourId, juce::Colour (0xff777777) },
        { L::recordIdleColourId, juce::Colour (0xff882222) },
        { L::recordOnColourId, juce::Colour (0xffdd3333) },
        { L::recordDimTextColourId, juce::Colour (0xffcccccc) },
        { L::transportButtonTextColourId, juce::Colour (0xffffffff) },
        { L::binauralOnColourId, juce::Colour (0xffdd8800) },
        { L::binauralOffColourId, L::background },
        { L::binauralOffTextColourId, juce::Colour (0xff777777) },
        { L::timelineBackgroundColourId, L::background },
        { L::timelineRulerColourId, L::secondaryText },
        { L::timelineTextColourId, L::text },
        // Settings
        { L::settingsEvenRowColourId, juce::Colour (0xff222222) },
        { L::settingsPathTextColourId, juce::Colour (0xffd3d3d3) },
        { L::settingsListOutlineColourId, juce::Colour (0xff555555) },
        // Inspector
        { L::tabColourId, L::background },
        { L::tabActiveColourId, juce::Colour (0xff3a3a3a) },
        { L::tabLineColourId, juce::Colour (0xff222222) },
        { L::tabTextColourId, L::secondaryText },
        { L::tabActiveTextColourId, L::text },
        { L::sectionHeaderColourId, L::secondaryText },
        { L::stepOutlineColourId, juce::Colour (0xff555555) },
        { L::stepOnHighlightedColourId, juce::Colour (0xff55ccff) },
        { L::stepHighlightedColourId, juce::Colour (0xff3a3a3a) },
        { L::multiSelectionTextColourId, L::text },
        { L::deleteButtonColourId, juce::Colour (0xffcc3333) },
        { L::noColourColourId, juce::Colour (0xff808080) },
        { L::boundSliderThumbColourId, juce::Colour (0xff666666) },
        { L::boundSliderTrackColourId, juce::Colour (0xff555555) },
        { L::boundSliderBackgroundColourId, juce::Colour (0xff222222) },
        { L::midiInputNoteColourId, L::accentOrange },
        { L::keyframeSelectedColourId, juce::Colour (0xffffffff) },
        // Effects tab, plug-in browser and parameter selector
        { L::effectsRowLabelColourId, juce::Colour (0xffaaaaaa) },
        { L::missingPluginTextColourId, juce::Colour (0xffff6666) },
        { L::effectsIconColourId, L::secondaryText },
        { L::effectsIconDisabledColourId, juce::Colour (0xff555555) },
        { L::effectsIconHighlightedColourId, juce::Colour (0xffdddddd) },
        { L::browserEvenRowColourId, L::panel },
        { L::selectorEvenRowColourId, L::panel },
        { L::selectorSelectedRowColourId, juce::Colour (0xff3a3a3a) },
        { L::selectorBoxOutlineColourId, L::secondaryText },
        { L::selectorTickColourId, juce::Colour (0xff44aaff) },
        { L::unheardPluginTextColourId, juce::Colour (0xffe0b060) },
    };
    return colours;
}
} // namespace

QuendoLookAndFeel::QuendoLookAndFeel()
{
    // These are defaults for all components that use this look and feel; a colour set on a
    // component itself still wins.
    setColour (juce::ResizableWindow::backgroundColourId, background);
    setColour (juce::Label::textColourId, text);
    // Fully transparent, so drawLabel() leaves what lies behind a label visible unless the label
    // sets a background of its own.
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::TextButton::buttonColourId, border);
    setColour (juce::TextButton::buttonOnColourId, accentBlue);
    setColour (juce::TextButton::textColourOffId, text);
    setColour (juce::TextButton::textColourOnId, text);
    setColour (juce::ToggleButton::textColourId, text);
    setColour (juce::ToggleButton::tickColourId, accentOrange);
    setColour (juce::Slider::thumbColourId, accentOrange);
    setColour (juce::Slider::rotarySliderFillColourId, accentBlue);
    setColour (juce::Slider::rotarySliderOutlineColourId, border);
    setColour (juce::Slider::trackColourId, accentBlue);
    setColour (juce::Slider::backgroundColourId, sliderTrack);
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::ComboBox::outlineColourId, border);
    setColour (juce::ComboBox::arrowColourId, secondaryText);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accentBlue);
    setColour (juce::PopupMenu::highlightedTextColourId, text);
    setColour (juce::TextEditor::backgroundColourId, panel);
    setColour (juce::TextEditor::textColourId, text);
    setColour (juce::TextEditor::outlineColourId, border);
    setColour (juce::TextEditor::focusedOutlineColourId, accentBlue);
    setColour (juce::ScrollBar::thumbColourId, border);
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
    setColour (juce::ListBox::backgroundColourId, background);
    setColour (juce::ListBox::textColourId, text);

    // With the views' colours copied in, colourOf() finds them by its first test, and a later
    // setColour() on this object can replace one without touching the shared table.
    for (const auto& [id, colour] : viewColours())
        setColour (id, colour);
}

// Looks at the component's own colours, then at its look and feel, then at the table. Colours set
// on a parent component are not considered.
juce::Colour QuendoLookAndFeel::colourOf (const juce::Component& component, int colourId)
{
    return component.isColourSpecified (colourId) ? component.findColour (colourId)
                                                  : colourOf (component.getLookAndFeel(), colourId);
}

juce::Colour QuendoLookAndFeel::colourOf (const juce::LookAndFeel& lookAndFeel, int colourId)
{
    // Asked first because findColour() asserts on an id that was never set and returns black. This
    // is how the views keep their colours under a plain JUCE look and feel.
    if (lookAndFeel.isColourSpecified (colourId))
        return lookAndFeel.findColour (colourId);

    // A linear search is enough: it runs only for a look and feel that lacks the id.
    for (const auto& [id, colour] : viewColours())
        if (id == colourId)
            return colour;

    // An id in neither place stops a debug build here; a release build goes on with transparent
    // black, which draws nothing.
    jassertfalse; // not one of ours
    return {};
}

std::unique_ptr<juce::LowLevelGraphicsContext> QuendoLookAndFeel::createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                                         juce::Point<int> origin,
                                                                                         const juce::RectangleList<int>& initialClip)
{
    // A new context for each call; the caller owns it.
    return std::make_unique<WindowGraphicsContext> (imageToRenderOn, origin, initialClip);
}

void QuendoLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                       bool isMouseOver, bool isMouseDown)
{
    // Only the thumb: the bar itself stays invisible over the panel it scrolls.
    g.setColour (isMouseDown ? border.brighter (0.2f) : isMouseOver ? border.brighter (0.1f)
                                                                    : border);

    // Inset by 2 px on both sides across the bar, at full length along it: a vertical bar 12 px
    // wide gets a thumb 8 px wide.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 2, thumbStartPosition, width - 4, thumbSize)
                           : juce::Rectangle<int> (thumbStartPosition, y + 2, thumbSize, height - 4);

    g.fillRoundedRectangle (thumb.toFloat(), 3.0f);
}

void QuendoLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Down is tested before highlighted, since a pressed button usually has the mouse over it too.
    // Brightening keeps the alpha, so a transparent colour is still recognised by the test below.
    const auto colour = shouldDrawButtonAsDown          ? backgroundColour.brighter (0.1f)
                        : shouldDrawButtonAsHighlighted ? backgroundColour.brighter (0.05f)
                                                        : backgroundColour;

    // A transparent button colour makes a flat text button: no fill and no outline.
    if (colour.getAlpha() == 0)
        return;

    // Half a pixel in, so that the 1 px outline, centred on the edge, covers whole pixels: a
    // button 80 px wide gives 0.5 to 79.5, and the stroke fills 0 to 1 and 79 to 80. The lower
    // limit keeps a button of no size from giving a negative width or height.
    const juce::Rectangle<float> area (0.5f, 0.5f,
                                       juce::jmax (0.0f, (float) button.getWidth() - 1.0f),
                                       juce::jmax (0.0f, (float) button.getHeight() - 1.0f));

    g.setColour (colour);
    g.fillRoundedRectangle (area, 6.0f);
    // Drawn after the fill, which would otherwise cover the inner half of the line. Its colour
    // comes from the palette and not from the button.
    g.setColour (border.brighter (0.1f));
    g.drawRoundedRectangle (area, 6.0f, 1.0f);
}

void QuendoLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The same mark of a flat button as in drawButtonBackground(): a fully transparent button
    // colour. Keep the two tests in step, or a button could lose its background and still get the
    // text of a filled one.
    if (button.findColour (juce::TextButton::buttonColourId).getAlpha() != 0)
    {
        // Here the text takes the button's own on and off text colours; the flat style below
        // ignores them and uses the palette.
        juce::LookAndFeel_V2::drawButtonText (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // Flat text button: dim at rest, bright under the mouse.
    const auto colour = ! button.isEnabled()                                        ? secondaryText.withAlpha (0.3f)
                        : (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted) ? text
                                                                                    : secondaryText;
    g.setColour (colour);
    // The text follows the button's height: 24 px gives a font of 14.4. Text too long for the
    // button ends in an ellipsis.
    g.setFont (juce::Font ((float) button.getHeight() * 0.6f, juce::Font::plain));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void QuendoLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is edited, its text editor lies over it and shows the text; drawing it here
    // too would show the old text behind the new.
    if (label.isBeingEdited())
        return;

    // Taken from getLabelFont() and not from the label, so a font set on a label has no effect on
    // what is drawn.
    const auto font = getLabelFont (label);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    // As many lines as fit in whole, at least one: an area 2.5 font heights tall gives 2, and one
    // lower than the font still gives 1. Text that does not fit is squeezed down to the label's
    // minimum horizontal scale.
    g.drawFittedText (label.getText(), area, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) area.getHeight() / labelFontHeight)),
                      label.getMinimumHorizontalScale());
}

juce::Font QuendoLookAndFeel::getLabelFont (juce::Label&)
{
    // One size for all labels. JUCE also asks here for the font of a label's editor, so the text
    // keeps its size while it is typed. drawLabel() counts its lines with the same height; change
    // both together.
    return juce::Font (labelFontHeight, juce::Font::plain);
}

juce::Label* QuendoLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = juce::LookAndFeel_V4::createSliderTextBox (slider);
    // A narrower border than a label's usual 5 px at the left and right, which leaves more room
    // for the digits: a box 60 px wide keeps 58 px for its text instead of 50.
    box->setBorderSize ({ 1, 1, 1, 1 });
    return box;
}

// Grows with the strength of the modulation, whatever its sign: 0 gives 16 px, 0.5 gives 20 and -1
// gives 24. There is no upper limit. Even the smallest is wider than the linear slider's 10 px
// thumb, so a rim of 3 px shows around it.
float QuendoLookAndFeel::haloDiameter (float modulation) noexcept
{
    return std::abs (modulation) * 8.0f + 16.0f;
}

// From 0.15 without modulation over 0.45 at 0.5 to 0.75 at 1 or -1. The limit takes hold from
// about 1.42 on and keeps the result in the range an alpha may have.
float QuendoLookAndFeel::haloAlpha (float modulation) noexcept
{
    return juce::jlimit (0.0f, 1.0f, std::abs (modulation) * 0.6f + 0.15f);
}

void QuendoLookAndFeel::drawHalo (juce::Graphics& g, const juce::Slider& slider, const juce::Identifier& property,
                                  juce::Colour colour, juce::Point<float> centre)
{
    // The property's presence switches the halo on, not its value: a missing or void property
    // draws nothing, while a value of 0 still draws the faint 16 px halo. To turn a halo off,
    // remove the property or make it void.
    const auto* value = slider.getProperties().getVarPointer (property);

    if (value == nullptr || value->isVoid())
        return;

    const auto modulation = (float) *value;
    const auto diameter = haloDiameter (modulation);

    // Replaces the alpha of the colour passed in, so only its hue and brightness count.
    g.setColour (colour.withAlpha (haloAlpha (modulation)));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre));
}

void QuendoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPos, float minSliderPos, float maxSliderPos,
                                          juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto horizontal = style == juce::Slider::LinearHorizontal;

    // Bars, two-value and three-value sliders go to JUCE's drawing and get no halo. From here on
    // there is one thumb, so the minimum and maximum positions are not needed.
    if (! horizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    // A quarter of the shorter side, at most 4 px: a slider 120 by 12 gets a track 3 px thick, and
    // from 16 px on it stays at 4.
    const auto thickness = juce::jmin (4.0f, 0.25f * (float) juce::jmin (width, height));
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;

    // The start is the end with the lowest value: left when horizontal, bottom when vertical.
    // Since y grows downward, the vertical track starts at fy + fh and runs up to fy.
    const auto start = horizontal ? juce::Point<float> (fx, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy + fh);
    const auto end = horizontal ? juce::Point<float> (fx + fw, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, fy);
    // sliderPos is already a pixel position along the slider's axis, not a proportion, so it is
    // used as it comes; the other coordinate is the middle of the track.
    const auto value = horizontal ? juce::Point<float> (sliderPos, fy + fh * 0.5f) : juce::Point<float> (fx + fw * 0.5f, sliderPos);

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath (start);
    track.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (track, stroke);

    // Laid over the full track from the same start, so the coloured part runs from the low end to
    // the thumb.
    juce::Path valueTrack;
    valueTrack.startNewSubPath (start);
    valueTrack.lineTo (value);
    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.strokePath (valueTrack, stroke);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    // Drawn after both tracks so that it covers the rounded end of the value track.
    g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (value));

    // Halos lie over the thumb; gravity over the LFO. The sign of the modulation does not show.
    drawHalo (g, slider, lfoActiveProperty, accentBlue, value);
    drawHalo (g, slider, gravityActiveProperty, accentOrange, value);
}

void QuendoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                          juce::Slider& slider)
{
    const auto area = juce::Rectangle<int> (x, y, width, height).reduced (2).toFloat();
    const auto radius = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    const auto centre = area.getCentre();

    // The arc's radius is set in by half the line width, so the stroke's outer edge stays inside
    // the area. A 48 by 48 slider gives an area of 44, a radius of 22, a line of 4 and an arc at
    // 20, whose stroke reaches from 18 to 22. A small one of 16 by 16 has radius 6, a line of 1.8
    // and an arc at 5.1.
    const auto lineWidth = juce::jmin (4.0f, 0.3f * radius);
    const auto arcRadius = radius - lineWidth * 0.5f;
    // Angles are in radians, clockwise from the top. With JUCE's usual range of 1.2 pi to 2.8 pi,
    // a position of 0.5 gives 2 pi: straight up.
    const auto valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path outline;
    outline.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (outline, stroke);

    // At the lowest value there is no arc to fill; only the outline and the thumb show.
    if (sliderPosProportional > 0.0f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (centre.x, centre.y, arcRadius, arcRadius, 0.0f, rotaryStartAngle, valueAngle, true);
        g.setColour (slider.findColour (juce::Slider::rotarySliderFillColourId));
        g.strokePath (valueArc, stroke);
    }

    // The thumb sits inside the ring, 4 px in from the arc's middle line. With the arc at 20 its
    // centre is at 16 and its size is 6, so it reaches from 13 to 19 and overlaps the ring's inner
    // edge at 18 a little.
    const auto thumbCentre = centre.getPointOnCircumference (arcRadius - 4.0f, valueAngle);
    const auto thumbSize = lineWidth + 2.0f;
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (juce::Rectangle<float> (thumbSize, thumbSize).withCentre (thumbCentre));
}

//==============================================================================================
juce::AlertWindow* QuendoLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType icon,
                                                         int numButtons, juce::Component* associatedComponent)
{
    auto* alert = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, icon, numButtons,
                                                           associatedComponent);
    // Placed after JUCE has built the window and before the caller gets it to show, so it first
    // appears in its final place.
    DialogLauncher::placeAlert (*alert);
    return alert;
}

juce::Rectangle<int> QuendoLookAndFeel::alertIconArea (juce::Rectangle<int> alertBounds)
{
    // In the 80 px the alert window keeps left of its text, level with the title.
    constexpr int top = 30, size = 48;
    // The icon shrinks in a low alert rather than run into the bottom edge: with bounds from y = 1
    // to 71 it is 71 - 8 - 30 = 33 px, from a bottom of 86 on it has its full 48, and it never
    // goes below 0. 16 px in from the left and 48 wide, it leaves another 16 of the 80 px column
    // free.
    const auto room = juce::jmax (0, juce::jmin (size, alertBounds.getBottom() - 8 - top));
    return { alertBounds.getX() + 16, alertBounds.getY() + top, room, room };
}

// The text rectangle JUCE passes is ignored; the text's place is worked out below from the alert's
// own bounds, so that it agrees with the icon column.
void QuendoLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                      juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    constexpr int iconColumn = 80, textTop = 30;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // Half of this 2 px line falls outside the window. The clip set below, 1 px in, then keeps the
    // background from painting over the half that shows.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    // Stays 0 for an alert without an icon, so its text begins at the left.
    int iconSpace = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        const auto area = alertIconArea (bounds).toFloat();
        const auto warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;

        juce::Path icon;
        if (warning)
        {
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            // Rounded before the mark is added; done later, it would round the letter's corners as
            // well.
            icon = icon.createPathWithRoundedCorners (3.0f);
        }
        else
        {
            icon.addEllipse (area);
        }

        // The mark is cut out of the shape.
        juce::GlyphArrangement mark;
        // Warnings get "!", information "i" and the remaining types "?". The height of 0.9 of the
        // icon's lets the mark shrink with it in a low alert.
        mark.addFittedText ({ area.getHeight() * 0.9f, juce::Font::bold },
                            warning ? "!" : alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? "i"
                                                                                                       : "?",
                            area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, false);
        // Adds the mark's outline to the same path. Where it overlaps the shape a point is then
        // inside twice, which the even-odd rule on the next line leaves unfilled, and the
        // background shows through.
        mark.createPath (icon);
        icon.setUsingNonZeroWinding (false);

        // Both colours have the same opacity: 0x66 is 102 of 255, which is 0.4.
        g.setColour (warning ? juce::Colour (0x66ff2a00) : juce::Colour (0xff00b0b9).withAlpha (0.4f));
        g.fillPath (icon);
        iconSpace = iconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // Only places the text: its lines were already broken when the layout was made. An icon moves
    // it right by its 80 px column.
    textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpace, textTop, bounds.getWidth(),
                                              bounds.getHeight() - getAlertWindowButtonHeight() - 20)
                            .toFloat());
}
