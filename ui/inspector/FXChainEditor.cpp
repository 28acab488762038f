/*
 * Builds a plain panel with a bold heading and a column of buttons, laid out from the top down.
 */
#include "ui/inspector/FXChainEditor.h"

#include "ui/shell/QuendoLookAndFeel.h"

FXChainEditor::FXChainEditor()
{
    heading.setFont (juce::Font (14.0f, juce::Font::bold));
    addAndMakeVisible (heading);
    for (auto* button : buttons)
        addAndMakeVisible (*button);
}

void FXChainEditor::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::panel);
}

void FXChainEditor::resized()
{
    auto area = getLocalBounds().reduced (8);
    heading.setBounds (area.removeFromTop (24));
    area.removeFromTop (8);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        // Gaps go between buttons only, so their tops fall at 40, 72, 104 and 136.
        if (i > 0)
            area.removeFromTop (4);
        buttons[i]->setBounds (area.removeFromTop (28));
    }
}
