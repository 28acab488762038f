#pragma once

#include "audio/PluginInstanceWatch.h"
#include "model/FXType.h"
#include "ui/inspector/ExposedParamInfo.h"
#include "ui/inspector/RightClickableSlider.h"
#include "ui/shell/FrameClock.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

class AudioEngine;
class Composition;
class PluginManager;

/** The Effects tab of the inspector: shows and edits the effect chain ("fxChain" child) of an
    object or of the active space, one slot per "effect" node, with the parameter menu, the live
    modulation display and the plug-in dialogs and editor windows.

    Message thread only. Every edit goes through the composition's undo manager; the engine
    follows the document by itself. Tree notifications are never handled in place: each posts
    its work, which is dropped when the tab is gone. */
class EffectsTabContent : public juce::Component,
                          public juce::ValueTree::Listener,
                          public juce::Button::Listener,
                          public juce::Slider::Listener,
                          public juce::Timer,
                          private PluginInstanceWatch::Listener
{
public:
    /** The small drawn buttons of a slot. */
    class IconButton : public juce::Button
    {
    public:
        enum Kind
        {
            up = 0,
            down = 1,
            remove = 2,
            openEditor = 3,
            editParams = 4
        };

        IconButton (const juce::String& name, int kind);
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        int getKind() const noexcept { return kind; }

    private:
        int kind;
    };

    /** The controls of one effect node; it draws nothing of its own. */
    class EffectSlotComponent : public juce::Component
    {
    public:
        EffectSlotComponent();
        void resized() override;

        juce::Label title;
        juce::ToggleButton onToggle { "On" };
        IconButton deleteButton { "delete", IconButton::remove };
        IconButton upButton { "up", IconButton::up };
        IconButton downButton { "down", IconButton::down };
        juce::OwnedArray<RightClickableSlider> sliders;
        juce::OwnedArray<juce::Label> labels;
        juce::StringArray rowNames; // each row's parameter name, apart from its label's decorations
        juce::String slotUuid;
        int effectType = 0;
        std::unique_ptr<IconButton> editorButton, paramsButton;
        std::unique_ptr<juce::Label> missingLabel;
        juce::String titleTooltip; // a plug-in slot's title tooltip before its latency
        int shownLatency = -1;     // the latency its tooltip shows, in samples; -1: none yet
        /** What of a hosted plug-in is not heard (a side-chain input, outputs after the first),
            a line each; absent when all of it is. */
        std::unique_ptr<juce::Label> unheardNote;

        int getPreferredHeight() const;
        int unheardNoteHeight() const;
    };

    EffectsTabContent (Composition& composition, AudioEngine& engine, PluginManager* pluginManager = nullptr);
    ~EffectsTabContent() override;

    /** Shows the chain of `owner` (a "spaceObject" or "space" node; invalid for none). */
    void setFXChain (juce::ValueTree owner);
    void rebuild();
    /** Closes the editor window, stops the timer and shows nothing. */
    void clear();
    void addDefaultEffect (FXType type);

    // Parameter menu and live display.
    void mouseDown (const juce::MouseEvent&) override;
    void showContextMenu (RightClickableSlider* slider, const juce::String& slotUuid, const juce::Identifier& paramId);
    /** Carries out one choice of the parameter menu (its item id). */
    void handleContextMenuResult (int result, RightClickableSlider* slider, const juce::String& slotUuid,
                                  const juce::Identifier& paramId, int boundAxisWhenOpened);
    /** The menu's items for one parameter, as shown. */
    juce::PopupMenu buildContextMenu (const juce::String& slotUuid, const juce::Identifier& paramId) const;
    void updateAxisBindingUI();
    void timerCallback() override;

    /** Takes into the document the values that hosted plug-ins' parameters were given by the
        plug-ins themselves (their own editors): for the shown chain, and for the slot whose
        editor window is open wherever it is. Written without undo; the sliders follow the
        document. Called by the live display's timer. */
    void followPluginParams();

    // Plug-ins.
    void openPluginBrowser();
    /** The browser's choice: a temporary instance lists its parameters in the selector, then
        the slot is added; a plug-in that cannot be made, or that no chain can feed (see
        PluginChannelLayout), is refused with a message that names it and says why. */
    void pluginChosen (const juce::PluginDescription& chosen);
    /** Where the tab's warnings go (title, message); by default an alert box. */
    void setWarningHandler (std::function<void (const juce::String&, const juce::String&)> handler)
    {
        warningHandler = std::move (handler);
    }
    void addPluginEffect (const juce::PluginDescription& description, const juce::Array<ExposedParamInfo>& params);
    void openParamSelector (const juce::String& slotUuid);
    /** Stores a new choice of exposed parameters in an effect node (nothing for an empty one). */
    void applyExposedParams (juce::ValueTree effectNode, const juce::Array<ExposedParamInfo>& params);
    void openPluginEditor (const juce::String& slotUuid);
    /** Carries out one choice of the "Add Effect" menu (its item id). */
    void handleAddMenuResult (int result);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex) override;
    void valueTreeParentChanged (juce::ValueTree&) override;

    // For the inspector and for tests.
    int getNumSlots() const noexcept { return slots.size(); }
    EffectSlotComponent* getSlot (int index) const noexcept { return slots[index]; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    /** Shown in place of every control while there is no chain to edit (several objects selected). */
    juce::Label& getNoChainNote() noexcept { return noChainNote; }
    juce::ValueTree getOwner() const { return owner; }
    juce::ValueTree getChain() const { return chain; }
    juce::DocumentWindow* getEditorWindow() const noexcept { return editorWindow.getComponent(); }
    const juce::String& getEditorSlotUuid() const noexcept { return editorSlotUuid; }

    /** A slot's title: the built-in effect's name, or the plug-in's. */
    static juce::String titleOf (const juce::ValueTree& effectNode);

private:
    // Runs timerCallback with the window's other live displays (see FrameClock).
    juce::SharedResourcePointer<FrameClock> frameClock;
    void pluginInstanceAboutToBeDestroyed (juce::AudioProcessor&) override;

    PluginManager* findPluginManager() const;
    juce::UndoManager* undo() const;
    bool isObjectOwner() const;
    juce::String ownerUuid() const;
    /** The owner's chain, looked up afresh and created (in the open transaction) when absent. */
    juce::ValueTree ensureChain();
    void listenToChain (juce::ValueTree newChain);
    /** "Add Effect" while there is an owner to add to, the note while there is none. */
    void showWhatCanBeEdited();
    void detach();
    juce::ValueTree findEffect (const juce::String& slotUuid) const;
    /** True for the shown chain and every node in it. */
    bool isWithinChain (const juce::ValueTree&) const;
    EffectSlotComponent* findSlot (const juce::String& slotUuid) const;
    void addRow (EffectSlotComponent& slot, const juce::String& name, const juce::Identifier& paramId,
                 float minimum, float maximum, double step, float value, const juce::String& suffix);
    void addPluginRows (EffectSlotComponent& slot, const juce::ValueTree& effectNode);
    /** The engine's instance's parameter behind a shown plug-in slot's row; null without one. */
    const juce::AudioProcessorParameter* pluginParameter (const juce::String& slotUuid, int index);
    /** Lets an exposed parameter's slider show and read values in the plug-in's own text and unit. */
    void showInPluginUnits (juce::Slider& slider, const juce::String& slotUuid, int index, float lo, float hi);
    /** The value a parameter of an effect node holds, or its default when it holds none. */
    static float storedValueOf (const juce::ValueTree& effectNode, const juce::String& paramId);
    void closeEditorWindow();
    void showWarning (const juce::String& title, const juce::String& message);
    /** The engine's instance for a shown plug-in slot, kept from its lookup until a rebuild or
        until the engine destroys it; null for none. */
    const juce::AudioProcessor* shownPlugin (const juce::String& slotUuid);
    void followPlugin (const juce::ValueTree& effectNode, int slotIndex, const juce::AudioProcessor& plugin);
    /** A plug-in slot's title tooltip tells the plug-in's latency in ms, as it reports it now. */
    void showLatency (EffectSlotComponent& slot, const juce::AudioProcessor& plugin);
    void openLFOEditor (juce::ValueTree lfoNode, juce::Component& slider);
    void post (std::function<void (EffectsTabContent&)> work);
    void postRebuild();
    static juce::ValueTree makeExposedParams (const juce::Array<ExposedParamInfo>& params);

    Composition& composition;
    AudioEngine& engine;
    PluginManager* const pluginManager;
    juce::ValueTree owner, chain;
    juce::TextButton addButton { "Add Effect" };
    juce::Label noChainNote;
    juce::OwnedArray<EffectSlotComponent> slots;
    bool updating = false;
    bool rebuildPending = false;
    juce::Component::SafePointer<juce::DocumentWindow> editorWindow;
    juce::String editorSlotUuid;
    const juce::AudioProcessor* editorProcessor = nullptr;
    juce::ValueTree editorEffect;                                     // the effect node of the open editor window
    std::map<juce::String, const juce::AudioProcessor*> shownPlugins; // by slot uuid
    std::function<void (const juce::String&, const juce::String&)> warningHandler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsTabContent)
};
