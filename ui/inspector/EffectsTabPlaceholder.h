#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AudioEngine;
class Composition;

/** The page of the inspector's "Effects" tab until the effects editor takes its place: it
    remembers the node whose effect chain it would show. */
class EffectsTabPlaceholder : public juce::Component
{
public:
    EffectsTabPlaceholder (Composition&, AudioEngine&) {}

    void setFXChain (const juce::ValueTree& owner) { chainOwner = owner; }
    const juce::ValueTree& getChainOwner() const noexcept { return chainOwner; }

private:
    juce::ValueTree chainOwner;
};
