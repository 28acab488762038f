#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A window beside the main window that tells what the recording's disk does while a take
    records ("Recording Disk"). It blocks nothing: the take can be stopped while it shows. A notice
    that comes while it is open joins the ones it shows, newest last. */
class RecordingDiskNotice final : public juce::DocumentWindow,
                                  private juce::DeletedAtShutdown
{
public:
    /** Shows `notice` with the time it came. Message thread. */
    static void show (const juce::String& notice);

    /** The open window, or null. */
    static RecordingDiskNotice* getOpen() noexcept;

    juce::String getText() const { return text.getText(); }

    void closeButtonPressed() override;

private:
    RecordingDiskNotice();
    ~RecordingDiskNotice() override;
    void add (const juce::String& notice);

    juce::TextEditor text;
};
