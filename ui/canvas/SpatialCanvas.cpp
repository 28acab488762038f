#include "ui/canvas/SpatialCanvas.h"

SpatialCanvas::SpatialCanvas (Composition& c, AudioEngine& e, SessionManager& s)
    : composition (c), audioEngine (e), sessionManager (s)
{
}

SpatialCanvas::~SpatialCanvas() = default;

void SpatialCanvas::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1a2e));
}
