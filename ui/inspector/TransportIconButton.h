#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** A button drawn as a vector icon; for the toggling kinds the icon shows the toggle state. */
class TransportIconButton : public juce::Button
{
public:
    enum IconKind
    {
        play = 0,
        stop = 1,
        loop = 2,
        record = 3,
        returnToStart = 4
    };

    explicit TransportIconButton (IconKind kind);

    /** Fixed for the button's life; kept as an int so an unknown value simply draws nothing. */
    const int kind;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The filled shapes of the given kind in a button of the given bounds (none for unknown
        kinds). Kept apart so that overlapping shapes never cancel each other's winding. */
    static std::vector<juce::Path> iconShapes (int kind, juce::Rectangle<float> bounds);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportIconButton)
};
