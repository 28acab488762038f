/*
 * Runs the shared life of a foldable section: controls are added hidden, shown or hidden with
 * their header, then placed by layout(). The header's collapsed flag is the only folding state,
 * and layout() is what turns it into visible or hidden rows.
 */
#include "ui/inspector/InspectorSection.h"

InspectorSection::InspectorSection (const juce::String& title, bool collapsed)
    : header (title), collapsedByDefault (collapsed)
{
    header.collapsed = collapsed;
}

void InspectorSection::addTo (juce::Component& content, juce::Slider::Listener& sliderListener,
                              juce::Button::Listener& buttonListener)
{
    content.addChildComponent (header);
    for (auto* s : sliders)
        s->addTo (content, sliderListener);
    for (auto* c : combos)
        c->addTo (content);
    for (auto* b : buttons)
    {
        content.addChildComponent (b);
        b->addListener (&buttonListener);
    }
    for (auto* o : others)
        content.addChildComponent (o);
}

void InspectorSection::setSectionVisible (bool shouldShow)
{
    // This shows the rows even of a collapsed section, so layout() has to follow to hide them
    // again.
    header.setVisible (shouldShow);
    setControlsVisible (shouldShow);
}

void InspectorSection::setControlsVisible (bool shouldShow)
{
    for (auto* s : sliders)
        s->setVisible (shouldShow);
    for (auto* c : combos)
        c->setVisible (shouldShow);
    for (auto* b : buttons)
        b->setVisible (shouldShow);
    for (auto* o : others)
        o->setVisible (shouldShow);
}

int InspectorSection::layout (int y, int width)
{
    // A hidden section adds nothing to the running top, so the next one closes the gap.
    if (! header.isVisible())
        return 0;

    header.setBounds (0, y + 6, juce::jmax (0, width), 20);
    setControlsVisible (! header.collapsed);
    return header.collapsed ? 28 : placeRows (y, width);
}

void InspectorSection::restoreDefaultFolding()
{
    // Only the flag and the header's drawing change here; the rows follow at the next layout().
    header.collapsed = collapsedByDefault;
    header.repaint();
}
