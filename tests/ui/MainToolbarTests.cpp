/*
 * Checks the main toolbar by passing its buttons straight to buttonClicked, with no real mouse.
 * The toolbar works on the same composition, selection and undo history that the tests read, so
 * the effect of a click is checked in the object tree as soon as the call returns. Later tests
 * cover the inspector callback, the button bounds at a wide and a narrow size, and the painted
 * pixels. The test framework builds a new fixture for each test, so counts start from an untouched
 * composition.
 */
#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "model/IDs.h"
#include "model/SelectionManager.h"
#include "ui/shell/MainToolbar.h"

namespace
{
struct Toolbar : ::testing::Test
{
    // The order matters: composition is built on undo, engine on composition, and the toolbar on
    // composition, engine, devices and selection. Members are destroyed in reverse, so the toolbar
    // goes before what it refers to.
    juce::UndoManager undo;
    Composition composition { undo };
    AudioEngine engine { composition };
    juce::AudioDeviceManager devices;
    SelectionManager selection;
    MainToolbar toolbar { composition, engine, devices, &selection };

    Toolbar() { toolbar.setSize (1280, 40); }

    // Finds a direct child by its component name, not by its tooltip. Gives null when no child has
    // the name or the child is no button, so a renamed button must be renamed in the tests too.
    juce::Button* button (const juce::String& name)
    {
        for (auto* child : toolbar.getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*> (child);
        return nullptr;
    }

    // Looked up anew on each call, since the container can be removed and created again; the
    // result is an invalid tree while there is none.
    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }
};
} // namespace

