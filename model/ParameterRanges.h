#pragma once

#include "model/ParameterRegistry.h"

/** Bounds for the numbers of a document read from outside: the control ranges of the object
    and space parameters in ParameterRegistry. A document from outside can hold any number:
    what reaches the engine is bounded to these ranges where the engine reads it, while the
    stored value stays as the file has it. Positions are bounded to the room, as drags are.
    Message thread. */
class ParameterRanges
{
public:
    using Range = ParameterRange;

    /** The range of a key; null for a key the controls do not bound. */
    static const Range* find (const juce::Identifier& key);

    /** The value within the key's range (NaN gives the minimum); a key without a range gives
        the value as it is. */
    static double clamp (const juce::Identifier& key, double value);

    /** A stored value within the key's range, as an int when it is stored as one and as a
        double otherwise; a value of another key, or void, is returned as it is. */
    static juce::var clamp (const juce::Identifier& key, const juce::var& value);

    ParameterRanges() = delete;
};
