#include "ui/inspector/PluginEditorWindow.h"

PluginEditorWindow::PluginEditorWindow (const juce::String& title, juce::AudioProcessorEditor* editor)
    : juce::DocumentWindow (title, juce::Colour (0xff2d2d2d), juce::DocumentWindow::closeButton, true)
{
    const auto editorWidth = editor->getWidth();
    const auto editorHeight = editor->getHeight();
    const auto resizable = editor->isResizable();

    setUsingNativeTitleBar (true);
    setContentOwned (editor, true);
    setResizable (resizable, false);

    // An editor that comes out tiny would leave a window nobody can use.
    if (getWidth() >= 100 && getHeight() >= 100)
        centreWithSize (getWidth(), getHeight());
    else
        centreWithSize (juce::jmax (editorWidth, 600), juce::jmax (editorHeight, 400));

    setVisible (true);
    toFront (true);
}

void PluginEditorWindow::closeButtonPressed()
{
    delete this;
}
