/*
 * Joins a caption with a combo box and converts between the menu's item ids and stored values. Ids
 * start at 1 because JUCE uses 0 for no selection, so both conversions carry an offset that
 * depends on items.
 */
#include "ui/inspector/ComboRow.h"

#include "ui/inspector/InspectorLayout.h"

ComboRow::ComboRow (const char* captionText, const juce::StringArray& itemTexts)
{
    caption.setText (captionText, juce::dontSendNotification);
    caption.setBorderSize (InspectorLayout::captionBorder);
    combo.addItemList (itemTexts, 1);
}

ComboRow::ComboRow (const juce::Identifier& key, Items kind, const juce::StringArray& itemTexts)
    : parameter (&ParameterRegistry::get (key)), items (kind)
{
    caption.setText (juce::String (parameter->label) + ":", juce::dontSendNotification);
    caption.setBorderSize (InspectorLayout::captionBorder);
    combo.addItemList (itemTexts, 1);
}

juce::var ComboRow::storedValueOf (int id) const
{
    // With offThenNumbers id 1 gives -1 and id 4 gives 2; id 0 counts as id 1.
    return items == Items::offThenNumbers ? juce::jmax (id, 1) - 2 : id - 1;
}

int ComboRow::idOf (const juce::var& stored) const
{
    const auto value = static_cast<int> (stored);
    // A negative value of whatever size shows as item 1, and 2 becomes id 4.
    if (items == Items::offThenNumbers)
        return value < 0 ? 1 : value + 2;
    return value + 1;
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
