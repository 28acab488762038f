#pragma once

#include "model/ParameterRegistry.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <vector>

/** One "pathPoint" child of a path object. */
struct PathPointMirror
{
    int pathPointIndex = 0;
    float posX = 0.0f, posY = 0.0f, posZ = 0.0f;
};

/** One "exposedParam" child of a hosted plug-in's "effect" node. */
struct ExposedParamMirror
{
    int paramIndex = 0;
    float paramValue = 0.0f, paramMin = 0.0f, paramMax = 0.0f;
    int gravRecvMode = 0;
};

/** One "effect" node of an object's "fxChain": its id, its kind, the eight built-in parameter
    values with their gravity modes, and the exposed plug-in parameters. */
struct EffectSlotMirror
{
    static constexpr int numBuiltInParams = ParameterRegistry::numEffectParams;

    juce::String fxSlotUuid;
    int effectType = 0;
    /** The node's values of the built-in parameters; where the node lacks one, its absent value
        in ParameterRegistry. */
    std::array<float, numBuiltInParams> values {};
    std::array<bool, numBuiltInParams> present {};
    std::array<int, numBuiltInParams> gravityModes {};
    std::vector<ExposedParamMirror> exposedParams;

    /** The value modulation moves a built-in parameter from and puts it back to. */
    float baseValue (int builtInIndex) const noexcept { return values[(size_t) builtInIndex]; }

    /** Index in exposedParams of the parameter with this `paramIndex`, -1 when none. */
    int findExposed (int paramIndex) const noexcept;
};

/** An "axisBinding" child that binds an effect parameter ("slot:key") to an axis. */
struct FxAxisBindingMirror
{
    juce::String bindParam;
    int bindAxis = 0;
};

/** The document values of one object that the render needs in every block. The render never
    reads the tree: these copies are read whole on the message thread whenever the object's node
    or anything below it changes, and handed to the render as one value. */
struct ObjectMirror
{
    static constexpr int numSourceBaseValues = objectparams::numSourceParams;

    /** Index in sourceBaseValues of a source parameter's slot. */
    static constexpr size_t sourceIndex (int param) noexcept { return (size_t) (param - objectparams::firstSourceParam); }

    struct StoredValue
    {
        double value = 0.0;
        bool present = false;
    };

    float gain = 0.0f;
    bool muted = false;
    bool soloed = false;
    /** The stored values of the source parameters, at sourceIndex of their slots. */
    std::array<StoredValue, numSourceBaseValues> sourceBaseValues {};
    juce::String linkedPathUUID;
    float pathSpeed = 1.0f;
    int pathDirection = 0;
    bool pathLooping = false;
    std::vector<PathPointMirror> pathPoints; // ascending pathPointIndex
    std::vector<FxAxisBindingMirror> fxAxisBindings;
    std::vector<EffectSlotMirror> effectSlots;

    /** Message thread: reads every field from an object's node. */
    static ObjectMirror read (const juce::ValueTree& objectNode);

    /** Index in effectSlots of the slot with this id (the first one), -1 when none. */
    int findSlot (const juce::String& fxSlotUuid) const noexcept;
};
