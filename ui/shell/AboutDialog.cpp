/*
 * Draws the about box and launches it in a dialog. The constructor loads the icon and sets up the
 * link, and resizing places the link near the bottom. Painting puts the icon and four centred
 * lines of text above it, from a table of text, font, colour, top and height.
 */
#include "ui/shell/AboutDialog.h"

#include "ui/shell/DesktopOpener.h"
#include "ui/shell/DialogLauncher.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
// Both the link's target and its visible text, which is the part after "://".
const juce::String webPage { "https://tolvo.app" };
} // namespace

AboutDialog::AboutDialog()
    : link (webPage.fromFirstOccurrenceOf ("://", false, false), juce::URL (webPage)),
      icon (DialogLauncher::loadIcon())
{
    link.setFont (juce::Font (13.0f), false, juce::Justification::centred);
    link.setColour (juce::HyperlinkButton::textColourId, QuendoLookAndFeel::accentBlue);
    addAndMakeVisible (link);
    setSize (320, 340);
}

void AboutDialog::Link::clicked()
{
    DesktopOpener::open (getURL().toString (false));
}

void AboutDialog::show()
{
    DialogLauncher::launch (new AboutDialog(), "About Tolvo");
}

void AboutDialog::resized()
{
    // At 320 by 340 this puts the link at x 60, y 290.
    link.setBounds ((getWidth() - 200) / 2, getHeight() - 50, 200, 24);
}

void AboutDialog::paint (juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll (QuendoLookAndFeel::background);

    // Without an icon the text moves up by the icon's 112 px.
    const int shift = icon.isValid() ? 0 : 112;
    if (icon.isValid())
        g.drawImage (icon, juce::Rectangle<float> ((float) (w - 96) / 2.0f, 30.0f, 96.0f, 96.0f), juce::RectanglePlacement::centred);

    // The tops are those with an icon; shift is taken off each when drawing, so without one the
    // first line moves from 142 to 30.
    const struct
    {
        juce::String text;
        juce::Font font;
        juce::Colour colour;
        int top, height;
    } lines[] {
        { "Tolvo", juce::Font (28.0f, juce::Font::bold), QuendoLookAndFeel::text, 142, 34 },
        { "Version " TOLVO_VERSION, juce::Font (14.0f), QuendoLookAndFeel::secondaryText, 180, 20 },
        { "A spatial environment for audio exploration", juce::Font (13.0f), QuendoLookAndFeel::text, 208, 18 },
        { juce::CharPointer_UTF8 ("\xc2\xa9 2026 The Tolvo developers"), juce::Font (12.0f), QuendoLookAndFeel::secondaryText, 238, 18 },
    };
    for (const auto& line : lines)
    {
        g.setFont (line.font);
        g.setColour (line.colour);
        g.drawText (line.text, 0, line.top - shift, w, line.height, juce::Justification::centred, true);
    }
}
