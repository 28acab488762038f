#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Wrapper of one "space" node: a room of sound objects with its own background and effect
    chain. Most callers only need createDefault; the views edit the node's keys directly. */
class Space : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void spaceChanged (Space&) {}
        virtual void objectAdded (Space&, juce::ValueTree& /*object*/) {}
        virtual void objectRemoved (Space&, juce::ValueTree& /*object*/) {}
    };

    static juce::ValueTree createDefault (const juce::String& name, juce::Colour colour);

    /** Removes the objects from a space's "objects" container through the undo manager, and
        before them the link of every object left behind that follows a removed path: one undo
        of the caller's transaction gives back the objects and the links together. */
    static void removeObjects (juce::ValueTree objectsContainer, const std::vector<juce::ValueTree>& objects,
                               juce::UndoManager*);

    explicit Space (const juce::ValueTree&);
    ~Space() override;

    juce::String getName() const;
    void setName (const juce::String&, juce::UndoManager*);
    juce::Colour getColour() const;
    void setColour (juce::Colour, juce::UndoManager*);
    double getDuration() const;
    void setDuration (double, juce::UndoManager*);

    juce::ValueTree getObjectsContainer() const;
    int getNumObjects() const;
    juce::ValueTree getObjectState (int index) const;
    juce::ValueTree getObjectStateByUUID (const juce::String& uuid) const;

    void addObject (const juce::ValueTree& object, int index, juce::UndoManager*);
    void removeObject (int index, juce::UndoManager*);
    void removeObject (const juce::ValueTree& object, juce::UndoManager*);

    const juce::ValueTree& getState() const noexcept { return tree; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;

    juce::ValueTree tree;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Space)
};
