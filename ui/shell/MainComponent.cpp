#include "ui/shell/MainComponent.h"

#include "audio/AudioEngine.h"

MainComponent::MainComponent (juce::AudioDeviceManager& dm)
    : deviceManager (dm), audioEngine (std::make_unique<AudioEngine> (composition))
{
    composition.addListener (this);

    // The callback first: with a running device the first space then fades in.
    deviceManager.addAudioCallback (audioEngine.get());
    audioEngine->observeSpace (composition.getActiveSpaceState());

    setSize (1280, 800);
}

MainComponent::~MainComponent()
{
    // No block may be rendered from here on: everything the engine renders is about to go.
    deviceManager.removeAudioCallback (audioEngine.get());
    composition.removeListener (this);
}

void MainComponent::tryToQuit (std::function<void (bool)> onDone)
{
    // Nothing can be unsaved yet: the session may always be discarded.
    if (onDone != nullptr)
        onDone (true);
}

void MainComponent::sessionLoaded()
{
    selection.deselectAll();
    updateTitleBar();
}

void MainComponent::sessionDirtyStateChanged (bool isDirty)
{
    sessionDirty = isDirty;
    updateTitleBar();
}

void MainComponent::updateTitleBar()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (getSessionName() + (isSessionDirty() ? " *" : "") + " - Tolvo");
}

void MainComponent::parentHierarchyChanged()
{
    // The title names the session from the moment the component sits in its window.
    updateTitleBar();
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return { "File", "Edit", "View", "Help" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    if (topLevelMenuIndex == 0)
        menu.addItem ("Quit", [] { juce::JUCEApplication::getInstance()->systemRequestedQuit(); });
    return menu;
}

void MainComponent::activeSpaceChanged (Composition&, int)
{
    audioEngine->observeSpace (composition.getActiveSpaceState());
    selection.deselectAll();
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
}

void MainComponent::resized() {}
