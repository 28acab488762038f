#pragma once

#include "ui/inspector/CollapsibleSectionHeader.h"
#include "ui/inspector/ComboRow.h"
#include "ui/inspector/SliderRow.h"

#include <vector>

/** One foldable section of the inspector's properties: a header and the controls below it.
    The controls are children of the inspector's scrolling content, placed at absolute offsets,
    so a section is a group of rows rather than a component of its own. */
class InspectorSection
{
public:
    InspectorSection (const juce::String& title, bool collapsedByDefault);
    virtual ~InspectorSection() = default;

    /** Adds the header and every control to the content; the inspector hears every slider and button. */
    virtual void addTo (juce::Component& content, juce::Slider::Listener&, juce::Button::Listener&);

    /** Shows or hides the header with all its controls. */
    virtual void setSectionVisible (bool);
    bool isSectionVisible() const { return header.isVisible(); }

    /** Places the section at the running top y when its header shows and returns how far y
        grows: the rows' height when expanded, the header's 28 px when collapsed, 0 when hidden. */
    int layout (int y, int width);

    void restoreDefaultFolding();

    CollapsibleSectionHeader header;
    const bool collapsedByDefault;

    std::vector<SliderRow*> sliders;
    std::vector<ComboRow*> combos;
    std::vector<juce::Button*> buttons;
    std::vector<juce::Component*> others; // labels

protected:
    /** Places the rows below a section top; returns the expanded section's height. */
    virtual int placeRows (int top, int width) = 0;

    /** Shows every control of an expanded section, hides them all when collapsed. */
    virtual void setControlsVisible (bool);

private:
    JUCE_DECLARE_NON_COPYABLE (InspectorSection)
};
