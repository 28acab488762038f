#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The repaints a visible component asks for, its children's included, with or without a window:
    JUCE hands every repaint of a component to the component's cached image first. The component
    owns the counter. Painting the component itself (paintEntireComponent) is unaffected; painted
    inside its parent, it would draw nothing. */
class RepaintCounter : public juce::CachedComponentImage
{
public:
    static RepaintCounter& attachTo (juce::Component& component)
    {
        auto* counter = new RepaintCounter (component);
        component.setCachedComponentImage (counter);
        counter->areas.clear(); // taking a cached image repaints the component
        return *counter;
    }

    /** The areas asked for since the last clear, in the component's coordinates. */
    std::vector<juce::Rectangle<int>> areas;

    bool invalidateAll() override
    {
        areas.push_back (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void paint (juce::Graphics&) override {}
    void releaseResources() override {}

private:
    explicit RepaintCounter (juce::Component& c) : component (c) {}
    juce::Component& component;
};
