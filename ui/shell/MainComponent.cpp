#include "ui/shell/MainComponent.h"

#include "audio/AudioEngine.h"
#include "audio/MidiEngine.h"
#include "audio/RecordingManager.h"

MainComponent::MainComponent (juce::AudioDeviceManager& dm)
    : deviceManager (dm),
      audioEngine (std::make_unique<AudioEngine> (composition)),
      midiEngine (std::make_unique<MidiEngine> (composition)),
      recordingManager (std::make_unique<RecordingManager>()),
      sessionManager (std::make_unique<SessionManager> (composition, *audioEngine))
{
    // The recorder is handed over before the first block can be rendered.
    audioEngine->setRecordingManager (recordingManager.get());

    // The callback first: with a running device the first space then fades in.
    deviceManager.addAudioCallback (audioEngine.get());
    audioEngine->observeSpace (composition.getActiveSpaceState());

    midiEngine->openAllMidiInputs();
    midiEngine->observeSpace (composition.getActiveSpaceState());

    composition.addListener (this);
    sessionManager->addListener (this);

    setSize (1280, 800);
}

MainComponent::~MainComponent()
{
    sessionManager->removeListener (this);
    composition.removeListener (this);

    // No block may be rendered from here on: everything the engine renders is about to go.
    deviceManager.removeAudioCallback (audioEngine.get());
}

void MainComponent::tryToQuit (std::function<void (bool)> onDone)
{
    sessionManager->checkDirtyAndProceed (std::move (onDone));
}

void MainComponent::sessionLoaded()
{
    // The session manager has re-pointed the audio engine already.
    selection.deselectAll();
    midiEngine->observeSpace (composition.getActiveSpaceState());
    updateTitleBar();
}

void MainComponent::sessionDirtyStateChanged (bool)
{
    updateTitleBar();
}

void MainComponent::updateTitleBar()
{
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->setName (sessionManager->getSessionName() + (sessionManager->isDirty() ? " *" : "") + " - Tolvo");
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
    selection.deselectAll();
    audioEngine->observeSpace (composition.getActiveSpaceState());
    midiEngine->observeSpace (composition.getActiveSpaceState());
    repaint();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2a2a2a));
}

void MainComponent::resized() {}
