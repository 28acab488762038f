#include "ui/shell/DialogLauncher.h"

#include "BinaryData.h"
#include "ui/shell/MainWindow.h"

namespace
{
/** The dialog window of launch: hidden by its close button and by Escape, which ends its modal
    state and so deletes it. */
class LaunchedDialog final : public juce::DialogWindow
{
public:
    LaunchedDialog (const juce::String& title, juce::Colour background)
        : juce::DialogWindow (title, background, true, false)
    {
    }

    void closeButtonPressed() override { setVisible (false); }
};

} // namespace

juce::Component* DialogLauncher::findMainWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* main = dynamic_cast<MainWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)); main != nullptr && main->isOnDesktop())
            return main;
    return nullptr;
}

void DialogLauncher::launch (juce::Component* ownedContent, const juce::String& title, juce::Colour background)
{
    auto* dialog = new LaunchedDialog (title, background);
    dialog->setUsingNativeTitleBar (true);
    dialog->setContentOwned (ownedContent, true);
    dialog->setResizable (false, false);
    placeOverMainWindow (*dialog);
    dialog->enterModalState (true, nullptr, true);
}

void DialogLauncher::placeOverMainWindow (juce::TopLevelWindow& window)
{
    jassert (! window.isOnDesktop());

    if (auto* main = findMainWindow())
        window.centreAroundComponent (main, window.getWidth(), window.getHeight());
    else
        window.centreWithSize (window.getWidth(), window.getHeight());

    window.addToDesktop();

    // JUCE's X11 window sets its bounds again when it first paints, from the component's bounds
    // as it knows them then. Painted first after it is shown, that comes among the window
    // manager's moves as it frames and places the window: one that JUCE took in before it put
    // the window back at its top-left. Painted now, while it is not shown, it is placed once.
    if (auto* peer = window.getPeer())
    {
        peer->repaint (window.getLocalBounds());
        peer->performAnyPendingRepaintsNow();
    }
}

void DialogLauncher::placeAlert (juce::AlertWindow& alert)
{
    // Its layout is done: the window that made it is never shown, a new one is made at its place.
    alert.removeFromDesktop();
    placeOverMainWindow (alert);
}

void DialogLauncher::closeEnclosingDialog (juce::Component& content)
{
    if (auto* window = content.findParentComponentOfClass<juce::DialogWindow>())
        window->closeButtonPressed();
}

void DialogLauncher::showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

juce::Image DialogLauncher::loadIcon()
{
    return juce::ImageFileFormat::loadFrom (BinaryData::icon_png, (size_t) BinaryData::icon_pngSize);
}
