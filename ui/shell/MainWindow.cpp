#include "ui/shell/MainWindow.h"

#include "ui/shell/MainComponent.h"

MainWindow::MainWindow (const juce::String& name, juce::AudioDeviceManager& deviceManager)
    : juce::DocumentWindow (name, juce::Colour (0xff1a1a2e), juce::DocumentWindow::allButtons, true)
{
    mainComponent = std::make_unique<MainComponent> (deviceManager);
    setContentNonOwned (mainComponent.get(), true);

    setUsingNativeTitleBar (true);
    constrainer.setMinimumSize (640, 360);
    setConstrainer (&constrainer);
    setResizable (true, true);
    centreWithSize (1280, 720);
    setMenuBar (mainComponent.get(), getLookAndFeel().getDefaultMenuBarHeight());

    setVisible (true);
    toFront (true);
}

MainWindow::~MainWindow()
{
    setMenuBar (nullptr);
    clearContentComponent();
    mainComponent.reset();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
