/*
 * Keeps the selected uuids, the selected point index and the rubber band, and tells listeners when
 * the selection may have changed. Replacing or toggling uuids drops the point, while adding or
 * removing single ones keeps it. Rubber band calls only move the rectangle and notify nobody;
 * turning it into a selection is up to the caller.
 */
#include "model/SelectionManager.h"

void SelectionManager::notify()
{
    listeners.call ([] (Listener& l) { l.selectionChanged(); });
}

void SelectionManager::select (const juce::String& uuid)
{
    selectedUUIDs = { uuid };
    selectedPointIndex = -1;
    notify();
}

void SelectionManager::selectAll (const std::vector<juce::String>& uuids)
{
    selectedUUIDs = std::set<juce::String> (uuids.begin(), uuids.end());
    selectedPointIndex = -1;
    notify();
}

void SelectionManager::addToSelection (const std::vector<juce::String>& uuids)
{
    bool added = false;
    // The insertion stands before the ||, so it runs for each uuid even after one has proved new.
    for (const auto& uuid : uuids)
        added = selectedUUIDs.insert (uuid).second || added;

    if (added)
        notify();
}

void SelectionManager::toggleSelection (const juce::String& uuid)
{
    if (selectedUUIDs.erase (uuid) == 0)
        selectedUUIDs.insert (uuid);

    selectedPointIndex = -1;
    notify();
}

void SelectionManager::deselect (const juce::String& uuid)
{
    if (selectedUUIDs.erase (uuid) > 0)
        notify();
}

void SelectionManager::deselectAll()
{
    if (selectedUUIDs.empty() && selectedPointIndex < 0)
        return;

    selectedUUIDs.clear();
    selectedPointIndex = -1;
    notify();
}

void SelectionManager::selectPoint (int index)
{
    // The selected uuids stay as they are; -1 stands for no point.
    selectedPointIndex = index;
    notify();
}

void SelectionManager::deselectPoint()
{
    if (selectedPointIndex < 0)
        return;

    selectedPointIndex = -1;
    notify();
}

bool SelectionManager::isSelected (const juce::String& uuid) const
{
    return selectedUUIDs.count (uuid) > 0;
}

juce::String SelectionManager::getFirstSelectedUUID() const
{
    // First in the set's string order, not the one selected first.
    return selectedUUIDs.empty() ? juce::String() : *selectedUUIDs.begin();
}

void SelectionManager::beginRubberBand (juce::Point<float> p)
{
    rubberBandActive = true;
    rubberBandStart = rubberBandEnd = p;
}

void SelectionManager::updateRubberBand (juce::Point<float> p)
{
    rubberBandEnd = p;
}

void SelectionManager::endRubberBand()
{
    rubberBandActive = false;
}

juce::Rectangle<float> SelectionManager::getRubberBandRect() const
{
    // The corners are sorted so that a drag in any direction gives a positive size: (10, 20) to
    // (4, 50) becomes x 4, y 20, width 6, height 30.
    return { std::min (rubberBandStart.x, rubberBandEnd.x), std::min (rubberBandStart.y, rubberBandEnd.y),
             std::abs (rubberBandEnd.x - rubberBandStart.x), std::abs (rubberBandEnd.y - rubberBandStart.y) };
}
