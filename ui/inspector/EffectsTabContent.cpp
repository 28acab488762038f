/*
 * Shows the effect chain of one owner, an object or a space, as a column of slots, and turns
 * clicks, slider moves and menu choices into edits of the owner's tree. The tab listens to that
 * tree, and its callbacks post widget updates or a rebuild of the slots to the message loop.
 * setFXChain picks the owner. A timer callback shows modulation on the sliders and copies what a
 * plug-in changed by itself into the tree. Slots and effects are matched by slot uuid, and
 * pointers to the engine's plug-in instances are dropped before those are destroyed.
 */
#include "ui/inspector/EffectsTabContent.h"

#include "ui/shell/DialogLauncher.h"

#include "app/QuendoApplication.h"
#include "audio/AudioEngine.h"
#include "audio/FXChainSync.h"
#include "audio/Modulation.h"
#include "audio/PluginChannelLayout.h"
#include "audio/PluginManager.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ParameterRegistry.h"
#include "model/SpaceObject.h"
#include "model/UndoStep.h"
#include "ui/inspector/LFOEditorCallout.h"
#include "ui/inspector/ModulationMenu.h"
#include "ui/inspector/PluginBrowserDialog.h"
#include "ui/inspector/PluginEditorWindow.h"
#include "ui/inspector/PluginParamSelector.h"
#include "ui/inspector/PluginParameterText.h"
#include "ui/shell/QuendoLookAndFeel.h"

namespace
{
// These are colour ids, not colours: colourOf looks them up when a widget is made or painted.
constexpr int kBackground = QuendoLookAndFeel::panelBackgroundColourId;
constexpr int kTitleText = QuendoLookAndFeel::headingTextColourId;
constexpr int kRowLabelText = QuendoLookAndFeel::effectsRowLabelColourId;
constexpr int kMissingText = QuendoLookAndFeel::missingPluginTextColourId;
constexpr int kUnheardText = QuendoLookAndFeel::unheardPluginTextColourId;
constexpr int kIconDisabled = QuendoLookAndFeel::effectsIconDisabledColourId;
constexpr int kIconHighlighted = QuendoLookAndFeel::effectsIconHighlightedColourId;
constexpr int kIconNormal = QuendoLookAndFeel::effectsIconColourId;

// Prefix and index together, such as pluginParam_7, name a plug-in row. The name has to stay one
// that modulation::pluginParamIndex can parse, or the row would be taken for a built-in parameter.
const juce::String kPluginParamPrefix { "pluginParam_" };
constexpr double kPluginParamStep = 0.001; // a plug-in parameter's slider steps as a built-in effect's
// Rate and block size for the instances made briefly to check a plug-in and list its parameters;
// the engine makes its own for playing.
constexpr double kTemporaryRate = 44100.0;
constexpr int kTemporaryBlock = 512;

// The built-in effects take the ids from addDelay up to just below addPlugin, in the order of
// FXType's numbers: handleAddMenuResult subtracts addDelay, so item 3 becomes effect type 2.
enum AddMenuIds
{
    addDelay = 1,
    addPlugin = 5
};

// Plug-in parameters are named as the engine reads them.
int pluginParamIndex (const juce::String& paramId) { return modulation::pluginParamIndex (paramId); }
bool isPluginParam (const juce::String& paramId) { return pluginParamIndex (paramId) >= 0; }
// Names one parameter of one slot for LFOs, axis bindings and the engine. Since it holds the uuid
// and not the position, it still fits after the effect is moved in the chain.
juce::String targetOf (const juce::String& slotUuid, const juce::String& paramId) { return slotUuid + ":" + paramId; }

void launchDialog (juce::Component* content, const juce::String& title)
{
    DialogLauncher::launch (content, title, QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), kBackground));
}

juce::ValueTree findExposedParam (const juce::ValueTree& effectNode, int index)
{
    // An effect without an exposedParams child gives an invalid tree here, over which the loop
    // runs zero times. Callers that want to write must check the result for validity.
    for (const auto& p : effectNode.getChildWithName (IDs::exposedParams))
        if (p.hasType (IDs::exposedParam) && (int) p[IDs::paramIndex] == index)
            return p;
    return {};
}

/** What an exposed plug-in parameter holds: its value, or its default before any was set. */
float exposedValue (const juce::ValueTree& exposedParam)
{
    return (float) (double) exposedParam.getProperty (IDs::paramValue, exposedParam[IDs::paramDefault]);
}

/** What a built-in effect's parameter holds: its value, or the effect's initial one. */
float builtInValue (const juce::ValueTree& effectNode, const juce::Identifier& key, float initial)
{
    return effectNode.hasProperty (key) ? (float) (double) effectNode[key] : initial;
}

/** The text of a row's label: its name, with the bound axis when there is one. */
juce::String rowLabel (const juce::String& name, int axis)
{
    // A negative axis stands for an unbound parameter, as it does wherever boundAxis is asked.
    if (axis < 0)
        return name + ":";
    return name + " [" + ModulationMenu::axisName (axis) + "]:";
}
} // namespace

//==============================================================================================
EffectsTabContent::IconButton::IconButton (const juce::String& name, int k) : juce::Button (name), kind (k)
{
    setName (name);
}

void EffectsTabContent::IconButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    auto area = getLocalBounds().toFloat().reduced (4.0f);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));
    const auto cx = area.getCentreX(), cy = area.getCentreY();
    // A 24 by 24 button keeps 16 by 16 after the inset, so s is 6.4 and the icon is about 13 wide.
    const auto s = 0.4f * juce::jmin (area.getWidth(), area.getHeight());

    g.setColour (! isEnabled() ? QuendoLookAndFeel::colourOf (*this, kIconDisabled) : highlighted ? QuendoLookAndFeel::colourOf (*this, kIconHighlighted)
                                                                                                  : QuendoLookAndFeel::colourOf (*this, kIconNormal));

    switch (kind)
    {
        case remove:
        {
            const auto t = 0.65f * s;
            g.drawLine (cx - t, cy - t, cx + t, cy + t, 1.5f);
            g.drawLine (cx + t, cy - t, cx - t, cy + t, 1.5f);
            break;
        }
        case openEditor:
        {
            g.drawRoundedRectangle (cx - s, cy - 0.8f * s, 2.0f * s, 1.6f * s, 1.5f, 1.5f);
            const auto y = cy - 0.8f * s + 0.45f * s;
            g.drawLine (cx - s, y, cx + s, y, 1.5f);
            break;
        }
        case editParams:
        {
            // Knob positions of the top, middle and bottom line; j runs from -1 to 1, hence the
            // index j + 1.
            const float knobs[] = { cx + 0.3f * s, cx - 0.4f * s, cx + 0.1f * s };
            for (int j = -1; j <= 1; ++j)
            {
                const auto y = cy + 0.6f * (float) j * s;
                g.drawLine (cx - s, y, cx + s, y, 1.2f);
                g.fillEllipse (knobs[j + 1] - 2.0f, y - 2.0f, 4.0f, 4.0f);
            }
            break;
        }
        default:
        {
            // y grows downwards, so a dir of 1 puts the tip above the centre; a kind other than up
            // points down.
            const auto dir = kind == up ? 1.0f : -1.0f;
            juce::Path chevron;
            chevron.startNewSubPath (cx - s, cy + dir * 0.5f * s);
            chevron.lineTo (cx, cy - dir * 0.5f * s);
            chevron.lineTo (cx + s, cy + dir * 0.5f * s);
            g.strokePath (chevron, juce::PathStrokeType (1.5f));
            break;
        }
    }
}

//==============================================================================================
EffectsTabContent::EffectSlotComponent::EffectSlotComponent() {}

// Has to cover what resized takes away: 40 is the inset of 4 on both sides, the header of 28 and
// its gap of 4, and a slider row is 28 and a gap of 2. A slot with three sliders and a button row
// needs 40 + 90 + 28 = 158. A change to one of the two methods needs the same change in the other.
int EffectsTabContent::EffectSlotComponent::getPreferredHeight() const
{
    return 40 + 30 * sliders.size() + (missingLabel != nullptr ? 30 : 0) + unheardNoteHeight() + (unheardNote != nullptr ? 2 : 0)
           + (editorButton != nullptr || paramsButton != nullptr ? 28 : 0);
}

