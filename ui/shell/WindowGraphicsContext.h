#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

/** JUCE's software renderer, except that a 32-bit RGB image drawn onto an ARGB surface at full
    opacity and a whole-pixel offset is copied row by row instead of set pixel by pixel, and that
    a view may ask for the surface itself (getDirectPixels).

    An RGB image has no transparency, so drawing it is a copy; JUCE still visits each pixel alone,
    which for a canvas composed off screen and drawn sixty times a second costs more than
    composing it. To copy, the context follows the origin, the clip (while it is made of
    rectangles) and the opacity as the renderer applies them; anything else (a scaling
    transform, a clip path, a transparency layer) leaves the drawing to JUCE. Message thread only,
    like every graphics context. */
class WindowGraphicsContext : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    WindowGraphicsContext (const juce::Image& target, juce::Point<int> origin, const juce::RectangleList<int>& initialClip);

    void setOrigin (juce::Point<int>) override;
    void addTransform (const juce::AffineTransform&) override;
    bool clipToRectangle (const juce::Rectangle<int>&) override;
    bool clipToRectangleList (const juce::RectangleList<int>&) override;
    void excludeClipRectangle (const juce::Rectangle<int>&) override;
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override;
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer (float opacity) override;
    void endTransparencyLayer() override;
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;

    /** The surface and where the current state's (0, 0) lies in it, while the state draws into it
        pixel for pixel (whole-pixel offsets, no layer), clipped to a single rectangle, and the
        surface has 32-bit pixels: a view may then write its pixels there itself. */
    struct DirectPixels
    {
        juce::Image surface;
        juce::Point<int> origin;
    };
    std::optional<DirectPixels> getDirectPixels() const;

    /** The rectangles of the current clip, in the current state's coordinates, while the state
        draws into the surface pixel for pixel; false (and nothing) otherwise. A view may then draw
        them one at a time, each of them a clip for getDirectPixels. */
    bool getClipRectangles (juce::RectangleList<int>& rectangles) const;

private:
    /** What the renderer's current state does to a drawing, as far as copying needs it. */
    struct State
    {
        bool followed = true; // false once anything but whole-pixel offsets and rectangles applies
        juce::Point<int> offset;
        juce::RectangleList<int> clip; // in the target's pixels
        juce::FillType fill;
    };

    bool copyImage (const juce::Image&, const juce::AffineTransform&);

    juce::Image target;
    std::vector<State> states;
};
