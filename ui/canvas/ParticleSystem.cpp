/*
 * Keeps a pool of dots in one vector: spawning appends to it, each update moves and ages the dots
 * and drops the spent ones, and painting only reads it.
 */
#include "ui/canvas/ParticleSystem.h"

#include <algorithm>
#include <cmath>

void ParticleSystem::spawnParticles (juce::Point<float> at, int count, juce::Colour colour)
{
    // A full pool cuts the burst short rather than evicting older dots: with 995 alive, a count of
    // 20 adds 5.
    for (int i = 0; i < count && (int) particles.size() < maxParticles; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * random.nextFloat();
        const auto speed = 20.0f + 60.0f * random.nextFloat();

        Particle p;
        p.x = at.x;
        p.y = at.y;
        p.velocityX = std::cos (angle) * speed;
        p.velocityY = std::sin (angle) * speed;
        p.colour = colour;
        p.decay = 0.5f + 1.5f * random.nextFloat();
        p.size = 2.0f + 6.0f * random.nextFloat();
        particles.push_back (p);
    }
}

void ParticleSystem::update (float dt, const AudioReactiveData& data)
{
    const auto level = 0.5f * (data.leftLevel + data.rightLevel);
    // Level stretches movement alone: a mean of 0.5 gives 2.5 * dt, while the pull and the ageing
    // below use plain dt, so loudness never shortens a life.
    const auto step = dt * (3.0f * level + 1.0f);

    for (auto& p : particles)
    {
        p.x += p.velocityX * step;
        p.y += p.velocityY * step;
        p.velocityY -= 20.0f * dt;
        p.life -= dt / p.decay;
    }

    particles.erase (std::remove_if (particles.begin(), particles.end(), [] (const Particle& p) { return p.life <= 0.0f; }),
                     particles.end());
}

void ParticleSystem::paint (juce::Graphics& g, const juce::Rectangle<int>&) const
{
    for (const auto& p : particles)
    {
        const auto life = juce::jmax (0.0f, p.life);
        // Shrinks to half size as life runs out: size 8 at life 0.5 draws 6 pixels across.
        const auto diameter = (0.5f * life + 0.5f) * p.size;
        g.setColour (p.colour.withAlpha (0.7f * life));
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre ({ p.x, p.y }));
    }
}