int EffectsTabContent::EffectSlotComponent::unheardNoteHeight() const
{
    // Counts the line breaks in the text, not wrapped lines: two notes take 2 * 18 + 4 = 40.
    return unheardNote != nullptr ? 18 * juce::StringArray::fromLines (unheardNote->getText()).size() + 4 : 0;
}

void EffectsTabContent::EffectSlotComponent::resized()
{
    auto area = getLocalBounds().reduced (4);

    auto header = area.removeFromTop (28);
    title.setBounds (header.removeFromLeft (80));
    onToggle.setBounds (header.removeFromLeft (50));
    auto buttons = header.removeFromRight (72);
    upButton.setBounds (buttons.removeFromLeft (24));
    downButton.setBounds (buttons.removeFromLeft (24));
    deleteButton.setBounds (buttons.removeFromLeft (24));
    area.removeFromTop (4);

    if (missingLabel != nullptr)
    {
        missingLabel->setBounds (area.removeFromTop (28));
        area.removeFromTop (2);
    }

    if (unheardNote != nullptr)
    {
        unheardNote->setBounds (area.removeFromTop (unheardNoteHeight()));
        area.removeFromTop (2);
    }

    // addRow fills labels, sliders and rowNames together, so one index fits all three.
    for (int i = 0; i < sliders.size(); ++i)
    {
        auto row = area.removeFromTop (28);
        labels[i]->setBounds (row.removeFromLeft (80));
        sliders[i]->setBounds (row);
        area.removeFromTop (2);
    }

    if (editorButton != nullptr || paramsButton != nullptr)
    {
        area.removeFromTop (2);
        auto row = area.removeFromTop (24);
        if (editorButton != nullptr)
        {
            editorButton->setBounds (row.removeFromLeft (24));
            row.removeFromLeft (2);
        }
        else
        {
            row.removeFromLeft (2);
        }
        if (paramsButton != nullptr)
            paramsButton->setBounds (row.removeFromLeft (24));
    }
}

//==============================================================================================
juce::String EffectsTabContent::titleOf (const juce::ValueTree& effectNode)
{
    switch (fxTypeFromInt ((int) effectNode[IDs::effectType]))
    {
        case FXType::Delay: return "Delay";
        case FXType::Reverb: return "Reverb";
        case FXType::Chorus: return "Chorus";
        case FXType::Distortion: return "Distortion";
        case FXType::Plugin:
        {
            // The name comes from the document, so the title stands even when the plug-in cannot
            // be found.
            const auto name = effectNode[IDs::pluginName].toString();
            return name.isNotEmpty() ? name : juce::String ("Plugin");
        }
    }
    return "Unknown";
}

//==============================================================================================
EffectsTabContent::EffectsTabContent (Composition& c, AudioEngine& e, PluginManager* plugins)
    : composition (c), engine (e), pluginManager (plugins)
{
    addButton.addListener (this);
    addAndMakeVisible (addButton);
    noChainNote.setText ("Select a single object to edit its effect chain.", juce::dontSendNotification);
    noChainNote.setJustificationType (juce::Justification::centred);
    noChainNote.setMinimumHorizontalScale (1.0f); // wrapped onto two lines rather than squeezed onto one
    noChainNote.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kRowLabelText));
    addChildComponent (noChainNote);
    // Registered for the tab's whole life: shownPlugins and editorProcessor hold raw pointers that
    // pluginInstanceAboutToBeDestroyed must clear in time.
    PluginInstanceWatch::addListener (this);
}

// The frame clock, the instance watch and the trees hold the tab as a listener, so it leaves them
// before its own parts go. The editor window is not a child of the tab and has to be closed
// explicitly.
EffectsTabContent::~EffectsTabContent()
{
    frameClock->unfollow (*this);
    PluginInstanceWatch::removeListener (this);
    if (chain.isValid())
        chain.removeListener (this);
    if (owner.isValid())
        owner.removeListener (this);
    closeEditorWindow();

    while (! slots.isEmpty())
        slots.removeLast();
}

// A manager given to the constructor goes before the running application's. With neither the
// result is null: plug-in slots then show as not found, and the plug-in dialogs do not open.
PluginManager* EffectsTabContent::findPluginManager() const
{
    if (pluginManager != nullptr)
        return pluginManager;
    if (auto* app = QuendoApplication::getRunningInstance())
        return app->getPluginManager();
    return nullptr;
}

juce::UndoManager* EffectsTabContent::undo() const
{
    return &composition.getUndoManager();
}

bool EffectsTabContent::isObjectOwner() const
{
    // Also false without an owner, as an invalid tree has no type.
    return owner.hasType (IDs::spaceObject);
}

juce::String EffectsTabContent::ownerUuid() const
{
    return owner[IDs::uuid].toString();
}

// Puts work off until the current event is over. A click on a slot's delete button changes the
// tree while the button is still in its callback, and a rebuild at that point would destroy it.
// Work whose tab was deleted in the meantime is dropped.
void EffectsTabContent::post (std::function<void (EffectsTabContent&)> work)
{
    juce::Component::SafePointer<EffectsTabContent> safeThis (this);
    juce::MessageManager::callAsync ([safeThis, work = std::move (work)] {
        if (safeThis != nullptr)
            work (*safeThis);
    });
}

//==============================================================================================
void EffectsTabContent::setFXChain (juce::ValueTree newOwner)
{
    // The old trees are left first, so that an edit of the former owner no longer reaches this
    // tab.
    if (chain.isValid())
        chain.removeListener (this);
    if (owner.isValid())
        owner.removeListener (this);

    owner = newOwner;
    chain = {};

    if (owner.isValid())
    {
        owner.addListener (this);
        // An owner may have no chain yet; ensureChain makes one when the first effect is added.
        chain = owner.getChildWithName (IDs::fxChain);
        if (chain.isValid())
            chain.addListener (this);
    }

    // An open editor window stays, unlike in clear: followPluginParams goes on serving it while
    // its effect is still in a chain.
    rebuild();
    frameClock->follow (*this, 2);
}

// Forgets the owner and its chain but leaves the slots as they are, so a caller has to clear or
// rebuild them afterwards.
void EffectsTabContent::detach()
{
    if (chain.isValid())
        chain.removeListener (this);
    if (owner.isValid())
        owner.removeListener (this);
    owner = {};
    chain = {};
}

// Empties the tab until the next setFXChain. Beyond what detach does, it closes the editor window,
// stops following the clock and removes the slots, and the final resized shrinks the tab to match.
void EffectsTabContent::clear()
{
    closeEditorWindow();
    editorSlotUuid.clear();
    frameClock->unfollow (*this);
    detach();
    slots.clear();
    showWhatCanBeEdited();
    resized();
}

void EffectsTabContent::showWhatCanBeEdited()
{
    // Several selected objects have no one chain: their menu would add to none of them.
    addButton.setVisible (owner.isValid());
    noChainNote.setVisible (! owner.isValid());
}

void EffectsTabContent::listenToChain (juce::ValueTree newChain)
{
    // Two ValueTrees are equal when they refer to the same node, whatever they contain, so an
    // identical copy of the chain still counts as another one.
    if (newChain == chain)
        return;
    if (chain.isValid())
        chain.removeListener (this);
    chain = newChain;
    if (chain.isValid())
        chain.addListener (this);
}

// The owner must be valid. Callers begin their undo transaction before this call, so that a chain
// created here goes away in the same undo as the effect it was made for.
juce::ValueTree EffectsTabContent::ensureChain()
{
    // Looked up afresh: an undo may have taken away the chain an earlier add created.
    auto current = owner.getChildWithName (IDs::fxChain);
    if (! current.isValid())
    {
        owner.appendChild (juce::ValueTree (IDs::fxChain), undo());
        current = owner.getChildWithName (IDs::fxChain);
    }
    // A new chain has as a rule been taken up by valueTreeChildAdded during the append, and this
    // then does nothing. It matters when the tab still held another chain.
    listenToChain (current);
    return current;
}

