#include "ui/inspector/ComboRow.h"

#include "ui/inspector/InspectorLayout.h"

ComboRow::ComboRow (const char* captionText, const juce::StringArray& items)
{
    caption.setText (captionText, juce::dontSendNotification);
    caption.setBorderSize (InspectorLayout::captionBorder);
    combo.addItemList (items, 1);
}

void ComboRow::addTo (juce::Component& parent)
{
    parent.addChildComponent (caption);
    parent.addChildComponent (combo);
}

void ComboRow::setVisible (bool shouldShow)
{
    caption.setVisible (shouldShow);
    combo.setVisible (shouldShow);
}

void ComboRow::place (int y, int width)
{
    InspectorLayout::placeCaptionRow (caption, combo, y, width);
}
