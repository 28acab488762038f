// The views draw their own colours as the look-and-feel gives them: a theme that changes one
// changes what the view shows, and a look-and-feel that does not know them (JUCE's default, as
// under most tests) draws them as ours does.

#include <gtest/gtest.h>

#include "../canvas/CanvasScene.h"
#include "../inspector/InspectorScene.h"
#include "audio/TransportController.h"
#include "ui/inspector/InspectorTabButton.h"
#include "ui/inspector/StepButton.h"
#include "ui/shell/MainToolbar.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/SpaceTimeline.h"
#include "ui/shell/TransportBar.h"

#include <functional>

namespace
{
/** What a view draws at a point, laid out afresh first: the canvas keeps its backdrop until its
    size or view changes. */
juce::Colour drawnAt (juce::Component& view, juce::Point<int> at)
{
    view.setSize (view.getWidth() + 1, view.getHeight());
    return view.createComponentSnapshot (view.getLocalBounds()).getPixelAt (at.x, at.y);
}

/** A view, the id of the colour it fills a point with, and that point. */
struct ViewCase
{
    const char* name;
    int colourId;
    juce::Point<int> at;
    std::function<juce::Component&()> view;
};
} // namespace

TEST (ViewColours, AColourChangedInTheLookAndFeelIsWhatTheViewDraws)
{
    enginetest::EngineScene engine;
    juce::AudioDeviceManager devices;
    SelectionManager selection;
    canvastest::CanvasScene canvas (300, 200);
    inspectortest::InspectorScene inspector;

    TransportBar bar (engine.engine.getTransport(), engine.composition);
    MainToolbar toolbar (engine.composition, engine.engine, devices, &selection);
    SpaceTimeline timeline (engine.composition);
    InspectorTabButton tab;
    StepButton step;
    for (auto* view : std::initializer_list<juce::Component*> { &bar, &toolbar, &timeline, &tab, &step })
        view->setSize (1000, 300);

    const ViewCase cases[] {
        { "canvas", QuendoLookAndFeel::canvasBackgroundColourId, { 3, 3 }, [&]() -> juce::Component& { return canvas.canvas; } },
        { "inspector", QuendoLookAndFeel::panelBackgroundColourId, { 100, 400 }, [&]() -> juce::Component& { return inspector.inspector; } },
        { "transport bar", QuendoLookAndFeel::barBackgroundColourId, { 100, 20 }, [&]() -> juce::Component& { return bar; } },
        { "toolbar", QuendoLookAndFeel::barBackgroundColourId, { 500, 20 }, [&]() -> juce::Component& { return toolbar; } },
        { "space timeline", QuendoLookAndFeel::timelineBackgroundColourId, { 30, 150 }, [&]() -> juce::Component& { return timeline; } },
        { "tab", QuendoLookAndFeel::tabColourId, { 3, 5 }, [&]() -> juce::Component& { return tab; } },
        { "step", QuendoLookAndFeel::stepOutlineColourId, { 0, 0 }, [&]() -> juce::Component& { return step; } },
    };

    QuendoLookAndFeel ours;
    const juce::Colour themed (0xff12ab34);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuendoLookAndFeel theme;
        theme.setColour (c.colourId, themed);
        const auto expected = ours.findColour (c.colourId);
        ASSERT_NE (expected, themed);

        auto& view = c.view();
        view.setLookAndFeel (&ours);
        EXPECT_EQ (drawnAt (view, c.at), expected) << "the point tested shows another colour";
        view.setLookAndFeel (&theme);
        EXPECT_EQ (drawnAt (view, c.at), themed);
        view.setLookAndFeel (nullptr);
        EXPECT_EQ (drawnAt (view, c.at), expected) << "JUCE's default look-and-feel draws it otherwise";
    }
}

TEST (ViewColours, EveryOwnColourHasAnIdOfItsOwnAndIsTheSameUnderAnyLookAndFeel)
{
    QuendoLookAndFeel ours;
    juce::LookAndFeel_V4 juces;
    for (int id = QuendoLookAndFeel::mainWindowBackgroundColourId; id <= QuendoLookAndFeel::unheardPluginTextColourId; ++id)
    {
        SCOPED_TRACE (juce::String::toHexString (id));
        EXPECT_TRUE (ours.isColourSpecified (id)) << "an id without a colour";
        EXPECT_FALSE (juces.isColourSpecified (id)) << "an id JUCE uses";
        EXPECT_EQ (QuendoLookAndFeel::colourOf (juces, id), ours.findColour (id));
    }
}