// Positions shift with moves, additions and undos, so an effect is looked up by its uuid at the
// moment of use. An unknown uuid gives an invalid tree, which callers test before they write.
juce::ValueTree EffectsTabContent::findEffect (const juce::String& slotUuid) const
{
    if (! chain.isValid())
        return {};
    for (const auto& child : chain)
        if (child.hasType (IDs::effect) && child[IDs::fxSlotUuid].toString() == slotUuid)
            return child;
    return {};
}

// Null once the slot has gone, which posted work must expect: a rebuild may have run since it was
// posted.
EffectsTabContent::EffectSlotComponent* EffectsTabContent::findSlot (const juce::String& slotUuid) const
{
    for (auto* slot : slots)
        if (slot->slotUuid == slotUuid)
            return slot;
    return nullptr;
}

//==============================================================================================
void EffectsTabContent::addRow (EffectSlotComponent& slot, const juce::String& name, const juce::Identifier& paramId,
                                float minimum, float maximum, double step, float value, const juce::String& suffix)
{
    auto* label = slot.labels.add (new juce::Label());
    label->setText (name + ":", juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kRowLabelText));

    auto* slider = slot.sliders.add (new RightClickableSlider());
    slider->setSliderStyle (juce::Slider::LinearHorizontal);
    slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 60, 20);
    // A range the document got wrong (empty or reversed) must not trip JUCE's checks.
    slider->setRange (minimum, juce::jmax (maximum, minimum + 0.001f), step);
    if (suffix.isNotEmpty())
        slider->setTextValueSuffix (suffix);
    // Set silently and before the listener is added, so building a row writes nothing to the
    // document.
    slider->setValue (value, juce::dontSendNotification);
    slider->addListener (this);
    // The slider carries its slot and parameter with it. sliderValueChanged, the tree callbacks,
    // the timer and the context menu read these two properties to learn what the slider stands
    // for.
    slider->getProperties().set ("slotUuid", slot.slotUuid);
    slider->getProperties().set ("paramId", paramId.toString());
    // With true, presses on the slider's own children, such as its text box, reach the tab's
    // mouseDown too, which opens the context menu.
    slider->addMouseListener (this, true);

    // Kept apart from the label's text, which updateAxisBindingUI writes anew with the axis added.
    slot.rowNames.add (name);
    slot.addAndMakeVisible (label);
    slot.addAndMakeVisible (slider);
}

// The index comes from the document and may lie past the parameters this instance has. Callers
// take null to mean that the plain stored number is shown or read.
const juce::AudioProcessorParameter* EffectsTabContent::pluginParameter (const juce::String& slotUuid, int index)
{
    auto* plugin = shownPlugin (slotUuid);
    if (plugin == nullptr || ! juce::isPositiveAndBelow (index, plugin->getParameters().size()))
        return nullptr;
    return plugin->getParameters()[index];
}

void EffectsTabContent::showInPluginUnits (juce::Slider& slider, const juce::String& slotUuid, int index, float lo, float hi)
{
    // The slider moves over the stored range, which the engine maps linearly onto the plug-in's
    // 0..1; its text is what the plug-in says of the value it then gets. Without the plug-in (not
    // made, or gone with its chain) the stored number is shown.
    const auto decimals = (int) std::ceil (-std::log10 (kPluginParamStep));
    // Captures the slot's uuid and not the parameter, since the engine may replace the instance
    // while the slider lives; each call looks it up again.
    slider.textFromValueFunction = [this, slotUuid, index, lo, hi, decimals] (double value) {
        if (const auto* parameter = pluginParameter (slotUuid, index))
        {
            // Where the slider stands at what the plug-in holds, the plug-in's text for that: the
            // slider's value went through the stored range and back, and its step.
            const auto normalised = FXChainSync::normaliseExposedParam ((float) value, lo, hi);
            const auto held = parameter->getValue();
            // Half a slider step in the plug-in's 0..1: a range of 0 to 2 gives 0.5 * 0.001 / 2 =
            // 0.00025. An empty range gives 0 instead of a division by zero.
            const auto halfStep = hi > lo ? 0.5f * (float) kPluginParamStep / (hi - lo) : 0.0f;
            return PluginParameterText::format (*parameter, std::abs (held - normalised) <= halfStep ? held : normalised);
        }
        return juce::String (value, decimals);
    };
    // The way back for typed text: what the plug-in reads as 0.25 becomes 0.5 on a range of 0 to
    // 2.
    slider.valueFromTextFunction = [this, slotUuid, index, lo, hi] (const juce::String& text) {
        if (const auto* parameter = pluginParameter (slotUuid, index))
            if (const auto normalised = PluginParameterText::parse (*parameter, text))
                return (double) (lo + *normalised * (hi - lo));
        // Without the plug-in, or when it cannot read the text, the text counts as a stored
        // number.
        return text.getDoubleValue();
    };
    // The text shown so far was made in addRow, before these functions were set.
    slider.updateText();
}

// What the document holds for a row, whether plug-in or built-in parameter; an id that matches
// neither gives 0. updateAxisBindingUI uses it to put a freshly unbound slider back.
float EffectsTabContent::storedValueOf (const juce::ValueTree& effectNode, const juce::String& paramId)
{
    if (isPluginParam (paramId))
        return exposedValue (findExposedParam (effectNode, pluginParamIndex (paramId)));

    for (const auto& [parameter, initial] : ParameterRegistry::effectParameters (fxTypeFromInt (effectNode[IDs::effectType])))
        if (parameter->getKey().toString() == paramId)
            return builtInValue (effectNode, parameter->getKey(), initial);
    return 0.0f;
}

void EffectsTabContent::addPluginRows (EffectSlotComponent& slot, const juce::ValueTree& effectNode)
{
    // A plug-in the engine could not create (or will not find) has no instance for the editor
    // and the parameter choice to work on; the node's settings stay for when it is back.
    const auto problem = findPluginManager() != nullptr ? engine.findPluginProblem (effectNode)
                                                        : PluginProblem { PluginProblem::Kind::notFound, {} };
    // Stands for a working plug-in, not just a listed one: it is false as well when an installed
    // plug-in failed to load.
    const auto known = ! problem.exists();

    // The same plug-in may be installed in two folders: the title's tooltip tells which one.
    if (auto* manager = findPluginManager())
        if (const auto type = manager->getKnownPluginList().getTypeForIdentifierString (effectNode[IDs::pluginId].toString()))
            slot.title.setTooltip (slot.titleTooltip = type->fileOrIdentifier);

    if (! known)
    {
        const auto what = problem.kind == PluginProblem::Kind::failedToLoad ? "Plugin failed to load: "
                          : problem.kind == PluginProblem::Kind::notUsable  ? "Plugin not usable: "
                                                                            : "Plugin not found: ";
        slot.missingLabel = std::make_unique<juce::Label>();
        slot.missingLabel->setText (what + effectNode[IDs::pluginName].toString(), juce::dontSendNotification);
        // The label has room for the kind of problem and the name; the reason goes into the
        // tooltip.
        slot.missingLabel->setTooltip (problem.describe());
        slot.missingLabel->setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kMissingText));
        slot.addAndMakeVisible (*slot.missingLabel);
    }

    // A plug-in that the chain runs with a part unheard says so, rather than sounding wrong with
    // no word.
    if (const auto* plugin = shownPlugin (slot.slotUuid))
    {
        if (const auto notes = PluginChannelLayout::describeUnheard (*plugin); ! notes.isEmpty())
        {
            slot.unheardNote = std::make_unique<juce::Label>();
            // One note per line, which unheardNoteHeight counts to size the label.
            slot.unheardNote->setText (notes.joinIntoString ("\n"), juce::dontSendNotification);
            slot.unheardNote->setFont (juce::Font (13.0f));
            slot.unheardNote->setJustificationType (juce::Justification::topLeft);
            slot.unheardNote->setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kUnheardText));
            slot.addAndMakeVisible (*slot.unheardNote);
        }
    }

    // Every parameter the document exposes gets its row, as the engine applies every one; the
    // selector chooses at most 24, but a session written elsewhere may name more.
    for (const auto& p : effectNode.getChildWithName (IDs::exposedParams))
    {
        if (! p.hasType (IDs::exposedParam))
            continue;

        const int index = p[IDs::paramIndex];
        const auto lo = (float) (double) p[IDs::paramMin], hi = (float) (double) p[IDs::paramMax];
        addRow (slot, p[IDs::paramName].toString(), kPluginParamPrefix + juce::String (index), lo, hi, kPluginParamStep,
                exposedValue (p), {});
        // Comes after addRow, which has added the slider and set its range. lo and hi are the
        // stored limits, which addRow may have widened for the slider.
        showInPluginUnits (*slot.sliders.getLast(), slot.slotUuid, index, lo, hi);
    }

    slot.editorButton = std::make_unique<IconButton> ("openGui", IconButton::openEditor);
    slot.paramsButton = std::make_unique<IconButton> ("editParams", IconButton::editParams);
    slot.editorButton->setTooltip ("Open Plugin GUI");
    slot.paramsButton->setTooltip ("Edit Exposed Parameters");
    for (auto* b : { slot.editorButton.get(), slot.paramsButton.get() })
    {
        b->addListener (this);
        // A plug-in without a working instance keeps both buttons in view but disabled.
        b->setEnabled (known);
        slot.addAndMakeVisible (b);
    }
}

