#pragma once

#include "audio/FXChainProcessor.h"
#include "audio/PluginProblem.h"

#include <functional>
#include <memory>

class PluginManager;

/** Keeps effect chains and their "fxChain" nodes in step: builds a chain from its node, applies
    the edits of "effect" and "exposedParam" nodes to the slot built from exactly that node, and
    writes hosted plug-in states back into their nodes.

    The audio engine owns one and calls it on the message thread; a chain the render can reach
    takes the edits posted and its new slots whole (see FXChainProcessor). Finding the chain
    that belongs to an owner node is the engine's part. */
class FXChainSync
{
public:
    /** Plug-ins are found in and created by `pluginManager`. Without one, plug-in nodes get no
        slot, as plug-ins missing from the known list do. */
    explicit FXChainSync (PluginManager* pluginManager = nullptr);

    /** Appends one slot per "effect" child of the node, in child order. Plug-ins are created at
        the given rate and block size (the engine's), then restored from `pluginState`. */
    void syncFXChainFromTree (FXChainProcessor& chain, const juce::ValueTree& fxChainNode, double sampleRate,
                              int blockSize) const;

    /** Adds the slot of one "effect" node at the end of the chain (a node added to the document).
        A node whose `fxSlotUuid` the chain already has gets no slot, and nothing of it reaches
        the slot that has the uuid. A chain the render can reach gets the slot made and set in a
        private chain first, which `beforeHandOver` may still work on, then handed over whole. */
    void addFXSlotFromNode (FXChainProcessor& chain, const juce::ValueTree& effectNode, double sampleRate,
                            int blockSize, const std::function<void (FXChainProcessor&)>& beforeHandOver = {}) const;

    /** Captures the old chain's plug-in states into their nodes, then builds a new chain from
        the node in its current order and, when `prepare` is set, prepares it (after filling it,
        so it starts on the node's values with disabled slots silent). The caller swaps it in. */
    std::unique_ptr<FXChainProcessor> rebuildChain (FXChainProcessor& oldChain, const juce::ValueTree& fxChainNode,
                                                    bool prepare, double sampleRate, int blockSize) const;

    /** Pushes the node's parameter values into the slot built from it (posted, on a chain the
        render can reach). */
    static void syncFXSlotParams (FXChainProcessor& chain, const juce::ValueTree& effectNode);

    /** A property of an "effect" node or the `paramValue` of an "exposedParam" node changed:
        applies it to the slot built from that effect node; anything else changes nothing. */
    static void applyPropertyChange (FXChainProcessor& chain, const juce::ValueTree& node,
                                     const juce::Identifier& property);

    /** An "effect" node left its chain: removes the slot built from it (not another node's slot
        that carries the same uuid), after writing a plug-in's state into the node (without
        undo), so that undoing the removal brings the plug-in back as it was. */
    static void removeSlotOfNode (FXChainProcessor& chain, const juce::ValueTree& effectNode);

    /** Writes every hosted plug-in's state into the `pluginState` of the node its slot was built
        from, without undo, after bringing its processing side up to date with what it was given
        (see FXChainProcessor::settlePlugin). A plug-in the render is stuck in keeps the state
        last written. Call before any chain holding plug-ins is destroyed
        or rebuilt (re-order, space change) as well as before a save, so no setting made since is
        lost. */
    static void capturePluginStates (FXChainProcessor& chain);

    /** Writes into its node, as capturePluginStates does, the state of every hosted plug-in that
        changed something by itself (in its own editor) since the last call, when that state is
        not the one last known: the document, and with it the session's unsaved changes, follow
        the plug-in; the right-hand instance of a plug-in that takes one channel takes the
        whole of it. `waitForQuiet`: a change still under way (a drag) waits for a call that
        finds nothing newer. Returns the number of hosted plug-ins in the chain. */
    static int captureOwnChanges (FXChainProcessor& chain, bool waitForQuiet);

    /** The "spaceObject" or "space" node whose chain an "fxChain", "effect", "exposedParams" or
        "exposedParam" node belongs to; invalid for any other node or place. */
    static juce::ValueTree findChainOwner (const juce::ValueTree& node);

    /** Why a plug-in "effect" node has no instance: what the last attempt to create one for
        exactly this node met, else what the plug-in list and the disk tell against creating one
        (for a node never tried, such as one of another space). None for a plug-in that was or
        can be created, for other nodes, and without a plug-in manager. */
    PluginProblem findPluginProblem (const juce::ValueTree& effectNode) const;

    /** (value - minimum) / (maximum - minimum) held to 0..1; 0 when the range is empty. */
    static float normaliseExposedParam (float value, float minimum, float maximum);

private:
    std::unique_ptr<juce::AudioProcessor> createPlugin (const juce::ValueTree& effectNode, double sampleRate,
                                                        int blockSize) const;
    /** Creates the plug-in of a node (two instances of one that takes one channel) and adds its
        slot; false when it gets none. */
    bool addPluginSlot (FXChainProcessor& chain, const juce::ValueTree& effectNode, double sampleRate,
                        int blockSize) const;

    /** Keeps what stood against creating the plug-in of a node (none: forgets it). */
    void notePluginProblem (const juce::ValueTree& effectNode, const PluginProblem& problem) const;

    PluginManager* const pluginManager;
    // Per node (by identity) whose plug-in could not be created; nodes no longer in a
    // composition are let go of as others are noted.
    mutable std::vector<std::pair<juce::ValueTree, PluginProblem>> pluginProblems;

    JUCE_DECLARE_NON_COPYABLE (FXChainSync)
};
