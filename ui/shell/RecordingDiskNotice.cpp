/*
 * Keeps at most one window open: the first notice creates it, later ones are appended to its text,
 * and its destructor clears the shared pointer so that a notice after closing starts afresh.
 */
#include "ui/shell/RecordingDiskNotice.h"

#include "ui/shell/DialogLauncher.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
// Does not own the window: its close button or JUCE's shutdown deletes it.
RecordingDiskNotice* openNotice = nullptr;
} // namespace

void RecordingDiskNotice::show (const juce::String& notice)
{
    juce::Logger::writeToLog ("Recording disk: " + notice);
    if (openNotice == nullptr)
        openNotice = new RecordingDiskNotice();
    openNotice->add (notice);
}

RecordingDiskNotice* RecordingDiskNotice::getOpen() noexcept { return openNotice; }

RecordingDiskNotice::RecordingDiskNotice()
    : juce::DocumentWindow ("Recording Disk", QuendoLookAndFeel::background, juce::DocumentWindow::closeButton, false)
{
    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setCaretVisible (false);
    // Sized first, as the window fits itself to this content.
    text.setSize (460, 170);
    setUsingNativeTitleBar (true);
    setContentNonOwned (&text, true);
    setResizable (true, false);
    setAlwaysOnTop (true);
    DialogLauncher::placeOverMainWindow (*this);
    setVisible (true);
}

RecordingDiskNotice::~RecordingDiskNotice()
{
    clearContentComponent();
    if (openNotice == this)
        openNotice = nullptr;
}

void RecordingDiskNotice::add (const juce::String& notice)
{
    // A caret or selection the user left elsewhere would misplace the notice or be overwritten.
    text.moveCaretToEnd();
    text.insertTextAtCaret ((text.isEmpty() ? "" : "\n\n") + juce::Time::getCurrentTime().toString (false, true, true, true) + "  " + notice);
    toFront (false);
}

// If the window goes before the callback runs, the pointer is null and the delete does nothing.
void RecordingDiskNotice::closeButtonPressed()
{
    // Not while JUCE still runs the click on it.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<RecordingDiskNotice> (this)] { delete safe.getComponent(); });
}