// Makes the slots anew from the chain, which destroys the present sliders and buttons. It must
// therefore not run inside one of their callbacks; the tree callbacks go through postRebuild for
// that reason.
void EffectsTabContent::rebuild()
{
    // While updating is set, buttonClicked and sliderValueChanged return at once, so setting up
    // widgets cannot turn into edits. The former value comes back when the method ends.
    const juce::ScopedValueSetter<bool> guard (updating, true);
    slots.clear();
    // Emptied with the slots, so that the instances are looked up again for the chain now shown.
    shownPlugins.clear();
    showWhatCanBeEdited();

    if (chain.isValid())
    {
        for (const auto& node : chain)
        {
            // Other kinds of children get no slot. A slot's index therefore counts effects alone,
            // and it is this index that timerCallback and followPluginParams hand to the engine.
            if (! node.hasType (IDs::effect))
                continue;

            auto* slot = slots.add (new EffectSlotComponent());
            slot->slotUuid = node[IDs::fxSlotUuid].toString();
            slot->effectType = node[IDs::effectType];

            slot->title.setText (titleOf (node), juce::dontSendNotification);
            slot->title.setFont (juce::Font (14.0f, juce::Font::bold));
            slot->title.setColour (juce::Label::textColourId, QuendoLookAndFeel::colourOf (*this, kTitleText));
            slot->onToggle.setToggleState ((bool) node.getProperty (IDs::enabled, true), juce::dontSendNotification);

            // The casts bring different button and component classes to one pointer type, so that
            // a braced list can hold them.
            for (juce::Button* b : { (juce::Button*) &slot->onToggle, (juce::Button*) &slot->deleteButton,
                                     (juce::Button*) &slot->upButton, (juce::Button*) &slot->downButton })
                b->addListener (this);
            for (juce::Component* c : { (juce::Component*) &slot->title, (juce::Component*) &slot->onToggle,
                                        (juce::Component*) &slot->deleteButton, (juce::Component*) &slot->upButton,
                                        (juce::Component*) &slot->downButton })
                slot->addAndMakeVisible (c);

            // A plug-in's rows come from the parameters exposed in the document, a built-in
            // effect's from the registry.
            if (fxTypeFromInt (slot->effectType) == FXType::Plugin)
            {
                addPluginRows (*slot, node);
            }
            else
            {
                for (const auto& [parameter, initial] : ParameterRegistry::effectParameters (fxTypeFromInt (slot->effectType)))
                {
                    const auto& key = parameter->getKey();
                    addRow (*slot, parameter->label, key, (float) parameter->control.min, (float) parameter->control.max,
                            parameter->step, builtInValue (node, key, initial), parameter->unit);
                }
            }

            addAndMakeVisible (slot);
        }
    }

    // Needed without a chain too, to place the add button or the note and to set the tab's height.
    resized();
    // Comes last because it works on the finished rows, whose labels and enabled state it sets.
    if (chain.isValid())
        updateAxisBindingUI();
}

void EffectsTabContent::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, kBackground));
}

// Stacks the slots, each at the height it asks for, and fits the tab's own height to them. The
// setSize at the end calls resized again when the height changed; that pass arrives at the same
// height, so it ends there.
void EffectsTabContent::resized()
{
    const auto w = getWidth();
    int y = 0;

    for (auto* slot : slots)
    {
        const auto h = slot->getPreferredHeight();
        slot->setBounds (0, y, w, h);
        y += h + 4;
    }

    addButton.setBounds (0, y, w, 28);
    noChainNote.setBounds (8, y + 8, juce::jmax (0, w - 16), 44);
    // Two slots of 100 end at y = 208; the button's 28 and a margin of 8 make the tab 244 high.
    // The note takes 60 instead: 8 above, 44 for itself and 8 below.
    setSize (w, y + (noChainNote.isVisible() ? 60 : 36));
}

//==============================================================================================
void EffectsTabContent::addDefaultEffect (FXType type)
{
    // A plug-in needs a description and a choice of parameters, so it comes in through
    // addPluginEffect instead.
    if (! owner.isValid() || ! isBuiltInEffect (type))
        return;

    // Begun before ensureChain, so that one undo removes the effect together with a chain made for
    // it.
    undo()->beginNewTransaction ("Add Effect");
    auto fx = ensureChain();

    juce::ValueTree node (IDs::effect);
    // The node is filled without undo while it is outside the document; appending it is the one
    // undoable action.
    node.setProperty (IDs::fxSlotUuid, juce::Uuid().toString(), nullptr);
    node.setProperty (IDs::effectType, toInt (type), nullptr);
    node.setProperty (IDs::enabled, true, nullptr);
    for (const auto& [parameter, initial] : ParameterRegistry::effectParameters (type))
        node.setProperty (parameter->getKey(), (double) initial, nullptr);

    fx.appendChild (node, undo());
}

void EffectsTabContent::handleAddMenuResult (int result)
{
    if (result >= addDelay && result < addPlugin)
        addDefaultEffect (fxTypeFromInt (result - addDelay));
    else if (result == addPlugin)
        openPluginBrowser();
}

void EffectsTabContent::buttonClicked (juce::Button* button)
{
    if (updating)
        return;

    // Separates this click's edit from the one before. A click that edits nothing leaves no empty
    // step, as JUCE opens the transaction with its first action.
    undo()->beginNewTransaction ("Modify FX");

    if (button == &addButton)
    {
        juce::PopupMenu menu;
        menu.addItem (1, "Delay");
        menu.addItem (2, "Reverb");
        menu.addItem (3, "Chorus");
        menu.addItem (4, "Distortion");
        menu.addSeparator();
        menu.addItem (addPlugin, "VST/AU Plugin...");

        // The menu answers later, when the tab may be gone. A result of 0 means it was closed
        // without a choice.
        juce::Component::SafePointer<EffectsTabContent> safeThis (this);
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&addButton), [safeThis] (int result) {
            if (safeThis != nullptr && result != 0)
                safeThis->handleAddMenuResult (result);
        });
        return;
    }

    for (auto* slot : slots)
    {
        const auto uuid = slot->slotUuid;

        if (button == &slot->onToggle)
        {
            if (auto node = findEffect (uuid); node.isValid())
                node.setProperty (IDs::enabled, slot->onToggle.getToggleState(), undo());
            return;
        }

        if (button == &slot->deleteButton)
        {
            // The slot is not removed here: the change reaches valueTreeChildRemoved, which posts
            // the rebuild, so the button outlives its own click.
            if (auto node = findEffect (uuid); node.isValid())
                chain.removeChild (node, undo());
            return;
        }

        if (button == &slot->upButton || button == &slot->downButton)
        {
            // Found by uuid at the click: a rebuild still pending may have left slot positions stale.
            if (auto node = findEffect (uuid); node.isValid())
            {
                const auto from = chain.indexOf (node);
                // Up goes to from - 1 and down to from + 1. At the ends this gives -1 or the
                // number of children, and the check below then leaves the order alone.
                const auto to = from + (button == &slot->upButton ? -1 : 1);
                if (juce::isPositiveAndBelow (to, chain.getNumChildren()))
                    chain.moveChild (from, to, undo());
            }
            return;
        }

        // Built-in slots have no such button, and their null pointer does not match the clicked
        // one.
        if (button == slot->editorButton.get())
        {
            openPluginEditor (uuid);
            return;
        }

        if (button == slot->paramsButton.get())
        {
            openParamSelector (uuid);
            return;
        }
    }
}

