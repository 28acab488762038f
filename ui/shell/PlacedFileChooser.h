#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Asks for a file or a folder as juce::FileChooser does: with the desktop's own chooser (zenity
    or kdialog) where there is one, and otherwise with JUCE's chooser box. JUCE launches that box
    on the desktop at the screen's top-left and only then sizes and centres it; here it is built
    off the desktop, placed over the main window and then shown, as every dialog is (see
    DialogLauncher). Message thread only. */
class PlacedFileChooser
{
public:
    /** `patterns` as juce::FileChooser takes them ("*.wav;*.flac"; empty for every file). */
    PlacedFileChooser (const juce::String& title, const juce::File& start, const juce::String& patterns);
    ~PlacedFileChooser();

    /** Opens the chooser; `flags` are juce::FileBrowserComponent's. `onResult` gets the file or
        folder chosen, or an empty file when the chooser was cancelled; it runs once, on the
        message thread, and never after this chooser is gone. */
    void launchAsync (int flags, std::function<void (const juce::File&)> onResult);

    /** JUCE's chooser box while this chooser shows one (null while the desktop's chooser is used). */
    juce::FileChooserDialogBox* getBox() const noexcept;

    /** Opens a chooser with a title, a start, patterns and flags as launchAsync does. */
    using Launcher = std::function<void (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                         int flags, std::function<void (const juce::File&)> onResult)>;
    /** A launcher that keeps one chooser at a time: the next takes the place of the one before,
        and the last goes with the launcher's last copy. */
    static Launcher oneAtATime();

private:
    struct Box;

    const juce::String title;
    const juce::File start;
    const juce::String patterns;
    std::unique_ptr<juce::FileChooser> desktopChooser;
    std::shared_ptr<Box> box;

    JUCE_DECLARE_NON_COPYABLE (PlacedFileChooser)
};
