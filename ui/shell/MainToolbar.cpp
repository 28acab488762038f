/*
 * Draws the toolbar's icons as vector paths, places its buttons and carries out their clicks. The
 * constructor gives each button its icon and tooltip and listens to it, so a click arrives in
 * buttonClicked(), which adds an object, opens the settings or runs the inspector callback. A new
 * object is built as a loose tree node first and enters the active space in one undoable append.
 * The composition, device manager, selection and recorder are held by reference or pointer and not
 * owned.
 */
#include "ui/shell/MainToolbar.h"

#include "model/IDs.h"
#include "model/SelectionManager.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include "ui/shell/SettingsPanel.h"

namespace
{
// Each rectangle is x, y, width, height, so a disc is given by its top-left corner and not its
// centre.
void addEllipses (juce::Path& path, std::initializer_list<juce::Rectangle<float>> areas)
{
    for (const auto& area : areas)
        path.addEllipse (area);
}

// Icons in a 24 x 24 box, y downward.
juce::Path loopIcon()
{
    juce::Path ring;
    ring.addEllipse (4.5f, 4.5f, 15.0f, 15.0f);
    juce::Path icon;
    // Stroking replaces whatever the destination path holds, so the arrowheads must be added after
    // it.
    juce::PathStrokeType (2.0f).createStrokedPath (icon, ring);
    // The two arrowheads mirror each other about y = 12: 10.762241 and 13.237759 add up to 24, as
    // do the other pairs.
    icon.addTriangle (17.753353f, 10.762241f, 22.753353f, 16.762241f, 16.753353f, 17.762241f);
    icon.addTriangle (17.753353f, 13.237759f, 22.753353f, 7.237759f, 16.753353f, 6.237759f);
    return icon;
}

juce::Path stepGridIcon()
{
    juce::Path icon;
    // Even-odd filling turns the small square added last into a hole: it lies inside the top-right
    // cell (13 to 21 across, 3 to 11 down), 2 units from each edge.
    icon.setUsingNonZeroWinding (false);
    for (auto [x, y] : { std::pair { 3.0f, 3.0f }, { 3.0f, 13.0f }, { 13.0f, 13.0f }, { 13.0f, 3.0f } })
        icon.addRectangle (x, y, 8.0f, 8.0f);
    icon.addRectangle (15.0f, 5.0f, 4.0f, 4.0f);
    return icon;
}

juce::Path grainsIcon()
{
    juce::Path icon;
    addEllipses (icon, { { 10.0f, 4.0f, 5.0f, 5.0f }, { 4.0f, 9.0f, 4.0f, 4.0f }, { 15.0f, 10.0f, 6.0f, 6.0f }, { 7.0f, 15.0f, 3.0f, 3.0f }, { 14.0f, 18.0f, 4.0f, 4.0f }, { 3.0f, 18.0f, 2.5f, 2.5f } });
    return icon;
}

juce::Path pathIcon()
{
    juce::Path line;
    line.startNewSubPath (4.0f, 18.0f);
    line.lineTo (12.0f, 6.0f);
    line.lineTo (20.0f, 18.0f);
    juce::Path icon;
    juce::PathStrokeType (2.0f).createStrokedPath (icon, line);
    // The discs are centred on the line's three points: 1.5 + 2.5 = 4 and 15.5 + 2.5 = 18 give the
    // first.
    addEllipses (icon, { { 1.5f, 15.5f, 5.0f, 5.0f }, { 9.5f, 3.5f, 5.0f, 5.0f }, { 17.5f, 15.5f, 5.0f, 5.0f } });
    return icon;
}

juce::Path gearIcon()
{
    juce::Path icon;
    icon.setUsingNonZeroWinding (false);
    for (int j = 0; j < 32; ++j)
    {
        const auto angle = static_cast<float> (j) * juce::MathConstants<float>::twoPi / 32.0f;
        // Two points out at radius 10, then two in at 7: 32 points make eight teeth.
        const auto radius = (j % 4) < 2 ? 10.0f : 7.0f;
        const juce::Point<float> p (12.0f + radius * std::cos (angle), 12.0f + radius * std::sin (angle));
        if (j == 0)
            icon.startNewSubPath (p);
        else
            icon.lineTo (p);
    }
    icon.closeSubPath();
    // Becomes the hub's hole through the even-odd rule set above.
    icon.addEllipse (9.0f, 9.0f, 6.0f, 6.0f);
    return icon;
}

juce::Path panelIcon()
{
    juce::Path icon;
    icon.setUsingNonZeroWinding (false);
    icon.addRoundedRectangle (3.0f, 3.0f, 18.0f, 18.0f, 2.0f);
    // Cuts out the left part of the frame: 1.5 units remain at the left, top and bottom, and a
    // solid bar of 6.5 (14.5 to 21) at the right.
    icon.addRoundedRectangle (4.5f, 4.5f, 10.0f, 15.0f, 1.0f);
    return icon;
}

// The button keeps its own copy of the drawable, so the local one may go. The colour is looked up
// once here and stays in that copy; a later change of the colour needs another call.
void setIcon (juce::DrawableButton& button, const juce::Path& path)
{
    juce::DrawablePath drawable;
    drawable.setPath (path);
    drawable.setFill (QuendoLookAndFeel::colourOf (button, QuendoLookAndFeel::toolbarIconColourId));
    button.setImages (&drawable);
}
} // namespace

