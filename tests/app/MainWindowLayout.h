#pragma once

#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/TransportBar.h"

#include "audio/AudioEngine.h"
#include "ui/inspector/InspectorScene.h"

#include <functional>
#include <optional>

/** Where the running application shows its views, worked out by their own layout code, for
    tests that click into its window. */
namespace apptest
{
/** Where the main component puts its views in a window of the given client size, as its own
    layout does: a menu bar, the 40 px toolbar, the canvas with the 280 px inspector at its
    right, the 40 px transport bar and the 36 px space tabs. */
struct WindowLayout
{
    WindowLayout (int width, int height)
    {
        auto area = juce::Rectangle<int> (width, height);
        area.removeFromTop (QuendoLookAndFeel().getDefaultMenuBarHeight());
        area.removeFromTop (40);
        area.removeFromBottom (36);
        transportBar = area.removeFromBottom (40);
        inspector = area.removeFromRight (280);
        canvas = area;
    }

    juce::Rectangle<int> canvas, inspector, transportBar;
};

/** The centre of a component inside `ancestor`, as laid out by the application's own code. */
inline juce::Point<int> centreIn (juce::Component& ancestor, juce::Component& c)
{
    return ancestor.getLocalArea (&c, c.getLocalBounds()).getCentre();
}

/** Where the running inspector shows a control, in the window: the real inspector, laid out
    headless at the application's size, showing one object of the given kind, or the space's
    options when there is none. */
inline juce::Point<int> inspectorPoint (juce::Rectangle<int> inspectorBounds, std::optional<SpaceObjectType> kind,
                                        const std::function<juce::Component&(ObjectInspector&)>& control)
{
    QuendoLookAndFeel lookAndFeel;
    inspectortest::InspectorScene scene;
    scene.inspector.setLookAndFeel (&lookAndFeel);
    scene.inspector.viewport.setScrollBarThickness (lookAndFeel.getDefaultScrollbarWidth());
    scene.inspector.setSize (inspectorBounds.getWidth(), inspectorBounds.getHeight());
    if (kind.has_value())
        scene.select ({ scene.add (*kind) });

    const auto centre = centreIn (scene.inspector, control (scene.inspector));
    scene.inspector.setLookAndFeel (nullptr);
    return inspectorBounds.getPosition() + centre;
}

/** The centres of the transport bar's play, record and stop buttons, in the window. */
struct TransportButtons
{
    explicit TransportButtons (const WindowLayout& layout)
    {
        QuendoLookAndFeel lookAndFeel;
        juce::UndoManager undo;
        Composition composition { undo };
        AudioEngine engine { composition };
        TransportBar bar (engine.getTransport(), composition);
        bar.setLookAndFeel (&lookAndFeel);
        bar.setSize (layout.transportBar.getWidth(), layout.transportBar.getHeight());
        play = layout.transportBar.getPosition() + centreIn (bar, bar.getPlayButton());
        record = layout.transportBar.getPosition() + centreIn (bar, bar.getRecordButton());
        stop = layout.transportBar.getPosition() + centreIn (bar, bar.getStopButton());
        bar.setLookAndFeel (nullptr);
    }

    juce::Point<int> play, record, stop;
};
} // namespace apptest
