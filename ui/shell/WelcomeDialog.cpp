/*
 * Shows the newest release notes once for each version. showIfFirstRun compares the version in the
 * settings with the compiled one, stores the new one and then launches the dialog. The constructor
 * fills the read-only field from the embedded changelog, which parseLatestChangelog cuts to its
 * first section and turns into plain text. paint draws the headings and resized places the
 * children by fixed offsets, so the two must be changed together.
 */
#include "ui/shell/WelcomeDialog.h"

#include "BinaryData.h"
#include "app/QuendoApplication.h"
#include "ui/shell/DialogLauncher.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
const juce::String version { TOLVO_VERSION };
const juce::String lastSeenVersionKey { "lastSeenVersion" };
} // namespace

WelcomeDialog::WelcomeDialog() : icon (DialogLauncher::loadIcon())
{
    getStarted.setColour (juce::TextButton::buttonColourId, QuendoLookAndFeel::accentBlue);
    getStarted.setColour (juce::TextButton::textColourOffId, QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::accentButtonTextColourId));
    getStarted.onClick = [this] { DialogLauncher::closeEnclosingDialog (*this); };

    notes.setMultiLine (true, true);
    notes.setReadOnly (true);
    notes.setScrollbarsShown (true);
    notes.setCaretVisible (false);
    notes.setColour (juce::TextEditor::backgroundColourId, QuendoLookAndFeel::panel);
    notes.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    notes.setColour (juce::TextEditor::textColourId, QuendoLookAndFeel::text);
    notes.setFont (juce::Font (13.0f));
    notes.setText (parseLatestChangelog(), false);

    addAndMakeVisible (getStarted);
    addAndMakeVisible (notes);
    setSize (420, 480);
}

juce::String WelcomeDialog::parseLatestChangelog()
{
    return parseLatestChangelog (juce::String::fromUTF8 (BinaryData::CHANGELOG_md, BinaryData::CHANGELOG_mdSize));
}

juce::String WelcomeDialog::parseLatestChangelog (const juce::String& markdown)
{
    const int heading = markdown.indexOf ("## ");
    if (heading < 0)
        return "No changelog available.";

    const int newline = markdown.indexOfChar (heading, '\n');
    // If the text ends within its heading, the title itself serves as the section: "## 1.0" gives
    // "1.0".
    const int start = newline >= 0 ? newline + 1 : heading + 3;
    // The newline in the pattern keeps "### " subheadings from ending the section.
    const int next = markdown.indexOf (start, "\n## ");
    const auto section = markdown.substring (start, next >= 0 ? next : markdown.length());

    juce::StringArray lines;
    lines.addTokens (section, "\n", {});

    juce::String result;
    for (auto line : lines)
    {
        line = line.trim(); // also drops the CR of CR LF text
        if (line.isEmpty())
        {
            // Blank lines before the first text are dropped, later ones kept.
            if (result.isNotEmpty())
                result << "\n";
        }
        else if (line.startsWith ("### "))
        {
            // A subheading gets a blank line above it and capitals in place of its marks: "###
            // Added" becomes "ADDED".
            if (result.isNotEmpty())
                result << "\n";
            result << line.substring (4).toUpperCase() << "\n";
        }
        else
        {
            result << line.replace ("**", "") << "\n";
        }
    }
    return result.trim();
}

void WelcomeDialog::showIfFirstRun()
{
    auto* app = QuendoApplication::getRunningInstance();
    showIfFirstRun (app != nullptr ? app->getApplicationProperties().getUserSettings() : nullptr);
}

void WelcomeDialog::showIfFirstRun (juce::PropertiesFile* settings)
{
    // Any difference counts, not just a newer version, so going back to an older one shows the
    // dialog too.
    if (settings == nullptr || settings->getValue (lastSeenVersionKey) == version)
        return;

    // Saved before the dialog opens, so quitting while it is up still counts as seen.
    settings->setValue (lastSeenVersionKey, version);
    settings->saveIfNeeded();
    DialogLauncher::launch (new WelcomeDialog(), "Welcome");
}

void WelcomeDialog::resized()
{
    // At the 480 px height the notes run from 218 to 420, and the button starts at 430.
    notes.setBounds (20, 218, getWidth() - 40, getHeight() - 278);
    getStarted.setBounds ((getWidth() - 140) / 2, getHeight() - 50, 140, 34);
}

void WelcomeDialog::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (QuendoLookAndFeel::background);

    // Without an icon the headings move up by 84 px, which puts the title at 20, where the icon
    // would have been. The notes stay where they are.
    const int shift = icon.isValid() ? 0 : 84;
    if (icon.isValid())
        g.drawImage (icon, juce::Rectangle<float> ((float) (w - 72) / 2.0f, 20.0f, 72.0f, 72.0f), juce::RectanglePlacement::centred);

    g.setColour (QuendoLookAndFeel::text);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("Welcome to Tolvo", 0, 104 - shift, w, 30, juce::Justification::centred, true);

    g.setColour (QuendoLookAndFeel::secondaryText);
    g.setFont (juce::Font (12.0f));
    g.drawText ("A spatial environment for audio exploration", 0, 136 - shift, w, 16, juce::Justification::centred, true);

    g.setColour (QuendoLookAndFeel::accentBlue);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("What's New in " + version, 20, 164 - shift, w - 40, 20, juce::Justification::centredLeft, true);
}
