/*
 * Builds the tree for a new space and wraps an existing one. Reads and edits go straight to the
 * ValueTree node with nothing cached, so the getters follow undo and redo without extra work. The
 * wrapper listens to its node and turns the tree's callbacks, which also arrive for nodes deeper
 * down, into events about the space itself and its direct objects. The static removeObjects also
 * clears links to the paths it removes, which the removeObject members do not.
 */
#include "model/Space.h"

#include "model/IDs.h"
#include "model/SpaceObjectType.h"

#include <algorithm>

juce::ValueTree Space::createDefault (const juce::String& name, juce::Colour colour)
{
    juce::ValueTree space (IDs::space);
    space.setProperty (IDs::name, name, nullptr);
    space.setProperty (IDs::colour, colour.toString(), nullptr);
    space.setProperty (IDs::duration, 30.0, nullptr);
    space.setProperty (IDs::backgroundImage, juce::String(), nullptr);
    space.setProperty (IDs::backgroundOpacity, 0.5, nullptr);
    space.setProperty (IDs::backgroundFitMode, 0, nullptr);
    // getObjectsContainer finds this child by type, and SessionManager::isComposition looks for it
    // too.
    space.appendChild (juce::ValueTree (IDs::objects), nullptr);
    return space;
}

void Space::removeObjects (juce::ValueTree objectsContainer, const std::vector<juce::ValueTree>& objects,
                           juce::UndoManager* um)
{
    // ValueTree's == asks whether both refer to the same node, not whether their contents match.
    const auto isRemoved = [&objects] (const juce::ValueTree& node) {
        return std::find (objects.begin(), objects.end(), node) != objects.end();
    };

    // Links go first, while the paths are still children of the container; the parent test below
    // would skip a path already removed.
    for (const auto& path : objects)
    {
        const auto uuid = path[IDs::uuid].toString();
        // An empty uuid would equal the link of objects that follow nothing.
        if (path.getParent() != objectsContainer || spaceObjectTypeFromInt (path[IDs::type]) != SpaceObjectType::Path
            || uuid.isEmpty())
            continue;

        // A follower that is being removed as well keeps its link, so undo brings it back still
        // linked.
        for (auto follower : objectsContainer)
            if (! isRemoved (follower) && follower[IDs::linkedPathUUID].toString() == uuid)
                follower.setProperty (IDs::linkedPathUUID, juce::String(), um);
    }

    for (const auto& object : objects)
        objectsContainer.removeChild (object, um);
}

Space::Space (const juce::ValueTree& node) : tree (node)
{
    tree.addListener (this);
}

Space::~Space()
{
    tree.removeListener (this);
}

juce::String Space::getName() const { return tree.getProperty (IDs::name).toString(); }
void Space::setName (const juce::String& n, juce::UndoManager* um) { tree.setProperty (IDs::name, n, um); }
juce::Colour Space::getColour() const { return juce::Colour::fromString (tree.getProperty (IDs::colour).toString()); }
void Space::setColour (juce::Colour c, juce::UndoManager* um) { tree.setProperty (IDs::colour, c.toString(), um); }
double Space::getDuration() const { return static_cast<double> (tree.getProperty (IDs::duration)); }
void Space::setDuration (double d, juce::UndoManager* um) { tree.setProperty (IDs::duration, d, um); }

juce::ValueTree Space::getObjectsContainer() const { return tree.getChildWithName (IDs::objects); }
int Space::getNumObjects() const { return getObjectsContainer().getNumChildren(); }
juce::ValueTree Space::getObjectState (int index) const { return getObjectsContainer().getChild (index); }

juce::ValueTree Space::getObjectStateByUUID (const juce::String& uuid) const
{
    // Scans in child order: the first match wins, and no match gives an invalid tree.
    for (const auto& object : getObjectsContainer())
        if (object.getProperty (IDs::uuid).toString() == uuid)
            return object;

    return {};
}

void Space::addObject (const juce::ValueTree& object, int index, juce::UndoManager* um)
{
    getObjectsContainer().addChild (object, index, um);
}

void Space::removeObject (int index, juce::UndoManager* um)
{
    getObjectsContainer().removeChild (index, um);
}

void Space::removeObject (const juce::ValueTree& object, juce::UndoManager* um)
{
    getObjectsContainer().removeChild (object, um);
}

void Space::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier&)
{
    // Property changes of the objects inside arrive here too and are dropped.
    if (changed == tree)
        listeners.call ([this] (Listener& l) { l.spaceChanged (*this); });
}

void Space::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent.hasType (IDs::objects) && parent.getParent() == tree && child.hasType (IDs::spaceObject))
        listeners.call ([this, &child] (Listener& l) { l.objectAdded (*this, child); });
}

void Space::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The child is already detached when this is called, so its place is judged by the parent
    // passed in.
    if (parent.hasType (IDs::objects) && parent.getParent() == tree && child.hasType (IDs::spaceObject))
        listeners.call ([this, &child] (Listener& l) { l.objectRemoved (*this, child); });
}
