/*
 * Lets tests drive a SpatialCanvas through its own mouse handlers and read back what it paints.
 * screenOf turns a room position into a point, event wraps that point in a JUCE event, and click,
 * doubleClick and drag pass such events straight to the canvas in press, move, release order. The
 * handlers run inside the call, so a test can check the state as soon as it returns.
 */
#pragma once

// A canvas on a real composition, engine and session manager, sized without a window, with
// hand-built mouse events. The session manager's dialogs answer from a queue.

#include "audio/EngineScene.h"
#include "model/SessionManager.h"
#include "ui/canvas/CanvasShapes.h"
#include "ui/canvas/SpatialCanvas.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace canvastest
{
/** A glowing disc with a highlight ring, as the canvas draws objects: radii 18, 11 and 4 times scale. */
inline void paintGlowingDisc (juce::Graphics& g, float cx, float cy, float scale = 1.0f)
{
    // Paints from the widest disc inwards, so the brighter core lies over the faint glow. At scale
    // 2 the radii are 36, 22 and 8, while the ring's 1.5 stroke stays as it is.
    g.setColour (juce::Colour (0xff00bfff).withAlpha (0.15f));
    canvasshapes::fillCircle (g, cx, cy, 18.0f * scale);
    g.setColour (juce::Colour (0xff00bfff).withAlpha (0.8f));
    canvasshapes::fillCircle (g, cx, cy, 11.0f * scale);
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    canvasshapes::drawCircle (g, cx, cy, 4.0f * scale, 1.5f);
}

struct CanvasScene : enginetest::EngineScene
{
    explicit CanvasScene (int width = 1000, int height = 600)
    {
        SessionManager::Dialogs dialogs;
        // Answers before returning, with whatever promptAnswer holds at that moment. The lambda
        // keeps this scene's address, so a scene must not be copied or moved.
        dialogs.askToSave = [this] (std::function<void (int)> answer) {
            ++prompts;
            answer (promptAnswer);
        };
        dialogs.chooseSessionToOpen = [] (const juce::File&, std::function<void (const juce::File&)> answer) { answer ({}); };
        dialogs.chooseSessionToSave = [] (const juce::File&, std::function<void (const juce::File&)> answer) { answer ({}); };
        dialogs.confirmReplace = [] (const juce::File&, std::function<void (bool)> answer) { answer (false); };
        dialogs.showOpenFailed = [this] (const juce::File&, const juce::String&) { ++openFailures; };
        sessions.setDialogs (dialogs);
        canvas.setSize (width, height);
    }

    // The body runs before the members are destroyed, so the timer stops while the session manager
    // and engine still exist.
    ~CanvasScene() { canvas.stopTimer(); }

    SelectionManager& selection() { return canvas.getSelectionManager(); }

    /** Screen position of a room position in the canvas's current view. */
    juce::Point<float> screenOf (float x, float y, float z) const
    {
        return canvas.getCamera().modelToScreen (x, y, z, canvas.getViewMode());
    }

    juce::Point<float> screenOf (const juce::ValueTree& node) const
    {
        return screenOf (node[IDs::posX], node[IDs::posY], node[IDs::posZ]);
    }

    // Leaving out downAt puts the press at (0, 0), so drag distances are then measured from there.
    // The last constructor argument makes mouseWasDraggedSinceMouseDown() false even for drags.
    juce::MouseEvent event (juce::Point<float> at, juce::ModifierKeys mods = {}, int clicks = 1,
                            juce::Point<float> downAt = {})
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &canvas, &canvas, now,
                                 downAt, now, clicks, false);
    }

    void click (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        const auto left = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        canvas.mouseDown (event (at, left, 1, at));
        canvas.mouseUp (event (at, mods, 1, at));
    }

    void doubleClick (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        click (at, mods);
        click (at, mods);
        canvas.mouseDoubleClick (event (at, mods, 2, at));
    }

    /** Press at one point, move through the steps to the other, release there. */
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = {}, int steps = 4)
    {
        const auto held = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
        canvas.mouseDown (event (from, held, 1, from));
        // With 4 steps from x = 100 to 200 the moves land on 125, 150, 175 and 200; with 0 steps
        // the release follows the press directly.
        for (int i = 1; i <= steps; ++i)
            canvas.mouseDrag (event (from + (to - from) * ((float) i / (float) steps), held, 1, from));
        canvas.mouseUp (event (to, mods, 1, from));
    }

    juce::Image render()
    {
        juce::Image image (juce::Image::RGB, canvas.getWidth(), canvas.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        canvas.paintEntireComponent (g, true);
        return image;
    }

    // Must be declared before the canvas, whose constructor takes it; members are destroyed in
    // reverse, so it also outlives the canvas.
    SessionManager sessions { composition, engine };
    SpatialCanvas canvas { composition, engine, sessions };
    int promptAnswer = 2; // Cancel
    int prompts = 0, openFailures = 0;
};

inline const juce::ModifierKeys shift { juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys ctrl { juce::ModifierKeys::ctrlModifier };
} // namespace canvastest
