#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "model/Composition.h"
#include "model/ScaleDefinition.h"
#include "model/SelectionManager.h"
#include "ui/inspector/AmbisonicSection.h"
#include "ui/inspector/CanvasOptionsPanel.h"
#include "ui/inspector/GrainCloudSection.h"
#include "ui/inspector/InspectorTabButton.h"
#include "ui/inspector/LevelSection.h"
#include "ui/inspector/MidiOutputSection.h"
#include "ui/inspector/PathPointsSection.h"
#include "ui/inspector/PathSection.h"
#include "ui/inspector/PositionSection.h"
#include "ui/inspector/SequencerSection.h"
#include "ui/inspector/SoundSection.h"
#include "ui/inspector/SpatialSection.h"
#include "ui/inspector/VisualizationSection.h"
#include "ui/shell/FrameClock.h"
#include "ui/shell/PlacedFileChooser.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class AudioEngine;
class EffectsTabContent;
class MidiEngine;

/** The right-hand panel: the properties of the selected object, a summary of several selected
    objects, or the background options of the active space when nothing is selected.

    It owns no copy of the document: it fills its controls from the nodes it shows, listens to
    them, and writes every edit through the composition's undo manager. Document notifications
    are acted on through posted calls, never inside the notification. Message thread only. */
class ObjectInspector : public juce::Component,
                        private juce::ValueTree::Listener,
                        private juce::Slider::Listener,
                        private juce::Button::Listener,
                        private juce::ChangeListener,
                        private SelectionManager::Listener,
                        private Composition::Listener,
                        private juce::Timer
{
public:
    ObjectInspector (Composition&, SelectionManager&, AudioEngine&, MidiEngine&);
    ~ObjectInspector() override;

    /** Follows the selection (or the space when nothing is selected). */
    void selectionChanged() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** No control takes the keyboard focus unless it is clicked itself: a click on a slider, or a
        focused control hidden by a refresh (a button that added a path point), leaves the keys
        with the panel, which hands them on to the window's shortcuts, not with the Name field. */
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;

    // Views -------------------------------------------------------------------------------
    void updateFromModel();
    void updateFromMultiSelection();
    void showCanvasOptions();
    void rebuildObjectSelector();
    void rebuildPathLinkCombo();

    /** The selected objects found in the active space, in the selection's order. */
    std::vector<juce::ValueTree> getSelectedObjectTrees() const;

    // Visibility switches; none lays out ---------------------------------------------------
    void showObjectControls (bool);
    void showNameEditor (bool);
    void showWaveLooperControls (bool);
    void showStepSequencerControls (bool);
    void showGranularControls (bool);
    void showPathControls (bool);
    void showPathLinkControls (bool);
    void resetSectionDefaults();
    void clearUI();

    // Pitch helpers of the step sequencer --------------------------------------------------
    int quantizePitchToScale (int pitch) const;
    void updateStepPitchSliderInterval();

    /** Writes a file chosen for a purpose to the node it was chosen for; false when the node
        has left the document or the file does not exist. */
    enum class FilePurpose
    {
        backgroundImage,
        soundFile,
        sequencerSample,
        grainSample
    };
    bool applyChosenFile (FilePurpose, juce::ValueTree target, const juce::File&);
    static juce::String getChooserPatterns (FilePurpose);

    /** Set by the owner: whether the image at a path is known not to show (the canvas options
        then mark its name "(unreadable)"), and what to do when a background image has been
        chosen. */
    std::function<bool (const juce::String& path)> isImageUnreadable;
    std::function<void (const juce::String& path)> onBackgroundImageChosen;
    /** Names the active space's background image again, after more has been learnt about it. */
    void refreshBackgroundImageName();

    // The controls, public so that the owner's tests and the layout can reach them ----------------
    juce::ComboBox objectSelector;
    InspectorTabButton propertiesTabButton, effectsTabButton;
    juce::Viewport viewport;
    juce::Component propertiesContent;
    std::unique_ptr<EffectsTabContent> effectsTab;

    juce::Label nameCaption;
    /** Made while the name row shows (see TransientTextEditor), placed in `nameEditorArea`. */
    std::unique_ptr<juce::TextEditor> nameEditor;
    juce::Rectangle<int> nameEditorArea;
    juce::Label multiSelectionLabel;
    PositionSection position;
    LevelSection level;
    SoundSection sound;
    SequencerSection sequencer;
    GrainCloudSection grainCloud;
    PathPointsSection pathPoints;
    PathSection path;
    SpatialSection spatial;
    VisualizationSection visualization;
    AmbisonicSection ambisonic;
    MidiOutputSection midiOutput;
    juce::TextButton deleteObjectButton { "Delete Object" };
    CanvasOptionsPanel canvasOptions;

    /** Every section in layout order. */
    const std::vector<InspectorSection*>& getSections() const noexcept { return sections; }

    const juce::ValueTree& getCurrentObjectTree() const noexcept { return currentObjectTree; }
    bool isShowingCanvasOptions() const noexcept { return showingCanvasOptions; }
    bool isShowingMultiSelection() const noexcept { return isMultiSelection; }
    int getCurrentTab() const noexcept { return currentTab; }

    // Edit handlers, public so tests drive them as the controls do -------------------------
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    // Modulation menus and live display ------------------------------------------------------
    /** The document key a modulatable slider edits; null for any other component. */
    const juce::Identifier* getParamForControl (juce::Component*) const;
    bool isModulatableControl (juce::Component*) const;

    /** A right-button press near the thumb of a modulatable slider opens its menu. */
    void mouseDown (const juce::MouseEvent&) override;

    void showLFOContextMenu (juce::Component* control, const juce::Identifier& param);
    /** The modulation menu of a parameter of the shown object, as shown. */
    juce::PopupMenu buildModulationMenu (const juce::Identifier& param) const;
    /** Carries out one choice of the modulation menu (its item id); boundAxisWhenOpened is the
        parameter's axis when the menu was built. */
    void handleModulationMenuResult (int result, const juce::Identifier& param, juce::Component* control,
                                     int boundAxisWhenOpened);

    void showLFOEditor (const juce::Identifier& param, juce::Component* anchor);
    void addLFOForParam (const juce::Identifier& param, juce::Component* anchor);
    void removeLFOForParam (const juce::Identifier& param);
    void showMidiCCMappingPopover (const juce::Identifier& param, juce::Component* anchor);

    juce::String axisName (int axis) const;
    /** Greys, disables and relabels the axis-bound rows; enables and relabels the others. */
    void updateAxisBindingUI();
    /** 30 times a second: halos, and bound sliders following their axis. */
    void timerCallback() override;

private:
    // Runs timerCallback with the window's other live displays (see FrameClock).
    juce::SharedResourcePointer<FrameClock> frameClock;
    /** A slider whose parameter can be modulated, with what its menu and live display need. */
    struct ModulatedRow
    {
        SliderRow* row;
        bool halos;       // the timer shows LFO and gravity halos on it
        bool followsAxis; // when bound: disabled, relabelled, moved by the timer
    };
    void buildModulatedRows();
    const ModulatedRow* findModulatedRow (juce::Component*) const;
    bool isShowingOneObject() const;

    /** Hands wheel turns over the properties to the viewport, so they scroll the page. */
    class ScrollForwarder : public juce::MouseListener
    {
    public:
        explicit ScrollForwarder (juce::Viewport& v) : viewport (&v) {}
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    private:
        juce::Viewport* viewport;
    };

    struct SliderDragBaseValues
    {
        juce::String uuid;
        juce::ValueTree node;
        double baseValue = 0.0;
    };

    // Document notifications
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void outputModeChanged (Composition&, int) override;
    void post (std::function<void (ObjectInspector&)>);

    // Helpers of the views
    void fillCanvasOptions();
    /** Sets the summary's sliders to the means over the selected objects. */
    void fillSummaryRows();
    void refreshPosition (const juce::ValueTree& moved);
    void fillSliderRow (SliderRow&);
    void fillComboRow (ComboRow&, const juce::ValueTree& node);
    void fillStepSequencer();
    void fillMidiOutput();
    bool isAxisBound (const juce::Identifier& key) const;
    void selectComboId (juce::ComboBox&, int id);
    bool isInDocument (const juce::ValueTree&) const;
    void lookupObjectTrees (std::vector<juce::ValueTree>&) const;

    // Helpers of the edits
    juce::UndoManager* undo() { return &composition.getUndoManager(); }
    SliderRow* findSliderRow (juce::Slider*);
    SliderRow* findSliderRow (const juce::Identifier& key);
    bool isSummaryRow (const SliderRow*) const;
    void writeValue (const juce::Identifier& key, const juce::var& value);
    void writeSliderRow (SliderRow&, double value);
    void writeCoupled (SliderRow& moved, SliderRow& other, bool movedIsStart);
    void writeStepCount (int n);
    void writeStepPitches();
    void writeStepPattern (int changedStep);
    void snapFirstStepPitches();
    void selectObjectFromMenu();
    void onComboChanged (ComboRow&);
    void writeComboRow (ComboRow&, juce::ValueTree& node);
    void setUpComboEdits();
    void setUpButtonEdits();
    void commitName();
    void openFileChooser (FilePurpose);
    void openColourSelector();
    void addPathPoint();
    void removePathPoint();
    void deleteSelected();
    void showTab (int tab);
    juce::String currentScaleName() const;

    Composition& composition;
    SelectionManager& selectionManager;
    AudioEngine& audioEngine;
    MidiEngine& midiEngine;

    std::vector<InspectorSection*> sections;
    std::map<juce::Slider*, SliderRow*> sliderRows;
    /** The rows the summary of several objects shows, each at the mean of their values. */
    const std::vector<SliderRow*> summaryRows { &position.x, &position.y, &position.z, &level.gain, &spatial.gravity };
    /** The switches that store a flag of the object, and the buttons that act on it. */
    std::map<juce::Button*, const ParameterInfo*> toggleParameters;
    std::map<juce::Button*, std::function<void()>> buttonActions;
    std::vector<ModulatedRow> modulatedRows;
    std::unique_ptr<ScrollForwarder> scrollForwarder;

    juce::ValueTree currentObjectTree, selectedPointTree, objectsTree, canvasSpaceTree;
    int currentTab = 0;
    bool showingCanvasOptions = false;
    bool isUpdating = false;
    bool sectionDefaultsPending = false;
    bool isMultiSelection = false;

    const std::vector<ScaleDefinition> scales;
    std::map<int, juce::String> pathLinkIds;

    std::vector<SliderDragBaseValues> dragBaseValues;
    juce::Slider* dragSlider = nullptr;
    double dragStartValue = 0.0;

    std::map<FilePurpose, std::unique_ptr<PlacedFileChooser>> fileChoosers;
    juce::Component::SafePointer<juce::ColourSelector> openSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ObjectInspector)
};
