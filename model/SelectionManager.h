#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <set>
#include <vector>

/** What the user has selected on the canvas: object uuids, one path point and the rubber band.
    It never looks at the document; callers decide what the strings and the index mean.
    Message thread only. */
class SelectionManager
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void selectionChanged() {}
    };

    void select (const juce::String& uuid);
    void selectAll (const std::vector<juce::String>& uuids);
    void addToSelection (const std::vector<juce::String>& uuids);
    void toggleSelection (const juce::String& uuid);
    void deselect (const juce::String& uuid);
    void deselectAll();
    void selectPoint (int index);
    void deselectPoint();

    bool isSelected (const juce::String& uuid) const;
    juce::String getFirstSelectedUUID() const;
    const std::set<juce::String>& getSelectedUUIDs() const noexcept { return selectedUUIDs; }
    int getNumSelected() const noexcept { return static_cast<int> (selectedUUIDs.size()); }
    int getSelectedPointIndex() const noexcept { return selectedPointIndex; }

    void beginRubberBand (juce::Point<float> p);
    void updateRubberBand (juce::Point<float> p);
    void endRubberBand();
    bool isRubberBandActive() const noexcept { return rubberBandActive; }
    juce::Rectangle<float> getRubberBandRect() const;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void notify();

    std::set<juce::String> selectedUUIDs;
    int selectedPointIndex = -1;
    bool rubberBandActive = false;
    juce::Point<float> rubberBandStart, rubberBandEnd;
    juce::ListenerList<Listener> listeners;
};
