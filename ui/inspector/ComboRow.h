#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A captioned menu of the inspector. */
class ComboRow
{
public:
    ComboRow (const char* captionText, const juce::StringArray& items = {});

    void addTo (juce::Component& parent);
    void setVisible (bool);
    void place (int y, int width);

    juce::Label caption;
    juce::ComboBox combo;

private:
    JUCE_DECLARE_NON_COPYABLE (ComboRow)
};