MainToolbar::MainToolbar (Composition& c, AudioEngine&, juce::AudioDeviceManager& dm, SelectionManager* sm)
    : composition (c), deviceManager (dm), selectionManager (sm)
{
    const std::pair<juce::DrawableButton*, const char*> tooltips[] = {
        { &waveLooperButton, "Wave Looper" },
        { &stepSequencerButton, "Step Sequencer" },
        { &grainCloudButton, "Grain Cloud" },
        { &pathButton, "Path" },
        { &settingsButton, "Audio Settings" },
        { &inspectorButton, "Toggle Inspector (Cmd+I)" },
    };

    setIcon (waveLooperButton, loopIcon());
    setIcon (stepSequencerButton, stepGridIcon());
    setIcon (grainCloudButton, grainsIcon());
    setIcon (pathButton, pathIcon());
    setIcon (settingsButton, gearIcon());
    setIcon (inspectorButton, panelIcon());

    for (auto [button, tip] : tooltips)
    {
        button->setTooltip (tip);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    composition.addListener (this);
}

MainToolbar::~MainToolbar()
{
    // The composition is not owned here and must not keep a pointer to a toolbar that is gone. The
    // buttons are members and need no such step.
    composition.removeListener (this);
}

void MainToolbar::addObject (const juce::String& name, SpaceObjectType kind)
{
    auto node = SpaceObject::createDefault (name, kind);

    juce::Random random; // freshly seeded for every add
    // Spreads new objects so that they seldom cover each other: x and y fall between 0.4 and 0.6,
    // z between 0.3 and 0.5. A draw of 0.5 gives 0.5 for x and 0.4 for z.
    const auto x = 0.4f + 0.2f * random.nextFloat();
    const auto y = 0.4f + 0.2f * random.nextFloat();
    const auto z = 0.3f + 0.2f * random.nextFloat();
    // No undo manager here: the node is in no tree yet, and undoing the append below removes it
    // whole.
    node.setProperty (IDs::posX, x, nullptr);
    node.setProperty (IDs::posY, y, nullptr);
    node.setProperty (IDs::posZ, z, nullptr);

    if (kind == SpaceObjectType::Path)
    {
        // A path starts with one point, index 0, at the object's own x and y but at a fixed z of
        // 0.5.
        juce::ValueTree point (IDs::pathPoint);
        point.setProperty (IDs::pathPointIndex, 0, nullptr);
        point.setProperty (IDs::posX, x, nullptr);
        point.setProperty (IDs::posY, y, nullptr);
        point.setProperty (IDs::posZ, 0.5f, nullptr);
        node.appendChild (point, nullptr);
    }

    // Checked before the transaction begins, so without an active space neither the undo history
    // nor the selection changes.
    auto space = composition.getActiveSpaceState();
    if (! space.isValid())
        return;

    auto& undo = composition.getUndoManager();
    undo.beginNewTransaction ("Add Object");
    // A space without its container gets one in the same undo step.
    space.getOrCreateChildWithName (IDs::objects, &undo).appendChild (node, &undo);

    // Selected only once it is in the tree, so whoever reacts to the selection can find the object
    // by its uuid.
    if (selectionManager != nullptr)
        selectionManager->select (node[IDs::uuid].toString());
}

// Buttons are told apart by address. The strings are the new objects' names and may differ from
// the tooltips ("Step Seq" here, "Step Sequencer" there). An unset inspector callback is skipped,
// since calling an empty std::function throws.
void MainToolbar::buttonClicked (juce::Button* button)
{
    if (button == &waveLooperButton)
        addObject ("Wave Looper", SpaceObjectType::WaveLooper);
    else if (button == &stepSequencerButton)
        addObject ("Step Seq", SpaceObjectType::StepSequencer);
    else if (button == &grainCloudButton)
        addObject ("Grain Cloud", SpaceObjectType::GrainCloud);
    else if (button == &pathButton)
        addObject ("Path", SpaceObjectType::Path);
    else if (button == &settingsButton)
        showSettings();
    else if (button == &inspectorButton && onToggleInspector != nullptr)
        onToggleInspector();
}

void MainToolbar::showSettings()
{
    SettingsPanel::showSettings (deviceManager, recordingManager);
}

void MainToolbar::paint (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::barBackgroundColourId));
    g.setColour (QuendoLookAndFeel::colourOf (*this, QuendoLookAndFeel::barBorderColourId));
    g.drawLine (0.0f, static_cast<float> (getHeight()), static_cast<float> (getWidth()), static_cast<float> (getHeight()), 1.0f);
}

void MainToolbar::resized()
{
    // Object buttons fill from the left: with a margin of 4, a width of 40 and a gap of 6 they
    // start at x = 4, 50, 96 and 142.
    auto area = getLocalBounds().reduced (margin);

    bool first = true;
    for (auto* button : { &waveLooperButton, &stepSequencerButton, &grainCloudButton, &pathButton })
    {
        if (! first)
            area.removeFromLeft (buttonGap);
        first = false;
        button->setBounds (area.removeFromLeft (buttonWidth));
    }

    // The inspector is taken off first and so sits outermost: in a bar 1280 wide it starts at 1236
    // and the settings button at 1190.
    inspectorButton.setBounds (area.removeFromRight (buttonWidth));
    area.removeFromRight (buttonGap);
    settingsButton.setBounds (area.removeFromRight (buttonWidth));
}
