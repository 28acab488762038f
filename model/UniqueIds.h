#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Gives every object of a composition a uuid of its own, and every effect slot one of its own
    within its chain, as a hand-edited or merged session may not: of the nodes that share one,
    the first keeps it and each later one gets a fresh one, so whatever names the uuid (a path
    link, an effect parameter "fxSlotUuid:key") goes on naming the first. Runs on a document
    before it is put in place: nothing is undoable and nobody listens yet. */
class UniqueIds
{
public:
    /** Objects are told apart across all spaces; a path link names an object of its own space,
        so when the first holder in a space gets a fresh uuid (an earlier space held it), the
        links of that space follow it. An effect slot is named only within its own chain. */
    static void renewDuplicates (juce::ValueTree composition);

    UniqueIds() = delete;
};
