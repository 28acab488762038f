#include "ui/inspector/ObjectInspector.h"

#include "ui/inspector/EffectsTabContent.h"
#include "ui/inspector/InspectorLayout.h"

void ObjectInspector::resized()
{
    auto area = getLocalBounds().reduced (8);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    objectSelector.setBounds (area.removeFromTop (juce::jmin (28, area.getHeight())));
    area.removeFromTop (juce::jmin (6, area.getHeight()));
    auto tabs = area.removeFromTop (juce::jmin (28, area.getHeight()));
    propertiesTabButton.setBounds (tabs.removeFromLeft (tabs.getWidth() / 2));
    effectsTabButton.setBounds (tabs);
    area.removeFromTop (juce::jmin (8, area.getHeight()));
    viewport.setBounds (area);

    const auto viewWidth = viewport.getWidth();
    const auto width = juce::jmax (0, viewWidth - viewport.getScrollBarThickness(), viewWidth - 14);

    if (effectsTab != nullptr)
        effectsTab->setSize (width, juce::jmax (40, effectsTab->getHeight()));

    if (showingCanvasOptions)
    {
        propertiesContent.setSize (width, canvasOptions.place (width));
        return;
    }

    using namespace InspectorLayout;
    if (isMultiSelection)
    {
        placeRow (multiSelectionLabel, 0, width);
    }
    else
    {
        const auto n = juce::jmin (width, 60);
        place (nameCaption, 0, 0, n, rowHeight);
        place (nameEditor, n, 0, width - n, rowHeight);
    }

    auto y = 36;
    for (auto* section : sections)
        y += section->layout (y, width);

    placeRow (deleteObjectButton, y + 12, width);
    propertiesContent.setSize (width, y + 40);
}

void ObjectInspector::showObjectControls (bool show)
{
    nameCaption.setVisible (show);
    nameEditor.setVisible (show);
    for (auto* section : { static_cast<InspectorSection*> (&position), static_cast<InspectorSection*> (&level),
                           static_cast<InspectorSection*> (&spatial), static_cast<InspectorSection*> (&visualization),
                           static_cast<InspectorSection*> (&midiOutput) })
        section->setSectionVisible (show);
    deleteObjectButton.setVisible (show);
    ambisonic.setSectionVisible (show && composition.getOutputMode() == 1);
    canvasOptions.setVisible (! show);

    for (auto* section : { static_cast<InspectorSection*> (&sound), static_cast<InspectorSection*> (&sequencer),
                           static_cast<InspectorSection*> (&grainCloud), static_cast<InspectorSection*> (&pathPoints),
                           static_cast<InspectorSection*> (&path) })
        section->setSectionVisible (false);
}

void ObjectInspector::showWaveLooperControls (bool show) { sound.setSectionVisible (show); }
void ObjectInspector::showStepSequencerControls (bool show) { sequencer.setSectionVisible (show); }
void ObjectInspector::showGranularControls (bool show) { grainCloud.setSectionVisible (show); }
void ObjectInspector::showPathLinkControls (bool show) { path.setSectionVisible (show); }

void ObjectInspector::showPathControls (bool show)
{
    pathPoints.setSectionVisible (show);
    if (! show)
        return;

    for (auto* section : { static_cast<InspectorSection*> (&level), static_cast<InspectorSection*> (&spatial),
                           static_cast<InspectorSection*> (&ambisonic), static_cast<InspectorSection*> (&midiOutput) })
        section->setSectionVisible (false);
    for (auto* section : { static_cast<InspectorSection*> (&sound), static_cast<InspectorSection*> (&sequencer),
                           static_cast<InspectorSection*> (&grainCloud) })
        section->header.setVisible (false);
}

void ObjectInspector::resetSectionDefaults()
{
    for (auto* section : sections)
        section->restoreDefaultFolding();
}

void ObjectInspector::clearUI()
{
    nameEditor.clear();
    for (auto* row : { &position.x, &position.y, &position.z })
        row->slider.setValue (0.5, juce::dontSendNotification);
    level.gain.slider.setValue (1.0, juce::dontSendNotification);
    visualization.colourButton.setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    showWaveLooperControls (false);
    showStepSequencerControls (false);
    showGranularControls (false);
    setEnabled (false);
}
