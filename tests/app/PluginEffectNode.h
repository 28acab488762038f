#pragma once

#include "model/IDs.h"
#include "support/PluginFixtures.h"

/** A plug-in "effect" node for a test bundle, as the effects tab writes one: on, no parameter
    exposed. For sessions the end-to-end tests write before the application opens them. */
inline juce::ValueTree pluginEffectNode (const juce::File& bundle)
{
    const auto description = PluginFixtures::describe (bundle);
    juce::ValueTree effect (IDs::effect);
    effect.setProperty (IDs::fxSlotUuid, juce::Uuid().toString(), nullptr)
        .setProperty (IDs::effectType, 100, nullptr)
        .setProperty (IDs::enabled, true, nullptr)
        .setProperty (IDs::pluginId, description.createIdentifierString(), nullptr)
        .setProperty (IDs::pluginName, description.name, nullptr);
    effect.appendChild (juce::ValueTree (IDs::exposedParams), nullptr);
    return effect;
}