// Writes a slider's move into the document. The change comes back through
// valueTreePropertyChanged, which sets the slider without a notification, so the two do not call
// each other in a circle.
void EffectsTabContent::sliderValueChanged (juce::Slider* slider)
{
    if (updating || ! chain.isValid())
        return;

    const auto slotUuid = slider->getProperties()["slotUuid"].toString();
    const auto paramId = slider->getProperties()["paramId"].toString();
    if (slotUuid.isEmpty() || paramId.isEmpty())
        return;

    auto node = findEffect (slotUuid);
    if (! node.isValid())
        return;

    // Rounded to float first, since the values are read back as floats when rows are built or
    // refreshed.
    const auto v = (double) (float) slider->getValue();
    // A drag calls this for many small moves. Beginning a transaction here, as the buttons do,
    // would split one drag into many undo steps.
    UndoStep::nameIfFirst (undo(), "Adjust Parameter");

    if (isPluginParam (paramId))
    {
        if (auto p = findExposedParam (node, pluginParamIndex (paramId)); p.isValid())
            p.setProperty (IDs::paramValue, v, undo());
    }
    else
    {
        node.setProperty (juce::Identifier (paramId), v, undo());
    }
}

//==============================================================================================
void EffectsTabContent::valueTreePropertyChanged (juce::ValueTree& node, const juce::Identifier& property)
{
    if (node.hasType (IDs::exposedParam))
    {
        // An exposed parameter sits two levels below its effect, with the exposedParams container
        // in between.
        const auto effectNode = node.getParent().getParent();
        // Just the value has a slider to update. The test of the parents leaves out nodes that lie
        // in another chain or are not in one.
        if (property != IDs::paramValue || ! node.getParent().hasType (IDs::exposedParams)
            || effectNode.getParent() != chain || ! chain.isValid())
            return;

        // The value and names are read now, but the slot is looked up when the work runs, because
        // a rebuild in between may have replaced it.
        const auto uuid = effectNode[IDs::fxSlotUuid].toString();
        const auto key = kPluginParamPrefix + juce::String ((int) node[IDs::paramIndex]);
        const auto value = (double) node[IDs::paramValue];
        post ([uuid, key, value] (EffectsTabContent& tab) {
            const juce::ScopedValueSetter<bool> guard (tab.updating, true);
            if (auto* slot = tab.findSlot (uuid))
                for (auto* s : slot->sliders)
                    if (s->getProperties()["paramId"].toString() == key)
                    {
                        s->setValue (value, juce::dontSendNotification);
                        break;
                    }
        });
        return;
    }

    if (! node.hasType (IDs::effect) || node.getParent() != chain || ! chain.isValid())
        return;

    const auto uuid = node[IDs::fxSlotUuid].toString();
    // The copy refers to the same node and keeps it alive. The posted work thus reads the property
    // as it stands by then, and several quick changes end at the latest value.
    const auto effectNode = node;
    post ([uuid, property, effectNode] (EffectsTabContent& tab) {
        const juce::ScopedValueSetter<bool> guard (tab.updating, true);
        auto* slot = tab.findSlot (uuid);
        if (slot == nullptr)
            return;

        if (property == IDs::enabled)
        {
            slot->onToggle.setToggleState ((bool) effectNode.getProperty (IDs::enabled, true), juce::dontSendNotification);
            return;
        }

        // A property without a row, such as the plug-in's name, matches no slider and changes
        // nothing on screen.
        for (auto* s : slot->sliders)
            if (s->getProperties()["paramId"].toString() == property.toString())
            {
                s->setValue ((float) (double) effectNode[property], juce::dontSendNotification);
                break;
            }
    });
}

void EffectsTabContent::postRebuild()
{
    // The tab listens to the chain and its owner, so one change may arrive twice.
    if (rebuildPending)
        return;
    // Further changes until the message loop gets to the work are covered by this one rebuild, for
    // instance when an undo touches several nodes.
    rebuildPending = true;
    post ([] (EffectsTabContent& tab) {
        // Cleared before the rebuild, so that a change arriving from then on can ask for another.
        tab.rebuildPending = false;
        tab.rebuild();
    });
}

// isAChildOf looks at all ancestors, so an effect's exposed parameters count as within the chain
// as well as the effects.
bool EffectsTabContent::isWithinChain (const juce::ValueTree& node) const
{
    return chain.isValid() && (node == chain || node.isAChildOf (chain));
}

void EffectsTabContent::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (isWithinChain (parent))
    {
        // An effect, or what a slot is made from (an effect's exposed parameters, which an undo
        // or a redo of their choice swaps): the slots are made again.
        postRebuild();
    }
    else if (parent == owner && child.hasType (IDs::fxChain) && ! chain.isValid()
             && owner.getChildWithName (IDs::fxChain) == child)
    {
        // Taken up only while the tab holds no chain, and only when the new child is the one a
        // lookup by type finds.
        listenToChain (child); // a redo brought the chain back
        postRebuild();
    }
    else if (parent == owner && child.hasType (IDs::axisBinding))
        post ([] (EffectsTabContent& tab) { tab.updateAxisBindingUI(); });
}

void EffectsTabContent::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (isWithinChain (parent))
    {
        // Compares the parent with the chain itself, so taking out an effect's exposed parameters
        // does not close its window. The window goes at once and does not wait for the posted
        // rebuild.
        if (parent == chain && editorSlotUuid.isNotEmpty() && child[IDs::fxSlotUuid].toString() == editorSlotUuid)
        {
            closeEditorWindow();
            editorSlotUuid.clear();
        }
        postRebuild();
    }
    else if (parent == owner && child == chain)
    {
        // With no chain left the lookup gives an invalid tree, and listenToChain then just stops
        // listening to the old one.
        listenToChain (owner.getChildWithName (IDs::fxChain)); // an undo took the chain away
        postRebuild();
    }
    else if (parent == owner && child.hasType (IDs::axisBinding))
    {
        post ([] (EffectsTabContent& tab) { tab.updateAxisBindingUI(); });
    }
}

void EffectsTabContent::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    // Slots are made again in the new order, because their index also tells the engine which
    // effect is meant.
    if (isWithinChain (parent))
        postRebuild();
}

void EffectsTabContent::valueTreeParentChanged (juce::ValueTree& node)
{
    // The owner left the document (an undo of its creation, a delete): show nothing and edit
    // nothing until the next setFXChain.
    if (node == owner && ! owner.getParent().isValid())
    {
        // The owner is let go at once, so that a click before the posted rebuild cannot edit a
        // tree outside the document. The rebuild then finds no chain and removes the slots.
        detach();
        postRebuild();
    }
}

