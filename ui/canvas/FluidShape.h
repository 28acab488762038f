#pragma once

#include <juce_graphics/juce_graphics.h>

/** A soft blob that breathes with its energy: a rounded outline whose radius grows with the
    energy and ripples three times around, the ripple turning with the phase. */
class FluidShape
{
public:
    /** Turns the ripple: 2 radians a second. */
    void update (float dt);

    void paint (juce::Graphics& g) const;

    /** The radius the ripple runs around: the base radius, grown by half of it per unit of energy. */
    float getRadius() const noexcept { return (0.5f * energy + 1.0f) * baseRadius; }

    /** The outline drawn, before its corners are rounded; empty without points. */
    juce::Path createOutline() const;

    juce::Point<float> centre;
    juce::Colour colour = juce::Colours::cyan;
    float energy = 0.0f;
    float baseRadius = 30.0f;
    float phase = 0.0f;
    int numPoints = 8;
};
