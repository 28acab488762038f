#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** "Welcome": the newest section of the release notes compiled into the executable. */
class WelcomeDialog : public juce::Component
{
public:
    WelcomeDialog();

    /** Shows the dialog once per version, remembered in the user settings as "lastSeenVersion";
        nothing without a settings file. */
    static void showIfFirstRun();
    static void showIfFirstRun (juce::PropertiesFile* settings);

    /** The newest section of the compiled release notes as plain text. */
    static juce::String parseLatestChangelog();
    static juce::String parseLatestChangelog (const juce::String& markdown);

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextEditor& getNotes() noexcept { return notes; }

private:
    juce::TextButton getStarted { "Get Started" };
    juce::TextEditor notes;
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WelcomeDialog)
};
