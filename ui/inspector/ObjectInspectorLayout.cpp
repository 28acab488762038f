/*
 * Places the inspector's parts and decides which of them are visible for the current selection.
 * resized() cuts fixed rows off the top for the selector and the two tabs, gives the rest to the
 * viewport, then stacks the sections down its content. showObjectControls() sets the common state
 * and hides the type-specific sections, so the calls that show those have to come after it. The
 * name editor is created on demand, and nameEditorArea carries its place from the layout to that
 * moment.
 */
#include "ui/inspector/ObjectInspector.h"

#include "ui/inspector/EffectsTabContent.h"
#include "ui/inspector/InspectorLayout.h"
#include "ui/shell/TransientTextEditor.h"
#include "ui/shell/QuendoLookAndFeel.h"

void ObjectInspector::resized()
{
    auto area = getLocalBounds().reduced (8);
    area.setSize (juce::jmax (0, area.getWidth()), juce::jmax (0, area.getHeight()));

    // Each row takes at most the height that is left, so a short panel runs out from the bottom
    // up: at 40 pixels high, 24 remain inside the margin, the selector gets all 24 and the tabs
    // and viewport get none.
    objectSelector.setBounds (area.removeFromTop (juce::jmin (28, area.getHeight())));
    area.removeFromTop (juce::jmin (6, area.getHeight()));
    auto tabs = area.removeFromTop (juce::jmin (28, area.getHeight()));
    propertiesTabButton.setBounds (tabs.removeFromLeft (tabs.getWidth() / 2));
    effectsTabButton.setBounds (tabs);
    area.removeFromTop (juce::jmin (8, area.getHeight()));
    viewport.setBounds (area);

    const auto viewWidth = viewport.getWidth();
    // The larger candidate wins, so at most 14 pixels are kept free for the scroll bar: a view of
    // 300 gives 292 with a bar of 8, but 286 with a bar of 18.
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
        // Stored even without an editor, since showNameEditor() can create one after this layout
        // has run.
        nameEditorArea = { n, 0, juce::jmax (0, width - n), rowHeight };
        if (nameEditor != nullptr)
            nameEditor->setBounds (nameEditorArea);
    }

    auto y = 36;
    // The value layout() returns is the distance to the next section, so the sections stack
    // without knowing each other.
    for (auto* section : sections)
        y += section->layout (y, width);

    placeRow (deleteObjectButton, y + 12, width);
    propertiesContent.setSize (width, y + 40);
}

void ObjectInspector::showNameEditor (bool show)
{
    if (! show)
    {
        if (nameEditor != nullptr)
            nameEditor->setVisible (false); // hidden first: a focused editor loses its focus as any hidden one does
        TransientTextEditor::retire (nameEditor);
        return;
    }

    // An open editor is kept, so a repeated call does not discard text being typed.
    if (nameEditor != nullptr)
        return;

    nameEditor = std::make_unique<juce::TextEditor>();
    nameEditor->onReturnKey = [this] { commitName(); };
    nameEditor->onFocusLost = [this] { commitName(); };
    nameEditor->setBounds (nameEditorArea);
    propertiesContent.addAndMakeVisible (*nameEditor);
}

void ObjectInspector::showObjectControls (bool show)
{
    // A multiple selection has no one name.
    nameCaption.setVisible (show && ! isMultiSelection);
    showNameEditor (show && ! isMultiSelection);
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

// Showing hides the sections a path does not use. Passing false hides only the path points and
// brings nothing back; showObjectControls() does that.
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
    if (nameEditor != nullptr)
        nameEditor->clear();
    // No notification is sent, so listeners do not take these resting values for edits by the
    // user.
    for (auto* row : { &position.x, &position.y, &position.z })
        row->slider.setValue (0.5, juce::dontSendNotification);
    level.gain.slider.setValue (1.0, juce::dontSendNotification);
    visualization.colourButton.setColour (juce::TextButton::buttonColourId, QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::noColourColourId));
    showWaveLooperControls (false);
    showStepSequencerControls (false);
    showGranularControls (false);
    // Disabling reaches the child components too, and none of the show methods here enables the
    // inspector again.
    setEnabled (false);
}