//==============================================================================================
juce::PopupMenu EffectsTabContent::buildContextMenu (const juce::String& slotUuid, const juce::Identifier& paramId) const
{
    juce::PopupMenu menu;
    if (! owner.isValid())
        return menu;

    const auto target = targetOf (slotUuid, paramId.toString());

    // The engine runs modulation of a chain for objects only: a space's chain gets no items.
    if (! isObjectOwner())
        return menu;

    const auto axis = ModulationMenu::boundAxis (owner, target);
    ModulationMenu::addAxisItems (menu, axis);
    ModulationMenu::addLFOItems (menu, ModulationMenu::hasLFO (owner, target));

    // Plug-in parameters can all react to gravity; a built-in one can when SpaceObject names a
    // property to hold its mode.
    if (chain.isValid()
        && (isPluginParam (paramId.toString()) || ! SpaceObject::gravRecvIdForParam (paramId).isNull()))
    {
        // The mode stays 0 if the effect has gone from the chain since its slot was made.
        int mode = 0;
        if (const auto node = findEffect (slotUuid); node.isValid())
        {
            if (isPluginParam (paramId.toString()))
                mode = (int) findExposedParam (node, pluginParamIndex (paramId.toString())).getProperty (IDs::gravRecvMode, 0);
            else
                mode = SpaceObject::gravityModeOf (node[SpaceObject::gravRecvIdForParam (paramId)]);
        }

        ModulationMenu::addGravitySubMenu (menu, mode);
    }

    return menu;
}

void EffectsTabContent::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;

    // The press may have landed on a child of the slider, such as its text box, so the search goes
    // upwards until it meets a slider or the tab.
    for (auto* c = e.eventComponent; c != nullptr && c != this; c = c->getParentComponent())
    {
        if (auto* slider = dynamic_cast<RightClickableSlider*> (c))
        {
            const auto slotUuid = slider->getProperties()["slotUuid"].toString();
            const auto paramId = slider->getProperties()["paramId"].toString();
            if (slotUuid.isNotEmpty() && paramId.isNotEmpty())
                showContextMenu (slider, slotUuid, paramId);
            return;
        }
    }
}

void EffectsTabContent::showContextMenu (RightClickableSlider* slider, const juce::String& slotUuid, const juce::Identifier& paramId)
{
    if (! owner.isValid())
        return;

    auto menu = buildContextMenu (slotUuid, paramId);
    // No owner or a space's chain gives an empty menu, which is not shown.
    if (menu.getNumItems() == 0)
        return;

    // Taken before the menu opens and passed along with the answer, since the binding may change
    // in the document while the menu is up.
    const auto axis = ModulationMenu::boundAxis (owner, targetOf (slotUuid, paramId.toString()));

    juce::Component::SafePointer<EffectsTabContent> safeThis (this);
    // A rebuild while the menu is open deletes the slider. The choice is then dropped, although
    // the tab itself still exists.
    juce::Component::SafePointer<RightClickableSlider> safeSlider (slider);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (slider),
                        [safeThis, safeSlider, slotUuid, paramId, axis] (int result) {
                            if (safeThis != nullptr && safeSlider != nullptr)
                                safeThis->handleContextMenuResult (result, safeSlider, slotUuid, paramId, axis);
                        });
}

// Carries out a menu choice. The owner is checked again because the answer comes after the menu
// was built, and effects are looked up again by uuid.
void EffectsTabContent::handleContextMenuResult (int result, RightClickableSlider* slider, const juce::String& slotUuid,
                                                 const juce::Identifier& paramId, int boundAxisWhenOpened)
{
    if (result == 0 || ! owner.isValid())
        return;

    const auto target = targetOf (slotUuid, paramId.toString());
    // The same items the menu offered: nothing for a space's chain.
    if (! isObjectOwner())
        return;

    switch (result)
    {
        // Edit and Remove act on the LFO that runs, the first of the target.
        case ModulationMenu::editLfo:
            if (auto lfo = SpaceObject::getLFO (owner, target); lfo.isValid() && slider != nullptr)
                openLFOEditor (lfo, *slider);
            return;

        case ModulationMenu::removeLfo:
            ModulationMenu::removeLFO (owner, target, undo());
            return;

        case ModulationMenu::addLfo:
        {
            const auto lfo = ModulationMenu::addLFO (owner, target, undo());
            if (slider != nullptr)
                openLFOEditor (lfo, *slider);
            return;
        }

        case ModulationMenu::mapToAxisX:
        case ModulationMenu::mapToAxisX + 1:
        case ModulationMenu::mapToAxisX + 2:
            // The three axis items have consecutive ids, so the difference is 0, 1 or 2, the same
            // numbering in which timerCallback indexes the position.
            ModulationMenu::mapToAxis (owner, target, result - ModulationMenu::mapToAxisX, boundAxisWhenOpened, undo());
            return;

        case ModulationMenu::unmapAxis:
            ModulationMenu::unmapFromAxis (owner, target, undo());
            return;

        case ModulationMenu::gravityOff:
        case ModulationMenu::gravityAttract:
        case ModulationMenu::gravityRepel:
        {
            const int mode = ModulationMenu::gravityModeOf (result);
            // The mode is kept beside the value it concerns: on the exposed parameter's own node
            // for a plug-in, and under a separate property of the effect for a built-in parameter.
            auto node = findEffect (slotUuid);
            if (! node.isValid())
                return;
            UndoStep::nameIfFirst (undo(), "Set Gravity");
            if (isPluginParam (paramId.toString()))
            {
                if (auto p = findExposedParam (node, pluginParamIndex (paramId.toString())); p.isValid())
                    p.setProperty (IDs::gravRecvMode, mode, undo());
            }
            else if (const auto& key = SpaceObject::gravRecvIdForParam (paramId); ! key.isNull())
            {
                node.setProperty (key, mode, undo());
            }
            return;
        }

        default:
            return;
    }
}

void EffectsTabContent::openLFOEditor (juce::ValueTree lfoNode, juce::Component& slider)
{
    ModulationMenu::launchCallOut (std::make_unique<LFOEditorCallout> (lfoNode, undo()), slider);
}

// Brings labels and sliders in line with the owner's axis bindings. It runs after a rebuild and
// whenever a binding is added or removed, and a space's chain is left as it is.
void EffectsTabContent::updateAxisBindingUI()
{
    if (! isObjectOwner())
        return;

    for (auto* slot : slots)
    {
        for (int j = 0; j < slot->sliders.size(); ++j)
        {
            auto* slider = slot->sliders[j];
            const auto target = targetOf (slot->slotUuid, slider->getProperties()["paramId"].toString());
            const auto axis = ModulationMenu::boundAxis (owner, target);

            // A slider that was just unbound shows the stored value again, not where its axis
            // last put it.
            const auto wasBound = ! slider->isEnabled();
            // wasBound had to be read before this call: the enabled state is the tab's record of a
            // binding, and timerCallback moves just the disabled sliders.
            ModulationMenu::showBound (*slider, axis >= 0);
            if (axis < 0 && wasBound)
                slider->setValue (storedValueOf (findEffect (slot->slotUuid), slider->getProperties()["paramId"].toString()),
                                  juce::dontSendNotification);

            slot->labels[j]->setText (rowLabel (slot->rowNames[j], axis), juce::dontSendNotification);
        }
    }
}

// Covers what the tree callbacks cannot report: values that plug-ins changed by themselves, and
// the modulation the engine applies without writing it to the document.
void EffectsTabContent::timerCallback()
{
    // Runs even without an owner, since an open editor window may belong to a chain the tab no
    // longer shows.
    followPluginParams();

    if (! owner.isValid())
        return;

    const auto uuid = ownerUuid();
    const auto objectOwner = isObjectOwner();
    // The stored position is the starting value; for an object it is handed to the engine, which
    // can put the modulated one in its place.
    float pos[3] = { (float) (double) owner[IDs::posX], (float) (double) owner[IDs::posY],
                     (float) (double) owner[IDs::posZ] };
    if (objectOwner)
        engine.getModulatedPosition (uuid, pos[0], pos[1], pos[2]);

    for (int i = 0; i < slots.size(); ++i)
    {
        auto* slot = slots[i];
        for (auto* slider : slot->sliders)
        {
            const auto paramId = slider->getProperties()["paramId"].toString();
            const auto target = targetOf (slot->slotUuid, paramId);

            ModulationMenu::showHalo (*slider, QuendoLookAndFeel::lfoActiveProperty, engine.getLFOCurrentValue (uuid, target));

            if (! objectOwner)
                continue;

            ModulationMenu::showHalo (*slider, QuendoLookAndFeel::gravityActiveProperty, engine.getFXGravityInfluence (uuid, i, paramId));

            // A bound slider follows its axis over its own range: a position of 0.25 puts a slider
            // from 0 to 2 at 0.5. No notification is sent, so the stored value stays untouched and
            // is there again after unbinding.
            if (! slider->isEnabled())
            {
                const auto axis = ModulationMenu::boundAxis (owner, target);
                if (juce::isPositiveAndBelow (axis, 3))
                    slider->setValue (slider->getMinimum() + (slider->getMaximum() - slider->getMinimum()) * pos[axis],
                                      juce::dontSendNotification);
            }
        }
    }
}

