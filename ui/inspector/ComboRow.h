#pragma once

#include "model/ParameterRegistry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A captioned menu of the inspector, and the parameter it shows and edits when it has one. */
class ComboRow
{
public:
    /** How the menu's item ids stand for stored values. */
    enum class Items
    {
        counting,      // item 1 is 0, item 2 is 1, ...
        offThenNumbers // item 1 is -1 ("Off"), item 2 is 0, ...
    };

    /** A menu that edits no parameter by itself. */
    ComboRow (const char* captionText, const juce::StringArray& items = {});

    /** A menu of a parameter's values; its caption is the parameter's label. */
    ComboRow (const juce::Identifier& key, Items, const juce::StringArray& items = {});

    void addTo (juce::Component& parent);
    void setVisible (bool);
    void place (int y, int width);

    /** The stored value an item id stands for, and the item id of a stored value. */
    juce::var storedValueOf (int id) const;
    int idOf (const juce::var& stored) const;

    const ParameterInfo* const parameter = nullptr;
    const Items items = Items::counting;
    juce::Label caption;
    juce::ComboBox combo;

    /** For a menu whose choice does more than store its value, or something else; null: the
        choice stores its value. */
    std::function<void (int id)> onEdit;

private:
    JUCE_DECLARE_NON_COPYABLE (ComboRow)
};
