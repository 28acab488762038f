#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel every view draws with: a dark grey palette with a blue and an orange
    accent, flat buttons, labels, scroll bars and sliders, and the modulation halos a view
    asks for on a linear slider through its `lfoActive` and `gravityActive` properties (each a
    number while that kind of modulation moves the slider's parameter, absent otherwise). */
class QuendoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuendoLookAndFeel();

    // The palette by role, for views that draw with it directly.
    static inline const juce::Colour background { 0xff2a2a2a }; // windows and lists
    static inline const juce::Colour panel { 0xff333333 };      // combo boxes, menus, editors
    static inline const juce::Colour border { 0xff4a4a4a };     // borders, idle buttons, outlines
    static inline const juce::Colour text { 0xffeeeeee };
    static inline const juce::Colour secondaryText { 0xff888888 };
    static inline const juce::Colour accentBlue { 0xff5599dd };   // toggled, value tracks, focus
    static inline const juce::Colour accentOrange { 0xffdd8844 }; // thumbs, ticks
    static inline const juce::Colour sliderTrack { 0xff000000 };

    // Component properties a view sets on a slider to show its live modulation.
    static inline const juce::Identifier lfoActiveProperty { "lfoActive" };
    static inline const juce::Identifier gravityActiveProperty { "gravityActive" };

    // Label text is drawn in this plain font whatever font a view gives the label.
    static constexpr float labelFontHeight = 14.0f;

    /** Windows paint through WindowGraphicsContext, which copies opaque images instead of
        setting each pixel. */
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image& imageToRenderOn,
                                                                          juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& initialClip) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&,
                         bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    /** A slider's value box with a 1 px inset: a 50 px box then holds "0.010 s" or "10.0 Hz"
        in the label font as they are, and "120 BPM" squeezed only a little. */
    juce::Label* createSliderTextBox (juce::Slider&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;

    /** The alert box as the base draws it, with its icon kept inside the box, left of the title. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** The base's alert, placed over the main window before it is shown (see DialogLauncher). */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** Where an alert box of that size draws its icon. */
    static juce::Rectangle<int> alertIconArea (juce::Rectangle<int> alertBounds);

    /** Diameter of the halo drawn for a modulation value: it grows with the value's magnitude. */
    static float haloDiameter (float modulation) noexcept;

    /** Opacity of that halo: faint for small values, opaque from about 1.42 on. */
    static float haloAlpha (float modulation) noexcept;

private:
    static void drawHalo (juce::Graphics&, const juce::Slider&, const juce::Identifier& property,
                          juce::Colour, juce::Point<float> centre);
};
