#include "ui/shell/MainWindow.h"

#include "ui/shell/MainComponent.h"
#include "ui/shell/QuendoLookAndFeel.h"

MainWindow::MainWindow (const juce::String& name, juce::AudioDeviceManager& deviceManager, juce::PropertiesFile* settings,
                        PluginManager* plugins, ProcessEnd* processEnd)
    : juce::DocumentWindow (name, QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), QuendoLookAndFeel::mainWindowBackgroundColourId),
                            juce::DocumentWindow::allButtons, false)
{
    // Built whole off the desktop, then put on it once at its place: on the desktop, the native
    // title bar and the resizability would each make a new native window, and each of those would
    // flash up at the screen's top-left before the last one moved to the centre.
    mainComponent = std::make_unique<MainComponent> (deviceManager, settings, plugins, processEnd);
    setContentNonOwned (mainComponent.get(), true);

    setUsingNativeTitleBar (true);
    constrainer.setMinimumSize (640, 360);
    setConstrainer (&constrainer);
    setResizable (true, true);
    centreWithSize (1280, 720);
    setMenuBar (mainComponent.get(), getLookAndFeel().getDefaultMenuBarHeight());

    // Closing an editor (a slider's typed value, a label) can leave no component with the
    // keyboard focus; keys then reach only this window, and the shortcuts must still work.
    addKeyListener (mainComponent->getCommandManager().getKeyMappings());

    addToDesktop();
    setVisible (true);
    toFront (true);
}

MainWindow::~MainWindow()
{
    removeKeyListener (mainComponent->getCommandManager().getKeyMappings());
    setMenuBar (nullptr);
    clearContentComponent();
    mainComponent.reset();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