TEST_F (Toolbar, EachAddButtonAddsItsKindNearTheMiddleAsOneSelectedUndoStep)
{
    struct Case
    {
        const char* button;
        const char* tooltip;
        SpaceObjectType kind;
        const char* name;
    };
    // The three texts can differ: the "Granular" button has the tooltip "Grain Cloud" and names
    // its object "Grain Cloud".
    const Case cases[] = {
        { "Wave Looper", "Wave Looper", SpaceObjectType::WaveLooper, "Wave Looper" },
        { "Step Seq", "Step Sequencer", SpaceObjectType::StepSequencer, "Step Seq" },
        { "Granular", "Grain Cloud", SpaceObjectType::GrainCloud, "Grain Cloud" },
        { "Path", "Path", SpaceObjectType::Path, "Path" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        auto* b = button (c.button);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (b->getTooltip(), c.tooltip);

        const int before = objects().getNumChildren();
        toolbar.buttonClicked (b);
        ASSERT_EQ (objects().getNumChildren(), before + 1);
        // A new object goes to the end of the list, so the old count is its index.
        const auto node = objects().getChild (before);

        EXPECT_EQ (node[IDs::name].toString(), c.name);
        EXPECT_EQ (static_cast<int> (node[IDs::type]), static_cast<int> (c.kind));
        const auto x = static_cast<float> (node[IDs::posX]), y = static_cast<float> (node[IDs::posY]),
                   z = static_cast<float> (node[IDs::posZ]);
        EXPECT_TRUE (x >= 0.4f && x < 0.6f) << x;
        EXPECT_TRUE (y >= 0.4f && y < 0.6f) << y;
        EXPECT_TRUE (z >= 0.3f && z < 0.5f) << z;

        EXPECT_EQ (selection.getNumSelected(), 1);
        EXPECT_TRUE (selection.isSelected (node[IDs::uuid].toString()));
        EXPECT_EQ (undo.getUndoDescription(), "Add Object");

        // Counts the path points among the node's children, since a node may have children of
        // other types.
        const int points = node.getNumChildren() == 0 ? 0 : [&] {
            int n = 0;
            for (const auto& child : node)
                n += child.hasType (IDs::pathPoint) ? 1 : 0;
            return n;
        }();
        if (c.kind == SpaceObjectType::Path)
        {
            ASSERT_EQ (points, 1);
            const auto point = node.getChildWithName (IDs::pathPoint);
            EXPECT_EQ (static_cast<int> (point[IDs::pathPointIndex]), 0);
            EXPECT_EQ (static_cast<float> (point[IDs::posX]), x);
            EXPECT_EQ (static_cast<float> (point[IDs::posY]), y);
            // The first point takes x and y from the object but has a fixed depth of 0.5, which
            // lies just outside the object's own range of 0.3 up to 0.5.
            EXPECT_EQ (static_cast<float> (point[IDs::posZ]), 0.5f);
        }
        else
        {
            EXPECT_EQ (points, 0);
        }
    }

    // Each add draws a new position, and each undo takes back exactly one whole add.
    EXPECT_NE (objects().getChild (0)[IDs::posX], objects().getChild (1)[IDs::posX]);
    // Four adds were made, so the counts after each undo run 3, 2, 1, 0.
    for (int remaining = 3; remaining >= 0; --remaining)
    {
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (objects().getNumChildren(), remaining);
    }
}

TEST_F (Toolbar, AddingToASpaceWithoutItsContainerCreatesItInTheSameStep)
{
    auto space = composition.getActiveSpaceState();
    // Removed without the undo manager, so the add is the one step in the history and a single
    // undo must take away both object and container.
    space.removeChild (space.getChildWithName (IDs::objects), nullptr);

    toolbar.buttonClicked (button ("Granular"));
    ASSERT_EQ (objects().getNumChildren(), 1);
    undo.undo();
    EXPECT_FALSE (objects().isValid());
}

TEST_F (Toolbar, InspectorButtonCallsItsCallbackWhenSet)
{
    toolbar.buttonClicked (button ("Inspector")); // no callback yet: nothing happens
    int calls = 0;
    toolbar.onToggleInspector = [&] { ++calls; };
    toolbar.buttonClicked (button ("Inspector"));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (button ("Inspector")->getTooltip(), "Toggle Inspector (Cmd+I)");
    EXPECT_EQ (button ("Settings")->getTooltip(), "Audio Settings");
}

TEST_F (Toolbar, ButtonsSitLeftAndRightAndShrinkWhenNarrow)
{
    struct Case
    {
        int width;
        int xs[6]; // wave, step, grain, path, settings, inspector
        int widths[6];
    };
    const Case cases[] = {
        { 1280, { 4, 50, 96, 142, 1190, 1236 }, { 40, 40, 40, 40, 40, 40 } },
        { 150, { 4, 50, 96, 142, 146, 146 }, { 40, 40, 40, 4, 0, 0 } },
    };
    const char* names[] = { "Wave Looper", "Step Seq", "Granular", "Path", "Settings", "Inspector" };

    for (const auto& c : cases)
    {
        toolbar.setSize (c.width, 40);
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE (juce::String (c.width) + " " + names[i]);
            const auto bounds = button (names[i])->getBounds();
            EXPECT_EQ (bounds.getX(), c.xs[i]);
            EXPECT_EQ (bounds.getWidth(), c.widths[i]);
            EXPECT_EQ (bounds.getY(), 4);
            EXPECT_EQ (bounds.getHeight(), 32);
        }
    }
}

TEST_F (Toolbar, PaintsItsStripAndAnIconOnEveryButton)
{
    const auto image = toolbar.createComponentSnapshot (toolbar.getLocalBounds());
    // The first button covers x 4 to 43 and the second starts at 50, so x 47 shows the bare strip.
    EXPECT_EQ (image.getPixelAt (47, 20).getARGB(), 0xff333333u) << "the gap between two buttons";
    EXPECT_GT (image.getPixelAt (600, 39).getBrightness(), image.getPixelAt (600, 20).getBrightness()) << "the line along the bottom edge";

    for (auto* child : toolbar.getChildren())
    {
        SCOPED_TRACE (child->getName());
        const auto area = child->getBounds();
        // Counts pixels brighter than 0.85 inside the button; more than 20 are taken as a drawn
        // icon, whatever its shape.
        int light = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                light += image.getPixelAt (x, y).getBrightness() > 0.85f ? 1 : 0;
        EXPECT_GT (light, 20) << "no icon drawn";
    }
}
