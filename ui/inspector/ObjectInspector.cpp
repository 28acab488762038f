#include "ui/inspector/ObjectInspector.h"

#include "ui/inspector/EffectsTabContent.h"
#include "model/IDs.h"
#include "ui/shell/QuendoLookAndFeel.h"

ObjectInspector::ObjectInspector (Composition& c, SelectionManager& s, AudioEngine& e, MidiEngine& m)
    : composition (c), selectionManager (s), audioEngine (e), midiEngine (m),
      scales (ScaleDefinition::getBuiltInScales())
{
    sections = { &position, &level, &sound, &sequencer, &grainCloud, &pathPoints,
                 &path, &spatial, &visualization, &ambisonic, &midiOutput };

    selectionManager.addListener (this);
    composition.addListener (this);

    objectSelector.setTextWhenNothingSelected ("Select Object...");
    objectSelector.onChange = [this] { selectObjectFromMenu(); };
    addAndMakeVisible (objectSelector);

    viewport.setViewedComponent (&propertiesContent, false);
    viewport.setScrollBarsShown (true, false, false, false);
    addAndMakeVisible (viewport);

    scrollForwarder = std::make_unique<ScrollForwarder> (viewport);
    propertiesContent.addMouseListener (scrollForwarder.get(), true);

    nameCaption.setText ("Name:", juce::dontSendNotification);
    propertiesContent.addChildComponent (nameCaption);

    multiSelectionLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    multiSelectionLabel.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::multiSelectionTextColourId));
    multiSelectionLabel.setJustificationType (juce::Justification::centred);
    propertiesContent.addChildComponent (multiSelectionLabel);

    // The menu lists "Chromatic" twice: once as the plain twelve-tone choice, once as the first
    // built-in scale. Both store the same name.
    sequencer.scale.combo.addItem ("Microtonal", 1);
    sequencer.scale.combo.addItem ("Chromatic", 2);
    for (size_t i = 0; i < scales.size(); ++i)
        sequencer.scale.combo.addItem (scales[i].name, static_cast<int> (i) + 3);
    sequencer.scale.combo.setSelectedId (2, juce::dontSendNotification);

    for (auto* section : sections)
    {
        section->addTo (propertiesContent, *this, *this);
        section->header.onToggle = [this] { resized(); };
        for (auto* row : section->sliders)
            sliderRows[&row->slider] = row;
        for (auto* row : section->combos)
            row->combo.onChange = [this, row] { onComboChanged (*row); };
    }
    propertiesContent.addChildComponent (deleteObjectButton);
    deleteObjectButton.setColour (juce::TextButton::buttonColourId, QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::deleteButtonColourId));
    deleteObjectButton.addListener (this);

    // Right-button presses on the modulatable sliders (and on "Gravity:", which has no menu)
    // reach mouseDown, also when they land on a slider's text box.
    buildModulatedRows();
    for (const auto& m : modulatedRows)
        m.row->slider.addMouseListener (this, true);
    spatial.gravity.slider.addMouseListener (this, true);

    canvasOptions.addTo (propertiesContent, *this, *this);
    canvasOptions.fitMode.combo.onChange = [this] { onComboChanged (canvasOptions.fitMode); };

    sequencer.steps.onEdit = [this] (double steps) { writeStepCount (static_cast<int> (steps)); };
    setUpComboEdits();
    setUpButtonEdits();

    resetSectionDefaults();

    propertiesTabButton.setButtonText ("Properties");
    effectsTabButton.setButtonText ("Effects");
    propertiesTabButton.active = true;
    for (auto* tab : { &propertiesTabButton, &effectsTabButton })
    {
        tab->setClickingTogglesState (false);
        tab->addListener (this);
        addAndMakeVisible (tab);
    }

    effectsTab = std::make_unique<EffectsTabContent> (composition, audioEngine);

    // The panel itself holds the keys when none of its text fields does (see the focus traverser).
    setWantsKeyboardFocus (true);

    rebuildObjectSelector();
    showCanvasOptions();
    frameClock->follow (*this, 2);
}

std::unique_ptr<juce::ComponentTraverser> ObjectInspector::createKeyboardFocusTraverser()
{
    // JUCE gives the focus that a click or a hidden control leaves behind to the first control
    // that takes keys, here the Name field, where Backspace would then eat a letter. Tab still
    // moves from control to control.
    struct PanelKeepsTheKeys final : juce::KeyboardFocusTraverser
    {
        explicit PanelKeepsTheKeys (juce::Component& p) : panel (p) {}
        // A disabled panel takes nothing: the keys then go on up, as JUCE passes them.
        juce::Component* getDefaultComponent (juce::Component*) override { return panel.isEnabled() ? &panel : nullptr; }
        juce::Component& panel;
    };
    return std::make_unique<PanelKeepsTheKeys> (*this);
}

ObjectInspector::~ObjectInspector()
{
    propertiesContent.removeMouseListener (scrollForwarder.get());
    frameClock->unfollow (*this);
    for (const auto& m : modulatedRows)
        m.row->slider.removeMouseListener (this);
    spatial.gravity.slider.removeMouseListener (this);
    if (openSelector != nullptr)
        openSelector->removeChangeListener (this);
    composition.removeListener (this);
    selectionManager.removeListener (this);
    for (auto* tree : { &currentObjectTree, &canvasSpaceTree, &objectsTree })
        if (tree->isValid())
            tree->removeListener (this);
    viewport.setViewedComponent (nullptr, false);
}

void ObjectInspector::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::panelBackgroundColourId));
    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::panelBorderColourId));
    g.fillRect (0, 0, 1, getHeight());
}

void ObjectInspector::ScrollForwarder::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    viewport->mouseWheelMove (e.getEventRelativeTo (viewport), wheel);
}

void ObjectInspector::showTab (int tab)
{
    currentTab = tab;
    propertiesTabButton.active = tab == 0;
    effectsTabButton.active = tab == 1;
    propertiesTabButton.repaint();
    effectsTabButton.repaint();

    if (tab == 0)
    {
        viewport.setViewedComponent (&propertiesContent, false);
    }
    else
    {
        viewport.setViewedComponent (effectsTab.get(), false);
        // The space's chain, the shown object's, or none for several objects.
        effectsTab->setFXChain (showingCanvasOptions ? composition.getActiveSpaceState() : currentObjectTree);
    }
    resized();
}

void ObjectInspector::post (std::function<void (ObjectInspector&)> refresh)
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ObjectInspector> (this), refresh] {
        if (safe != nullptr)
            refresh (*safe);
    });
}

bool ObjectInspector::isInDocument (const juce::ValueTree& node) const
{
    return node.isValid() && node.isAChildOf (composition.getState());
}