//==============================================================================================
namespace
{
/** A plug-in value this far from the stored one (normalised) was set by the plug-in. */
constexpr float followTolerance = 1.0e-5f;
} // namespace

// The pointers kept here are borrowed from the engine. rebuild empties the map, and
// pluginInstanceAboutToBeDestroyed takes out single entries before they would dangle.
const juce::AudioProcessor* EffectsTabContent::shownPlugin (const juce::String& slotUuid)
{
    if (const auto found = shownPlugins.find (slotUuid); found != shownPlugins.end())
        return found->second;

    // An instance found is kept until the engine destroys it; none found is asked for again
    // at the next tick, since the engine may make one later (its space observed again, say).
    auto* plugin = engine.getPluginProcessor (ownerUuid(), owner.hasType (IDs::space), slotUuid);
    if (plugin != nullptr)
        shownPlugins.emplace (slotUuid, plugin);
    return plugin;
}

// Lets the document keep up with the plug-ins of the shown chain and, apart from that, with the
// plug-in whose editor window is open.
void EffectsTabContent::followPluginParams()
{
    if (owner.isValid())
    {
        for (int i = 0; i < slots.size(); ++i)
        {
            if (fxTypeFromInt (slots[i]->effectType) != FXType::Plugin)
                continue;
            const auto node = findEffect (slots[i]->slotUuid);
            if (auto* plugin = shownPlugin (slots[i]->slotUuid); plugin != nullptr && node.isValid())
            {
                followPlugin (node, i, *plugin);
                showLatency (*slots[i], *plugin);
            }
        }
    }

    // An open editor of a chain no longer shown still plays into its own node.
    const auto editorChain = editorEffect.getParent();
    // The comparison with chain keeps an effect from being followed twice, as the loop above
    // already takes care of the shown chain.
    if (editorWindow != nullptr && editorProcessor != nullptr && editorChain.isValid() && editorChain != chain)
    {
        // Counts the effects before the edited one, to match the slot index of a shown chain: with
        // an effect, some other node and then the edited effect, the index is 1.
        int slotIndex = 0;
        for (const auto& node : editorChain)
        {
            if (node == editorEffect)
                break;
            slotIndex += node.hasType (IDs::effect) ? 1 : 0;
        }
        followPlugin (editorEffect, slotIndex, *editorProcessor);
    }
}

void EffectsTabContent::showLatency (EffectSlotComponent& slot, const juce::AudioProcessor& plugin)
{
    // A plug-in reports a new latency on the message thread, so this reads it without a lock.
    const auto samples = plugin.getLatencySamples();
    // Called at each tick, so the tooltip is written just when the figure has changed.
    if (samples == slot.shownLatency)
        return;

    slot.shownLatency = samples;
    // A plug-in that has not been given a sample rate reports 0, and the engine's rate steps in to
    // avoid dividing by it. At 48000 Hz 480 samples read as 10.0 ms.
    const auto rate = plugin.getSampleRate() > 0.0 ? plugin.getSampleRate() : engine.getSampleRate();
    const auto latency = "Latency: " + juce::String (1000.0 * samples / rate, 1) + " ms";
    // Built from the kept titleTooltip and not from the present tooltip, or latency lines would
    // pile up with each change.
    slot.title.setTooltip (slot.titleTooltip.isEmpty() ? latency : slot.titleTooltip + "\n" + latency);
}

// Compares what the plug-in holds with what the document stores and takes over the difference, so
// that a knob turned in the plug-in's own window is saved and shown. Parameters under modulation
// are passed over.
void EffectsTabContent::followPlugin (const juce::ValueTree& effectNode, int slotIndex, const juce::AudioProcessor& plugin)
{
    // Read from the node and not from the tab's owner, because the effect of an open editor may
    // belong to another object or space.
    const auto effectOwner = effectNode.getParent().getParent();
    const auto objectOwner = effectOwner.hasType (IDs::spaceObject);
    const auto uuid = effectOwner[IDs::uuid].toString();
    const auto slotUuid = effectNode[IDs::fxSlotUuid].toString();
    const auto& parameters = plugin.getParameters();

    // An edit that ends a modulation (an axis unbound) reaches the render at its next block,
    // which puts the stored value back: until then the plug-in still holds the modulated one.
    if (objectOwner && ! engine.isUpToDate (uuid))
        return;

    for (auto param : effectNode.getChildWithName (IDs::exposedParams))
    {
        if (! param.hasType (IDs::exposedParam))
            continue;

        const int index = param[IDs::paramIndex];
        const auto paramId = kPluginParamPrefix + juce::String (index);
        const auto target = targetOf (slotUuid, paramId);

        // What modulation sets is not the plug-in's own doing. The engine puts the stored value
        // back itself once the modulation ends.
        if (objectOwner
            && (SpaceObject::getLFO (effectOwner, target).isValid() || ModulationMenu::boundAxis (effectOwner, target) >= 0
                || std::abs (engine.getFXGravityInfluence (uuid, slotIndex, paramId)) > 0.001f))
            continue;

        const auto lo = (float) (double) param[IDs::paramMin], hi = (float) (double) param[IDs::paramMax];
        // The stored index may lie past this instance's parameters, and an empty or reversed range
        // cannot be mapped from 0..1.
        if (! juce::isPositiveAndBelow (index, parameters.size()) || hi <= lo)
            continue;

        const auto heard = parameters[index]->getValue();
        // Both sides are compared in the plug-in's 0..1. With a range of 0 to 2 a stored 0.5 is
        // 0.25; a plug-in standing at 0.75 makes the stored value 1.5.
        const auto stored = FXChainSync::normaliseExposedParam ((float) (double) param[IDs::paramValue], lo, hi);
        // Written without the undo manager, so following a plug-in adds no steps to the history.
        // The slider learns of it through valueTreePropertyChanged.
        if (std::abs (heard - stored) > followTolerance)
            param.setProperty (IDs::paramValue, (double) (lo + heard * (hi - lo)), nullptr);
    }
}

//==============================================================================================
juce::ValueTree EffectsTabContent::makeExposedParams (const juce::Array<ExposedParamInfo>& params)
{
    // Built without undo because it is outside the document until a caller appends it.
    juce::ValueTree container (IDs::exposedParams);
    for (const auto& info : params)
    {
        juce::ValueTree p (IDs::exposedParam);
        p.setProperty (IDs::paramIndex, info.index, nullptr);
        p.setProperty (IDs::paramName, info.name, nullptr);
        p.setProperty (IDs::paramMin, (double) info.min, nullptr);
        p.setProperty (IDs::paramMax, (double) info.max, nullptr);
        p.setProperty (IDs::paramDefault, (double) info.defaultValue, nullptr);
        // Starts at the default; slider moves and followPlugin change it from then on.
        p.setProperty (IDs::paramValue, (double) info.defaultValue, nullptr);
        container.appendChild (p, nullptr);
    }
    return container;
}

