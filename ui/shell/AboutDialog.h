#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** "About Tolvo": the icon, name, version, tagline, copyright notice and a link to the web page. */
class AboutDialog : public juce::Component
{
public:
    AboutDialog();

    /** Opens a new about box (asynchronous, modal). */
    static void show();

    void paint (juce::Graphics&) override;
    void resized() override;

    bool hasIcon() const { return icon.isValid(); }

private:
    /** Opens its page through the desktop opener, which reaps the process it starts. */
    struct Link : juce::HyperlinkButton
    {
        using juce::HyperlinkButton::HyperlinkButton;
        void clicked() override;
    };

    Link link;
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutDialog)
};
