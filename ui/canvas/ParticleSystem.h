#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/canvas/AudioReactiveData.h"

#include <vector>

/** Short-lived dots thrown out from a point, drifting upward and fading; louder output makes
    them move faster. At most 1000 live at once. */
class ParticleSystem
{
public:
    struct Particle
    {
        float x = 0.0f, y = 0.0f;
        float velocityX = 0.0f, velocityY = 0.0f;
        juce::Colour colour;
        float life = 1.0f;  // 1 at birth; the particle goes at 0 or below
        float decay = 1.0f; // 0.5..2: seconds it lives
        float size = 2.0f;  // 2..8 pixels across at birth
    };

    static constexpr int maxParticles = 1000;

    /** Adds up to `count` particles at the point while fewer than the maximum exist, each in a
        random direction at 20..80 pixels a second. */
    void spawnParticles (juce::Point<float> at, int count, juce::Colour colour);

    /** Moves every particle by its velocity (times 3 × the mean level + 1), pulls it upward and
        ages it by dt / decay; particles whose life has run out go. */
    void update (float dt, const AudioReactiveData& data);

    void paint (juce::Graphics& g, const juce::Rectangle<int>& bounds) const;

    const std::vector<Particle>& getParticles() const noexcept { return particles; }
    juce::Random& getRandom() noexcept { return random; }

private:
    std::vector<Particle> particles;
    juce::Random random;
};
