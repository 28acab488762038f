#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The whole document: one "composition" tree of spaces and their sound objects.

    Owns the tree for its whole life (new and loaded documents are copied into it), knows which
    space is active (not stored in the document), and hands out the shared undo manager.
    Message thread only. */
class Composition : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void compositionChanged (Composition&) {}
        virtual void activeSpaceChanged (Composition&, int /*newIndex*/) {}
        virtual void outputModeChanged (Composition&, int /*newMode*/) {}
    };

    explicit Composition (juce::UndoManager&);
    ~Composition() override;

    static juce::ValueTree createDefault();

    juce::ValueTree& getState() noexcept { return root; }
    const juce::ValueTree& getState() const noexcept { return root; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    int getNumSpaces() const;
    juce::ValueTree getSpaceState (int index) const;
    juce::ValueTree getActiveSpaceState() const;
    int getActiveSpaceIndex() const noexcept { return activeSpaceIndex; }
    void setActiveSpaceIndex (int index);

    void addSpace (const juce::ValueTree& space, int index);
    void removeSpace (int index);

    int getOutputMode() const;
    void setOutputMode (int mode);
    bool getResetOnPlay() const;
    void setResetOnPlay (bool);

    juce::String getName() const;
    void setName (const juce::String&);
    double getTempo() const;
    void setTempo (double);
    double getSampleRate() const;
    void setSampleRate (double);

    juce::ValueTree getSpacesContainer() const;

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}

    /** After spaces were added or removed (also through undo or redo), finds the active space's
        node again so the index keeps naming the space the engines play. When that node is gone
        the space before it becomes active (the new first one when it was first), and listeners
        hear of it, since a different space now plays. */
    void followActiveSpace (int removedIndex);

    juce::ValueTree root;
    juce::UndoManager& undoManager;
    int activeSpaceIndex = 0;
    juce::ValueTree activeSpace;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Composition)
};
