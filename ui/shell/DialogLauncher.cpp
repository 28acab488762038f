#include "ui/shell/DialogLauncher.h"

#include "BinaryData.h"

void DialogLauncher::launch (juce::Component* ownedContent, const juce::String& title, juce::Colour background)
{
    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (ownedContent);
    options.dialogTitle = title;
    options.dialogBackgroundColour = background;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;
    options.componentToCentreAround = nullptr;
    options.launchAsync();
}

void DialogLauncher::closeEnclosingDialog (juce::Component& content)
{
    if (auto* window = content.findParentComponentOfClass<juce::DialogWindow>())
        window->closeButtonPressed();
}

juce::Image DialogLauncher::loadIcon()
{
    return juce::ImageFileFormat::loadFrom (BinaryData::icon_png, (size_t) BinaryData::icon_pngSize);
}
