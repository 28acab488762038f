/*
 * Draws an automation path as a line through its keyframes and edits it with the mouse. Painting
 * and hit testing share the same time and value mappings, so a dot is grabbed where it is drawn. A
 * press selects a keyframe or adds one, and a drag moves the selected one. The path is borrowed,
 * and a null path leaves just the grid.
 */
#include "ui/inspector/AutomationEditor.h"

#include "model/AutomationPath.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
constexpr float dotDiameter = 8.0f;
constexpr float hitRadius = 8.0f;
} // namespace

void AutomationEditor::setAutomationPath (AutomationPath* path)
{
    automationPath = path;
    repaint();
}

void AutomationEditor::setPlaybackPosition (double seconds)
{
    playbackPosition = seconds;
    repaint();
}

double AutomationEditor::visibleSpan() const
{
    if (automationPath != nullptr)
        if (const auto end = automationPath->getEndTime(); end > 0.0)
            return end;
    // Without a path, or with one that ends at 0, this keeps the divisor in timeToX above zero.
    return 10.0;
}

float AutomationEditor::timeToX (double t) const { return (float) getWidth() * (float) (t / visibleSpan()); }
double AutomationEditor::xToTime (float x) const { return (double) (x / (float) getWidth()) * visibleSpan(); }
float AutomationEditor::valueToY (float v) const { return (float) getHeight() * (1.0f - v); }
// A drag past the top or bottom edge is held at 1 or 0.
float AutomationEditor::yToValue (float y) const { return juce::jlimit (0.0f, 1.0f, 1.0f - y / (float) getHeight()); }

Keyframe AutomationEditor::keyframeAt (juce::Point<float> p) const
{
    Keyframe k;
    k.time = xToTime (p.x);
    // The plot has one vertical axis, so x and y take the same value.
    k.x = k.y = yToValue (p.y);
    k.z = 0.5f;
    k.curveType = 0;
    return k;
}

void AutomationEditor::mouseDown (const juce::MouseEvent& e)
{
    if (automationPath == nullptr)
        return;

    // Cleared first, so a press on empty ground leaves nothing for a following drag to move.
    selectedKeyframe = -1;
    const auto& keyframes = automationPath->getKeyframes();
    for (size_t i = 0; i < keyframes.size(); ++i)
    {
        const juce::Point<float> dot (timeToX (keyframes[i].time), valueToY (keyframes[i].x));
        // The hit radius is twice the dot's own radius of 4, which makes small dots easier to
        // grab.
        if (dot.getDistanceFrom (e.position) < hitRadius)
        {
            selectedKeyframe = (int) i;
            repaint();
            return;
        }
    }

    if (e.mods.isLeftButtonDown())
        automationPath->addKeyframe (keyframeAt (e.position));
    repaint();
}

void AutomationEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (automationPath == nullptr || selectedKeyframe < 0)
        return;

    // The selection keeps its index even when the path re-sorts the keyframe elsewhere.
    automationPath->moveKeyframe (selectedKeyframe, keyframeAt (e.position));
    repaint();
}

void AutomationEditor::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (QuendoLookAndFeel::background);

    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::gridColourId));
    for (int j = 1; j <= 3; ++j)
        g.drawHorizontalLine ((int) (h * (float) j / 4.0f), 0.0f, w);

    if (automationPath == nullptr || automationPath->getKeyframes().empty())
        return;

    const auto& keyframes = automationPath->getKeyframes();
    juce::Path curve;
    for (size_t i = 0; i < keyframes.size(); ++i)
    {
        const juce::Point<float> p (timeToX (keyframes[i].time), valueToY (keyframes[i].x));
        if (i == 0)
            curve.startNewSubPath (p);
        else
            curve.lineTo (p);
    }
    g.setColour (QuendoLookAndFeel::accentOrange);
    g.strokePath (curve, juce::PathStrokeType (2.0f));

    // The dots come after the curve so that they lie on top of it.
    for (size_t i = 0; i < keyframes.size(); ++i)
    {
        const juce::Point<float> p (timeToX (keyframes[i].time), valueToY (keyframes[i].x));
        g.setColour ((int) i == selectedKeyframe ? QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::keyframeSelectedColourId) : QuendoLookAndFeel::accentOrange);
        g.fillEllipse (juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (p));
    }

    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::playheadColourId).withAlpha (0.5f));
    g.drawVerticalLine ((int) timeToX (playbackPosition), 0.0f, h);
}
