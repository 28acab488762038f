#include "ui/shell/PlacedFileChooser.h"

#include "ui/shell/DialogLauncher.h"

/** JUCE's chooser box with what it shows, as juce::FileChooser makes them when no desktop chooser
    is at hand. */
struct PlacedFileChooser::Box
{
    Box (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags)
        : filter ((flags & juce::FileBrowserComponent::canSelectFiles) != 0 ? patterns : juce::String(),
                  (flags & juce::FileBrowserComponent::canSelectDirectories) != 0 ? "*" : juce::String(), {}),
          browser (flags, start, &filter, nullptr),
          // The box puts itself on the desktop as it is made unless it is made inside a parent: it
          // is made inside one that is never shown, and taken out of it at once.
          dialog (title, {}, browser, (flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0,
                  browser.findColour (juce::AlertWindow::backgroundColourId), &maker)
    {
        maker.removeChildComponent (&dialog);
        dialog.setVisible (false); // shown by its modal state, once it is placed
        dialog.setSize (600, 500); // JUCE's own size for the box
    }

    ~Box() { dialog.exitModalState (0); }

    juce::File chosen (int result) const
    {
        return result != 0 && browser.getNumSelectedFiles() > 0 ? browser.getSelectedFile (0) : juce::File();
    }

    juce::WildcardFileFilter filter;
    juce::FileBrowserComponent browser;
    juce::Component maker;
    juce::FileChooserDialogBox dialog;
};

PlacedFileChooser::PlacedFileChooser (const juce::String& t, const juce::File& s, const juce::String& p)
    : title (t), start (s), patterns (p)
{
}

PlacedFileChooser::~PlacedFileChooser() = default;

PlacedFileChooser::Launcher PlacedFileChooser::oneAtATime()
{
    auto current = std::make_shared<std::unique_ptr<PlacedFileChooser>>();
    return [current] (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                      std::function<void (const juce::File&)> onResult) {
        *current = std::make_unique<PlacedFileChooser> (title, start, patterns);
        (*current)->launchAsync (flags, std::move (onResult));
    };
}

juce::FileChooserDialogBox* PlacedFileChooser::getBox() const noexcept
{
    return box != nullptr ? &box->dialog : nullptr;
}

void PlacedFileChooser::launchAsync (int flags, std::function<void (const juce::File&)> onResult)
{
    // A chooser still open is dropped without an answer, as juce::FileChooser drops it.
    box.reset();
    desktopChooser.reset();

    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        // The desktop's chooser is a program of its own, which the window manager places.
        desktopChooser = std::make_unique<juce::FileChooser> (title, start, patterns, true);
        desktopChooser->launchAsync (flags, [onResult] (const juce::FileChooser& chooser) { onResult (chooser.getResult()); });
        return;
    }

    box = std::make_shared<Box> (title, start, patterns, flags);
    DialogLauncher::placeOverMainWindow (box->dialog);

    const std::weak_ptr<Box> shown (box);
    box->dialog.enterModalState (true, juce::ModalCallbackFunction::create ([shown, onResult] (int result) {
                                     if (const auto open = shown.lock())
                                     {
                                         // Kept for its next use: hidden once it has answered, as JUCE's own chooser
                                         // is deleted then.
                                         open->dialog.setVisible (false);
                                         onResult (open->chosen (result));
                                     }
                                 }),
                                 false);
}