// The first of three stages. The browser hands its choice to pluginChosen, which tries the plug-in
// and opens the parameter selector, and that calls addPluginEffect. The document stays unchanged
// until the last stage, so cancelling earlier leaves nothing to undo.
void EffectsTabContent::openPluginBrowser()
{
    auto* manager = findPluginManager();
    if (manager == nullptr)
        return;

    juce::Component::SafePointer<EffectsTabContent> safeThis (this);
    auto* browser = new PluginBrowserDialog (*manager, [safeThis] (const juce::PluginDescription* chosen) {
        if (safeThis != nullptr && chosen != nullptr)
            safeThis->pluginChosen (*chosen);
    });

    launchDialog (browser, "Select Plugin");
}

void EffectsTabContent::pluginChosen (const juce::PluginDescription& chosen)
{
    auto* manager = findPluginManager();
    if (manager == nullptr)
        return;

    juce::String error;
    // This instance belongs to the method and goes when it returns, so the selector has to take
    // what it needs from the raw pointer before then.
    auto instance = manager->getFormatManager().createPluginInstance (chosen, kTemporaryRate, kTemporaryBlock, error);
    if (instance == nullptr)
    {
        showWarning ("Plugin Load Error", error);
        return;
    }

    // Never a slot that does nothing: a plug-in no chain can feed is turned away here, saying why.
    if (const auto layout = PluginChannelLayout::choose (*instance); ! layout.isUsable())
    {
        showWarning ("Plugin Not Usable", chosen.name + " cannot process a sound: " + layout.getReason() + ".");
        return;
    }

    juce::Component::SafePointer<EffectsTabContent> safeThis (this);
    // The lambda holds its own copy of the description, as chosen is a reference that need not
    // outlast this call while the dialog waits for an answer.
    launchDialog (new PluginParamSelector (instance.get(), [safeThis, description = chosen] (const auto& params) {
                      if (safeThis != nullptr)
                          safeThis->addPluginEffect (description, params);
                  },
                                           {}),
                  "Select Parameters");
}

void EffectsTabContent::showWarning (const juce::String& title, const juce::String& message)
{
    // A handler that was set receives the message in place of the alert box, so a warning can be
    // taken without opening a window.
    if (warningHandler)
        warningHandler (title, message);
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
}

void EffectsTabContent::addPluginEffect (const juce::PluginDescription& description,
                                         const juce::Array<ExposedParamInfo>& params)
{
    // The owner may have been cleared or deleted while the dialogs were open.
    if (! owner.isValid())
        return;

    undo()->beginNewTransaction ("Add Plugin Effect");
    auto fx = ensureChain();

    juce::ValueTree node (IDs::effect);
    node.setProperty (IDs::fxSlotUuid, juce::Uuid().toString(), nullptr);
    node.setProperty (IDs::effectType, toInt (FXType::Plugin), nullptr);
    node.setProperty (IDs::enabled, true, nullptr);
    // The identifier string is what addPluginRows and openParamSelector look the plug-in up by;
    // the name serves for the title and the messages.
    node.setProperty (IDs::pluginId, description.createIdentifierString(), nullptr);
    node.setProperty (IDs::pluginName, description.name, nullptr);
    node.appendChild (makeExposedParams (params), nullptr);
    fx.appendChild (node, undo());

    // Saving needs the application's settings file, so without a running application the list is
    // not written.
    if (auto* manager = findPluginManager())
        if (auto* app = QuendoApplication::getRunningInstance())
            manager->savePluginList (app->getApplicationProperties().getUserSettings());
}

void EffectsTabContent::openParamSelector (const juce::String& slotUuid)
{
    const auto node = findEffect (slotUuid);
    auto* manager = findPluginManager();
    // Without the effect or a manager there is nothing to choose from, and no dialog opens. The
    // same goes for a plug-in that is not in the list or cannot be created.
    if (! node.isValid() || manager == nullptr)
        return;

    const auto description = manager->getKnownPluginList().getTypeForIdentifierString (node[IDs::pluginId].toString());
    if (description == nullptr)
        return;

    juce::String error;
    auto instance = manager->getFormatManager().createPluginInstance (*description, kTemporaryRate, kTemporaryBlock, error);
    if (instance == nullptr)
        return;

    // The parameters exposed now, which the selector is given as the present choice.
    juce::Array<ExposedParamInfo> current;
    for (const auto& p : node.getChildWithName (IDs::exposedParams))
        if (p.hasType (IDs::exposedParam))
            current.add ({ (int) p[IDs::paramIndex], p[IDs::paramName].toString(), (float) (double) p[IDs::paramMin],
                           (float) (double) p[IDs::paramMax], (float) (double) p[IDs::paramDefault] });

    juce::Component::SafePointer<EffectsTabContent> safeThis (this);
    // The lambda keeps the effect node itself and not its uuid, so the choice reaches that effect
    // even if the tab shows another chain by then.
    launchDialog (new PluginParamSelector (
                      instance.get(), [safeThis, node] (const auto& params) {
                          if (safeThis != nullptr)
                              safeThis->applyExposedParams (node, params);
                      },
                      current),
                  "Edit Exposed Parameters");
}

void EffectsTabContent::applyExposedParams (juce::ValueTree effectNode, const juce::Array<ExposedParamInfo>& params)
{
    // An empty choice leaves the effect and its present parameters as they are.
    if (params.isEmpty() || ! effectNode.isValid())
        return;

    // Removing the old container and adding the new one share a transaction, so one undo brings
    // back the former choice with its values.
    undo()->beginNewTransaction ("Update Exposed Params");
    if (auto old = effectNode.getChildWithName (IDs::exposedParams); old.isValid())
        effectNode.removeChild (old, undo());
    effectNode.appendChild (makeExposedParams (params), undo());
    rebuild();
}

// Closes the window if it is still there and forgets what it was editing. editorSlotUuid is left
// alone, so callers that go on using the tab clear it themselves.
void EffectsTabContent::closeEditorWindow()
{
    // Null when no window was opened or it has already gone; the other two fields are reset in
    // either case.
    if (auto* window = editorWindow.getComponent())
        delete window;
    editorWindow = nullptr;
    editorProcessor = nullptr;
    editorEffect = {};
}

void EffectsTabContent::openPluginEditor (const juce::String& slotUuid)
{
    if (! chain.isValid() || ! owner.isValid())
        return;

    // At most one editor window is open per tab. The old one closes before the checks below, so a
    // failed attempt leaves none open.
    closeEditorWindow();
    editorSlotUuid.clear();

    const auto node = findEffect (slotUuid);
    if (! node.isValid())
        return;

    auto* processor = engine.getPluginProcessor (ownerUuid(), owner.hasType (IDs::space), slotUuid);
    if (processor == nullptr)
        return;

    juce::AudioProcessorEditor* editor = processor->hasEditor() ? processor->createEditorIfNeeded() : nullptr;
    // A plug-in without an editor of its own gets JUCE's generic one, which lists its parameters.
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*processor);

    editorWindow = new PluginEditorWindow (node[IDs::pluginName].toString(), editor);
    // These fields describe the open window and are set together: the processor tells when the
    // window must go, the node is where followPluginParams stores changes, and the uuid lets
    // valueTreeChildRemoved recognise the effect.
    editorProcessor = processor;
    editorEffect = node;
    editorSlotUuid = slotUuid;
}

// Called while the instance still exists. The pointers to it that the tab keeps must be gone on
// return: those in shownPlugins, and editorProcessor along with its window.
void EffectsTabContent::pluginInstanceAboutToBeDestroyed (juce::AudioProcessor& instance)
{
    // Looked up afresh at the next tick.
    for (auto entry = shownPlugins.begin(); entry != shownPlugins.end();)
        entry = entry->second == &instance ? shownPlugins.erase (entry) : std::next (entry);

    // The engine is about to destroy the instance this window edits (a rebuilt chain, a removed
    // object, another space, a loaded session): the window goes first.
    if (editorWindow != nullptr && editorProcessor == &instance)
    {
        // JUCE needs an editor deleted before its processor, so this happens at once and is not
        // posted.
        closeEditorWindow();
        editorSlotUuid.clear();
    }
}
