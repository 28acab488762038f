/*
 * Holds the document tree and turns changes in it into listener calls. Document edits go to the
 * tree through the undo manager; the tree's callbacks then tell the listeners, so an undo or redo
 * is announced the same way as a direct edit. The active space is held both as an index and as a
 * node: the node says which space it is when others are added or removed around it, and
 * followActiveSpace brings the index back in line.
 */
#include "model/Composition.h"

#include "model/IDs.h"
#include "model/Space.h"

Composition::Composition (juce::UndoManager& um)
    : root (createDefault()), undoManager (um)
{
    activeSpace = getSpaceState (0);
    // Listening starts only after the default document and its active space are in place, so
    // building them calls no handler.
    root.addListener (this);
}

Composition::~Composition()
{
    root.removeListener (this);
}

juce::ValueTree Composition::createDefault()
{
    juce::ValueTree composition (IDs::composition);
    composition.setProperty (IDs::name, "Untitled Composition", nullptr);
    composition.setProperty (IDs::tempo, 120.0, nullptr);
    composition.setProperty (IDs::sampleRate, 44100.0, nullptr);
    composition.setProperty (IDs::outputMode, 0, nullptr);
    composition.setProperty (IDs::resetOnPlay, true, nullptr);

    juce::ValueTree spaces (IDs::spaces);
    spaces.appendChild (Space::createDefault ("Space 1", juce::Colour (0xff533483)), nullptr);
    composition.appendChild (spaces, nullptr);
    return composition;
}

juce::ValueTree Composition::getSpacesContainer() const
{
    return root.getChildWithName (IDs::spaces);
}

int Composition::getNumSpaces() const
{
    return getSpacesContainer().getNumChildren();
}

juce::ValueTree Composition::getSpaceState (int index) const
{
    return getSpacesContainer().getChild (index);
}

juce::ValueTree Composition::getActiveSpaceState() const
{
    return getSpaceState (activeSpaceIndex);
}

void Composition::setActiveSpaceIndex (int index)
{
    // Out-of-range numbers and the current one are ignored, so listeners hear only of a real
    // change.
    if (index < 0 || index >= getNumSpaces() || index == activeSpaceIndex)
        return;

    activeSpaceIndex = index;
    activeSpace = getSpaceState (index);
    listeners.call ([this, index] (Listener& l) { l.activeSpaceChanged (*this, index); });
}

void Composition::addSpace (const juce::ValueTree& space, int index)
{
    auto spaces = getSpacesContainer();
    if (! spaces.isValid())
    {
        // Adding the container resets the active space to an invalid node; a space node added next
        // then becomes active in followActiveSpace and is announced.
        spaces = juce::ValueTree (IDs::spaces);
        root.appendChild (spaces, &undoManager);
    }
    spaces.addChild (space, index, &undoManager);
}

void Composition::removeSpace (int index)
{
    auto spaces = getSpacesContainer();
    // The last space cannot be removed this way, so there is one left to be active.
    if (spaces.getNumChildren() > 1 && juce::isPositiveAndBelow (index, spaces.getNumChildren()))
        spaces.removeChild (index, &undoManager);
}

int Composition::getOutputMode() const { return static_cast<int> (root.getProperty (IDs::outputMode, 0)); }
void Composition::setOutputMode (int mode) { root.setProperty (IDs::outputMode, mode, &undoManager); }
bool Composition::getResetOnPlay() const { return static_cast<bool> (root.getProperty (IDs::resetOnPlay, true)); }
void Composition::setResetOnPlay (bool shouldReset) { root.setProperty (IDs::resetOnPlay, shouldReset, &undoManager); }
juce::String Composition::getName() const { return root.getProperty (IDs::name).toString(); }
void Composition::setName (const juce::String& newName) { root.setProperty (IDs::name, newName, &undoManager); }
// Plug-ins hear the tempo: a document without one plays at the default.
double Composition::getTempo() const { return static_cast<double> (root.getProperty (IDs::tempo, 120.0)); }
void Composition::setTempo (double tempo) { root.setProperty (IDs::tempo, tempo, &undoManager); }
double Composition::getSampleRate() const { return static_cast<double> (root.getProperty (IDs::sampleRate, 0.0)); }
void Composition::setSampleRate (double rate) { root.setProperty (IDs::sampleRate, rate, &undoManager); }

void Composition::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& key)
{
    // Changes deep inside the spaces arrive here too, since a tree's listener hears its whole
    // subtree; only the root's own properties count.
    if (tree != root)
        return;

    if (key == IDs::outputMode)
    {
        const int mode = static_cast<int> (root.getProperty (IDs::outputMode, 0));
        listeners.call ([this, mode] (Listener& l) { l.outputModeChanged (*this, mode); });
    }

    // A new output mode gives both calls, the specific one first.
    listeners.call ([this] (Listener& l) { l.compositionChanged (*this); });
}

void Composition::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // A new "spaces" container means a replaced document, which starts at its first space.
    // Whoever replaced it announces the new document, so this needs no notification of its own.
    if (parent == root && child.hasType (IDs::spaces))
    {
        activeSpaceIndex = 0;
        activeSpace = getSpaceState (0);
    }
    else if (parent.hasType (IDs::spaces) && parent.getParent() == root && child.hasType (IDs::space))
    {
        // Nothing was removed, hence -1: a space inserted at 0 before active space 1 only moves it
        // to 2.
        followActiveSpace (-1);
    }
}

void Composition::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    // The child has already left the tree, and == compares the node itself, so a space with equal
    // contents is not mistaken for the active one.
    if (parent.hasType (IDs::spaces) && parent.getParent() == root && child.hasType (IDs::space))
        followActiveSpace (child == activeSpace ? index : -1);
}

void Composition::followActiveSpace (int removedIndex)
{
    const auto spaces = getSpacesContainer();
    const int numSpaces = spaces.getNumChildren();
    if (numSpaces == 0)
        return;

    if (const int found = spaces.indexOf (activeSpace); found >= 0)
    {
        // The same space still plays: only its number moved, which is nothing to announce.
        activeSpaceIndex = found;
        return;
    }

    // With active space 1 removed, 0 takes over; with 0 removed, -1 is limited to 0, the new first
    // space. Without a removed index the old number is kept within range.
    const int before = removedIndex >= 0 ? removedIndex - 1 : activeSpaceIndex;
    activeSpaceIndex = juce::jlimit (0, numSpaces - 1, before);
    activeSpace = spaces.getChild (activeSpaceIndex);
    listeners.call ([this, index = activeSpaceIndex] (Listener& l) { l.activeSpaceChanged (*this, index); });
}
