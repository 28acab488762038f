#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Counts the changes of a tree and of everything in it: a property set or removed, a child
    added, removed or moved, a node given another parent, the tree redirected. Every edit, undo,
    redo, load and new document passes through one of these, so a view that keeps what it read of
    the tree and compares this count with the one it read at cannot miss a kind of change, as a
    flag set by the notifications it happens to handle can. It listens to the given tree object
    itself, which must outlive it, so it also follows that object when it is made to refer to
    another tree. Message thread only. */
class TreeChangeCounter final : private juce::ValueTree::Listener
{
public:
    explicit TreeChangeCounter (juce::ValueTree& treeToCount) : tree (treeToCount) { tree.addListener (this); }
    ~TreeChangeCounter() override { tree.removeListener (this); }

    juce::uint64 getCount() const noexcept { return count; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++count; }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++count; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++count; }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { ++count; }
    void valueTreeParentChanged (juce::ValueTree&) override { ++count; }
    void valueTreeRedirected (juce::ValueTree&) override { ++count; }

    juce::ValueTree& tree;
    juce::uint64 count = 0;

    JUCE_DECLARE_NON_COPYABLE (TreeChangeCounter)
};
