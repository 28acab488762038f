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

    /** The colours of the system's own views, which JUCE's ids do not name: the constructor
        sets them beside the palette, so that a theme is changed here alone. A view reads them
        with colourOf. The range lies clear of JUCE's own ids. */
    enum ColourIds
    {
        // Windows and panels
        mainWindowBackgroundColourId = 0x7f00001, // the main window behind its content
        mainBackgroundColourId = 0x7f00002,       // the main component
        panelBackgroundColourId = 0x7f00003,      // the inspector, the effects tab, dialogs and popovers
        panelBorderColourId = 0x7f00004,          // the inspector's left edge
        barBackgroundColourId = 0x7f00005,        // the toolbar and the transport bar
        barBorderColourId = 0x7f00006,            // their edge
        fieldBackgroundColourId = 0x7f00007,      // text fields, lists and progress bars in dialogs
        // Texts
        titleTextColourId = 0x7f00008,        // dialog headings and popover titles
        headingTextColourId = 0x7f00009,      // list headings and effect titles
        rowNameTextColourId = 0x7f0000a,      // the name in a list row
        rowDetailTextColourId = 0x7f0000b,    // the detail in a list row, status lines
        hintTextColourId = 0x7f0000c,         // an empty search field's hint
        accentButtonTextColourId = 0x7f0000d, // text on an accent-coloured button
        // Marks shared by several views
        selectedRowColourId = 0x7f0000e, // a selected list row
        switchedOnColourId = 0x7f0000f,  // tabs, steps, transport icons and path points that are on
        playheadColourId = 0x7f00010,    // play positions
        gridColourId = 0x7f00011,        // grid lines
        selectionColourId = 0x7f00012,   // the rubber band and the selection ring
        // Canvas
        canvasBackgroundColourId = 0x7f00013,
        heightPlaneFillColourId = 0x7f00014,
        heightPlaneOutlineColourId = 0x7f00015,
        canvasButtonColourId = 0x7f00016,
        canvasButtonHighlightedColourId = 0x7f00017,
        canvasButtonDownColourId = 0x7f00018,
        canvasButtonIconColourId = 0x7f00019,
        canvasButtonIconHighlightedColourId = 0x7f0001a,
        objectNameColourId = 0x7f0001b,
        objectMarkColourId = 0x7f0001c, // highlights, playheads and travellers over objects
        // Toolbar, transport bar, space timeline
        toolbarIconColourId = 0x7f0001d,
        transportIconColourId = 0x7f0001e,
        recordIdleColourId = 0x7f0001f,
        recordOnColourId = 0x7f00020,
        recordDimTextColourId = 0x7f00021,
        transportButtonTextColourId = 0x7f00022,
        binauralOnColourId = 0x7f00023,
        binauralOffColourId = 0x7f00024,
        binauralOffTextColourId = 0x7f00025,
        timelineBackgroundColourId = 0x7f00026,
        timelineRulerColourId = 0x7f00027,
        timelineTextColourId = 0x7f00028,
        // Settings
        settingsEvenRowColourId = 0x7f00029,
        settingsPathTextColourId = 0x7f0002a,
        settingsListOutlineColourId = 0x7f0002b,
        // Inspector
        tabColourId = 0x7f0002c,
        tabActiveColourId = 0x7f0002d,
        tabLineColourId = 0x7f0002e,
        tabTextColourId = 0x7f0002f,
        tabActiveTextColourId = 0x7f00030,
        sectionHeaderColourId = 0x7f00031,
        stepOutlineColourId = 0x7f00032,
        stepOnHighlightedColourId = 0x7f00033,
        stepHighlightedColourId = 0x7f00034,
        multiSelectionTextColourId = 0x7f00035,
        deleteButtonColourId = 0x7f00036,
        noColourColourId = 0x7f00037,         // the colour button with no object's colour to show
        boundSliderThumbColourId = 0x7f00038, // a slider that follows an axis
        boundSliderTrackColourId = 0x7f00039,
        boundSliderBackgroundColourId = 0x7f0003a,
        midiInputNoteColourId = 0x7f0003b,
        keyframeSelectedColourId = 0x7f0003c,
        // Effects tab, plug-in browser and parameter selector
        effectsRowLabelColourId = 0x7f0003d,
        missingPluginTextColourId = 0x7f0003e,
        effectsIconColourId = 0x7f0003f,
        effectsIconDisabledColourId = 0x7f00040,
        effectsIconHighlightedColourId = 0x7f00041,
        browserEvenRowColourId = 0x7f00042,
        selectorEvenRowColourId = 0x7f00043,
        selectorSelectedRowColourId = 0x7f00044,
        selectorBoxOutlineColourId = 0x7f00045,
        selectorTickColourId = 0x7f00046,
        unheardPluginTextColourId = 0x7f00047,
    };

    /** One of ColourIds as a component shows it: set on the component, else as its look-and-feel
        gives it; a look-and-feel that does not know the id (JUCE's default, as under a test)
        gives what this one does. */
    static juce::Colour colourOf (const juce::Component&, int colourId);
    static juce::Colour colourOf (const juce::LookAndFeel&, int colourId);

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
