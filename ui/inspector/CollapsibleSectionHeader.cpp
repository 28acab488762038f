/*
 * Paints a section title with a fold triangle and flips the collapsed flag on a press. The flag
 * changes before onToggle runs, so the owner can lay itself out from the new state within the
 * callback.
 */
#include "ui/inspector/CollapsibleSectionHeader.h"

#include "ui/shell/QuendoLookAndFeel.h"

CollapsibleSectionHeader::CollapsibleSectionHeader (const juce::String& t) : title (t)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void CollapsibleSectionHeader::paint (juce::Graphics& g)
{
    // No background: the section's parent shows through.
    const auto b = getLocalBounds().toFloat();
    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::sectionHeaderColourId));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    // The title ends 18 before the right edge, clear of the triangle centred 9 from it.
    g.drawText (title, juce::Rectangle<float> (b.getX(), b.getY(), juce::jmax (0.0f, b.getWidth() - 18.0f), b.getHeight()),
                juce::Justification::centredLeft, true);

    const auto cx = b.getX() + b.getWidth() - 9.0f;
    const auto cy = b.getY() + b.getHeight() / 2.0f;
    juce::Path triangle;
    // Points right when folded and down when open.
    if (collapsed)
        triangle.addTriangle (cx - 2.1f, cy - 3.5f, cx - 2.1f, cy + 3.5f, cx + 2.8f, cy);
    else
        triangle.addTriangle (cx - 3.5f, cy - 2.1f, cx + 3.5f, cy - 2.1f, cx, cy + 2.8f);
    g.fillPath (triangle);
}

void CollapsibleSectionHeader::mouseDown (const juce::MouseEvent&)
{
    collapsed = ! collapsed;
    repaint();
    if (onToggle)
        onToggle();
}
