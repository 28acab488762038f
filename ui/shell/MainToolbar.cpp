#include "ui/shell/MainToolbar.h"

MainToolbar::MainToolbar (Composition& c, AudioEngine& e, juce::AudioDeviceManager& dm, SelectionManager* sm)
    : composition (c), audioEngine (e), deviceManager (dm), selectionManager (sm)
{
}

MainToolbar::~MainToolbar() = default;

void MainToolbar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff16213e));
}
