/*
 * Draws the composition's spaces as bars that start together at time 0, on a scale of 20 pixels a
 * second. paint() reads the spaces afresh each time, so the playback position is the one value
 * kept here. The mouse handlers turn x into seconds and hand it to setPlaybackPosition(), which
 * stores it and repaints.
 */
#include "ui/shell/SpaceTimeline.h"

#include "model/Composition.h"
#include "model/Space.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <cmath>

namespace
{
constexpr int background = QuendoLookAndFeel::timelineBackgroundColourId;
constexpr int ruler = QuendoLookAndFeel::timelineRulerColourId;
constexpr int nameText = QuendoLookAndFeel::timelineTextColourId;
} // namespace

SpaceTimeline::SpaceTimeline (Composition& c) : composition (c) {}

void SpaceTimeline::setPlaybackPosition (double seconds)
{
    playbackPosition = seconds;
    repaint();
}

void SpaceTimeline::mouseDown (const juce::MouseEvent& e)
{
    setPlaybackPosition (e.position.x / pixelsPerSecond);
}

void SpaceTimeline::mouseDrag (const juce::MouseEvent& e)
{
    // A drag goes on outside the component, where x can be negative: 100 gives 5 seconds, -40
    // gives 0.
    setPlaybackPosition (juce::jmax (0.0, e.position.x / pixelsPerSecond));
}

void SpaceTimeline::paint (juce::Graphics& g)
{
    const auto width = getWidth();
    const auto height = (float) getHeight();
    g.fillAll (QuendoLookAndFeel::colourOf (*this, background));

    // One line a second, labelled every five.
    g.setColour (QuendoLookAndFeel::colourOf (*this, ruler));
    g.setFont (juce::Font (10.0f));
    for (double t = 0.0; t < width / pixelsPerSecond; t += 1.0)
    {
        const auto x = (int) (t * pixelsPerSecond);
        g.drawVerticalLine (x, 0.0f, height);
        // Times 0, 5, 10 and so on pass; the small tolerance avoids an exact comparison of
        // doubles.
        if (std::fmod (t, 5.0) < 0.01)
            g.drawText (juce::String ((int) t) + "s", x + 2, 0, 30, 12, juce::Justification::left);
    }

    for (int i = 0; i < composition.getNumSpaces(); ++i)
    {
        const Space space (composition.getSpaceState (i));
        // Rows start at 14, 42, 70 and so on, with 4 pixels between bars.
        const auto y = firstBarY + barSpacing * i;
        // A bar ends just past the right edge at most, so that any stored length draws.
        const auto length = space.getDuration() * pixelsPerSecond;
        // At a width of 400, 5 seconds give 100 pixels and 60 seconds are cut from 1200 to 408,
        // which puts the rounded end out of sight. Zero, negative and NaN lengths give 0.
        const auto barWidth = length > 0.0 ? juce::jmin (length, width + 8.0) : 0.0;
        const juce::Rectangle<float> bar (0.0f, (float) y, (float) barWidth, (float) barHeight);
        const auto colour = space.getColour();

        g.setColour (colour.withAlpha (0.4f));
        g.fillRoundedRectangle (bar, 4.0f);
        g.setColour (colour);
        g.drawRoundedRectangle (bar, 4.0f, 1.0f);

        g.setColour (QuendoLookAndFeel::colourOf (*this, nameText));
        g.setFont (juce::Font (11.0f));
        g.drawText (space.getName(), 4, y, width - 8, barHeight, juce::Justification::centredLeft, true);
    }

    // Drawn last, so the playhead lies over the bars.
    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::playheadColourId));
    g.fillRect (juce::Rectangle<float> ((float) (playbackPosition * pixelsPerSecond), 0.0f, 1.0f, height));
}
