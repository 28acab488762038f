#include <gtest/gtest.h>

#include "CanvasScene.h"
#include "model/Space.h"
#include "support/RepaintCounter.h"
#include "ui/inspector/ObjectInspector.h"
#include "ui/shell/CommandIDs.h"
#include "ui/ScriptedMainComponent.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <array>
#include <functional>
#include <numeric>

namespace
{
/** JUCE's renderer drawing pixel for pixel, but calling itself a high-density display: the canvas
    then draws every shape directly, the same way whichever frame it is, so a picture put together
    from repainted areas can be held against one painted whole, pixel for pixel. */
struct EveryShapeDrawnDirectly : juce::LowLevelGraphicsSoftwareRenderer
{
    EveryShapeDrawnDirectly (const juce::Image& image, juce::Rectangle<int> clip)
        : juce::LowLevelGraphicsSoftwareRenderer (image, {}, juce::RectangleList<int> (clip))
    {
    }
    float getPhysicalPixelScaleFactor() override { return 2.0f; }
};

/** A canvas in a window that, like JUCE's, paints only the areas asked for, when asked: through
    a context that draws every shape directly, or, as the application does, straight on a window
    surface through the look-and-feel's context. */
struct Window
{
    explicit Window (SpatialCanvas& c, bool onWindowSurface = false)
        : canvas (c), asked (RepaintCounter::attachTo (c)), surface (onWindowSurface)
    {
        // JUCE passes on the repaints of visible components only.
        canvas.setVisible (true);
    }

    void paint (juce::Image& image, juce::Rectangle<int> area)
    {
        paintInto (canvas, image, area);

        if (image == shown)
        {
            area = area.getIntersection (shown.getBounds());
            for (int y = area.getY(); y < area.getBottom(); ++y)
            {
                auto* row = edgeColumn.data() + (size_t) (y * shown.getWidth());
                std::fill (row + area.getX(), row + area.getRight(), juce::uint8 (0));
                if (area.getX() > 0)
                    row[area.getX()] = 1;
                if (area.getRight() < shown.getWidth() && ! area.isEmpty())
                    row[area.getRight() - 1] = 1;
            }
        }
    }

    void paintInto (SpatialCanvas& which, juce::Image& image, juce::Rectangle<int> area)
    {
        const auto context = surface ? lookAndFeel.createGraphicsContext (image, {}, area)
                                     : std::make_unique<EveryShapeDrawnDirectly> (image, area);
        juce::Graphics g (*context);
        which.paintEntireComponent (g, true);
    }

    /** Paints what was asked for, and what that painting asks for in turn. */
    void paintAsked()
    {
        for (int round = 0; round < 4 && ! asked.areas.empty(); ++round)
        {
            const auto areas = std::exchange (asked.areas, {});
            for (const auto& area : areas)
                paint (shown, area);
        }
        ASSERT_TRUE (asked.areas.empty());
    }

    /** One tick of the canvas's timer and the repaint it asks for. */
    void frame()
    {
        canvas.timerCallback();
        lastFrame = asked.areas;
        paintAsked();
    }

    /** The pixels of the window that differ from the canvas painted whole. */
    int pixelsApartFromWhole()
    {
        juce::Image whole (shown.getFormat(), shown.getWidth(), shown.getHeight(), true, juce::SoftwareImageType());
        paint (whole, whole.getBounds());
        EXPECT_TRUE (asked.areas.empty()); // painting showed nothing new
        return pixelsApartFrom (whole);
    }

    /** The pixels of the window that differ from what a canvas of the same size, view and
        selection shows when it is made now, from the document as it is: a canvas that has read
        nothing before, and so draws every shape directly, once. Beyond the columns at the sides
        of repainted areas, a pixel is apart when a channel differs by more than the tolerance. */
    int pixelsApartFromFresh (Composition& composition, AudioEngine& engine, SessionManager& sessions, int tolerance = 0)
    {
        SpatialCanvas fresh (composition, engine, sessions);
        fresh.stopTimer();
        fresh.setSize (canvas.getWidth(), canvas.getHeight());
        if (fresh.getViewMode() != canvas.getViewMode())
            fresh.toggleViewMode();
        const auto& selected = canvas.getSelectionManager().getSelectedUUIDs();
        fresh.getSelectionManager().selectAll ({ selected.begin(), selected.end() });
        if (const int point = canvas.getSelectionManager().getSelectedPointIndex(); point >= 0)
            fresh.getSelectionManager().selectPoint (point);
        if (composition.getActiveSpaceState()[IDs::backgroundImage].toString().isNotEmpty())
        {
            EXPECT_TRUE (fresh.finishBackgroundImageLoad (20000));
        }

        juce::Image whole (shown.getFormat(), shown.getWidth(), shown.getHeight(), true, juce::SoftwareImageType());
        paintInto (fresh, whole, whole.getBounds());
        return pixelsApartFrom (whole, tolerance);
    }

    /** JUCE's edge tables cover a shape that crosses the side of a clip a 256th less in the pixel
        column next to it (the right one, at least), so there a repainted area may differ from a
        whole painting by a level for each shape; anywhere else, by nothing (or the tolerance). */
    int pixelsApartFrom (const juce::Image& whole, int tolerance = 0) const
    {
        // Both formats hold blue, green and red in their first three bytes.
        const juce::Image::BitmapData a (whole, juce::Image::BitmapData::readOnly), b (shown, juce::Image::BitmapData::readOnly);
        int apart = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
        {
            const auto* p = a.getLinePointer (y);
            const auto* q = b.getLinePointer (y);
            const auto* edges = edgeColumn.data() + (size_t) (y * whole.getWidth());
            for (int x = 0; x < whole.getWidth(); ++x, p += a.pixelStride, q += b.pixelStride)
            {
                const auto difference = juce::jmax (std::abs (p[0] - q[0]), std::abs (p[1] - q[1]), std::abs (p[2] - q[2]));
                apart += difference > juce::jmax (tolerance, edges[x] != 0 ? 4 : 0) ? 1 : 0;
            }
        }
        return apart;
    }

    SpatialCanvas& canvas;
    RepaintCounter& asked;
    const bool surface;
    QuendoLookAndFeel lookAndFeel;
    std::vector<juce::Rectangle<int>> lastFrame; // what the last tick asked for
    // JUCE's window peer paints into an ARGB image (see the canvas benchmark).
    juce::Image shown { surface ? juce::Image::ARGB : juce::Image::RGB, canvas.getWidth(), canvas.getHeight(), true,
                        juce::SoftwareImageType() };
    std::vector<juce::uint8> edgeColumn = std::vector<juce::uint8> ((size_t) (shown.getWidth() * shown.getHeight())); // of the area it was last painted in
};

juce::int64 pixelsIn (const std::vector<juce::Rectangle<int>>& areas)
{
    juce::RectangleList<int> all;
    for (const auto& area : areas)
        all.add (area);
    juce::int64 pixels = 0;
    for (const auto& area : all)
        pixels += (juce::int64) area.getWidth() * area.getHeight();
    return pixels;
}

TEST (CanvasRepaints, AStillSceneAsksForNothing)
{
    canvastest::CanvasScene scene (400, 300);
    const auto file = scene.rampFile (24000);
    auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.2f, 0.6f, 0.3f, file);
    looper.setProperty (IDs::gravity, 0.5, nullptr);
    scene.addObject (SpaceObjectType::StepSequencer, 0.5f, 0.4f, 0.5f, file);
    scene.addObject (SpaceObjectType::GrainCloud, 0.8f, 0.6f, 0.2f, file);
    scene.addPath ({ { 0.0f, 0.1f, 0.1f, 0.2f }, { 1.0f, 0.9f, 0.3f, 0.5f } });
    scene.selection().select (looper[IDs::uuid].toString());
    scene.engine.observeSpace (scene.space());
    scene.device.start(); // the transport stays stopped
    Window window (scene.canvas);

    for (int view = 0; view < 2; ++view)
    {
        SCOPED_TRACE (view);
        // The first frame of a view is all of it, drawn again once it has been still a moment.
        for (int frame = 0; frame < 10; ++frame)
            window.frame();
        for (int frame = 0; frame < 30; ++frame)
        {
            scene.device.render (2);
            scene.canvas.timerCallback();
        }
        EXPECT_TRUE (window.asked.areas.empty()) << window.asked.areas.size() << " areas, the first " << window.asked.areas[0].toString();
        scene.canvas.toggleViewMode();
        EXPECT_TRUE (std::find (window.asked.areas.begin(), window.asked.areas.end(), scene.canvas.getLocalBounds())
                     != window.asked.areas.end());
        window.asked.areas.clear();
    }
}

TEST (CanvasRepaints, APlayingObjectAsksOnlyForItsOwnArea)
{
    canvastest::CanvasScene scene (600, 400);
    const auto playing = scene.addObject (SpaceObjectType::WaveLooper, 0.3f, 0.5f, 0.3f, scene.rampFile (24000));
    const auto silent = scene.addObject (SpaceObjectType::WaveLooper, 0.75f, 0.5f, 0.3f); // no file: nothing to play
    scene.addPath ({ { 0.0f, 0.6f, 0.9f, 0.2f }, { 1.0f, 0.9f, 0.8f, 0.5f } });
    scene.startPlaying (4);
    Window window (scene.canvas);
    window.frame(); // all of it

    // Its own area: the disc with its glow, around its centre.
    const auto centreOf = [&] (const juce::ValueTree& node) { return scene.screenOf (node).toInt(); };
    const auto diameter = ObjectRenderer::getObjectDiameter (0.3f, scene.canvas.getCamera().zoom, ViewMode::Front);
    const auto own = juce::Rectangle<int> (2 * (int) (0.8f * diameter + 10.0f), 2 * (int) (0.8f * diameter + 10.0f))
                         .withCentre (centreOf (playing));
    const auto silentDisc = juce::Rectangle<int> ((int) diameter, (int) diameter).withCentre (centreOf (silent));

    std::vector<juce::Rectangle<int>> all;
    for (int frame = 0; frame < 20; ++frame)
    {
        scene.device.render (2);
        window.frame();
        all.insert (all.end(), window.lastFrame.begin(), window.lastFrame.end());
    }
    ASSERT_FALSE (all.empty()) << "the playhead moves";
    for (const auto& area : all)
    {
        EXPECT_TRUE (own.contains (area)) << area.toString() << " outside " << own.toString();
        EXPECT_FALSE (area.intersects (silentDisc)) << area.toString();
    }
    EXPECT_LT (pixelsIn (all), (juce::int64) own.getWidth() * own.getHeight());

    // Stopped, it is still again, once what it drew last has come to rest.
    scene.engine.getTransport().stop();
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.device.render (2);
        window.frame();
    }
    window.asked.areas.clear();
    for (int frame = 0; frame < 10; ++frame)
    {
        scene.device.render (2);
        scene.canvas.timerCallback();
    }
    EXPECT_TRUE (window.asked.areas.empty());
}

TEST (CanvasRepaints, AChangeOutsideTheRenderShowsWithTheNextBlockOrOnceNoBlocksCome)
{
    // Stop reaches the looper on the message thread, between blocks. While blocks come, the
    // canvas reads the engine again after the next one; once none has come for a while, at once.
    for (const bool blocksCome : { true, false })
    {
        SCOPED_TRACE (blocksCome ? "blocks come" : "no blocks come");
        canvastest::CanvasScene scene (400, 300);
        scene.addObject (SpaceObjectType::WaveLooper, 0.4f, 0.5f, 0.3f, scene.rampFile (24000));
        scene.startPlaying (4);
        Window window (scene.canvas);
        for (int frame = 0; frame < 10; ++frame)
        {
            scene.device.render (2);
            window.frame();
        }

        scene.engine.getTransport().stop();
        if (blocksCome)
            scene.device.render (1);
        else
            juce::Thread::sleep (300);
        window.asked.areas.clear();
        window.frame();
        EXPECT_FALSE (window.lastFrame.empty()) << "the playhead leaves";
        EXPECT_EQ (window.pixelsApartFromWhole(), 0);
    }
}

/** Every kind of object playing, one moving under an LFO, a path with a traveller, and the edits
    a user makes between frames. */
struct BusyScene : canvastest::CanvasScene
{
    /** Close: large objects near the front, whose changes often cover much of the canvas. Spread:
        small ones far apart on a zoomed-out canvas, most of whose frames repaint small parts. */
    enum class Layout
    {
        close,
        spread
    };

    explicit BusyScene (Layout layout) : canvastest::CanvasScene (360, 240)
    {
        const bool close = layout == Layout::close;
        using Place = std::array<float, 3>;
        const auto place = [this, close] (SpaceObjectType type, Place near, Place far, const juce::File& file = {}) {
            const auto& p = close ? near : far;
            return addObject (type, p[0], p[1], p[2], file);
        };
        juce::Random random (11);
        const auto noise = files.write ("noise", "wav", TestAudioFiles::make (1, 24000, [&random] (int, int) { return 1.8f * random.nextFloat() - 0.9f; }));
        // Too quiet for a spectrum ring, whose area would hide the overlay's own.
        const auto quiet = dcFile (0.001f);

        looper = place (SpaceObjectType::WaveLooper, { 0.3f, 0.6f, 0.2f }, { 0.25f, 0.7f, 0.6f }, noise);
        looper.setProperty (IDs::loopStart, 0.2, nullptr).setProperty (IDs::gravity, close ? 0.6 : 0.4, nullptr);
        SpaceObject (looper).addLFO (IDs::posX, nullptr).setProperty (IDs::lfoDepth, close ? 0.5 : 0.1, nullptr);
        sequencer = place (SpaceObjectType::StepSequencer, { 0.55f, 0.35f, 0.4f }, { 0.75f, 0.3f, 0.65f }, quiet);
        cloud = place (SpaceObjectType::GrainCloud, { 0.75f, 0.7f, 0.1f }, { 0.85f, 0.8f, 0.55f }, quiet);
        cloud.setProperty (IDs::grainDensity, 40, nullptr).setProperty (IDs::grainSize, 150.0, nullptr).setProperty (IDs::grainSpeed, 60.0, nullptr);
        place (SpaceObjectType::WaveLooper, { 0.12f, 0.85f, 0.2f }, { 0.1f, 0.15f, 0.6f }, quiet);
        silent = place (SpaceObjectType::WaveLooper, { 0.5f, 0.5f, 0.8f }, { 0.5f, 0.5f, 0.8f });
        path = close ? addPath ({ { 0.0f, 0.1f, 0.2f, 0.3f }, { 1.0f, 0.5f, 0.15f, 0.6f }, { 2.0f, 0.9f, 0.3f, 0.9f } })
                     : addPath ({ { 0.0f, 0.3f, 0.1f, 0.3f }, { 1.0f, 0.5f, 0.05f, 0.6f }, { 2.0f, 0.6f, 0.2f, 0.9f } });
        auto traveller = place (SpaceObjectType::WaveLooper, { 0.1f, 0.2f, 0.3f }, { 0.1f, 0.2f, 0.7f }, noise);
        traveller.setProperty (IDs::linkedPathUUID, uuidOf (path), nullptr).setProperty (IDs::pathFollowing, true, nullptr);
        startPlaying (4);
        engine.triggerPathTraversal (uuidOf (traveller));
        if (! close)
            canvas.zoomOut();
    }

    /** Makes the edits planned for a frame (1 to 39). */
    void edit (int frame)
    {
        const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        const auto corner = screenOf (0.02f, 0.98f, 0.0f);
        struct Edit
        {
            int frame;
            const char* what;
            std::function<void()> make;
        };
        const Edit edits[] {
            { 3, "select the sequencer", [&] { selection().select (uuidOf (sequencer)); } },
            { 5, "pitch every step up", [&] { sequencer.setProperty (IDs::stepPitches, "11,11,11,11,11,11,11,11", nullptr); } },
            { 6, "rename the cloud", [&] { cloud.setProperty (IDs::name, "A much longer name than fits", nullptr); } },
            { 8, "and the steps down again", [&] { sequencer.setProperty (IDs::stepPitches, "0,0,0,0,0,0,0,0", nullptr); } },
            { 9, "move the sequencer", [&] { sequencer.setProperty (IDs::posX, 0.6f, nullptr); } },
            { 11, "move a still object", [&] { silent.setProperty (IDs::posX, 0.45f, nullptr).setProperty (IDs::posY, 0.85f, nullptr); } },
            { 12, "recolour the looper", [&] { looper.setProperty (IDs::colour, "ff40ff80", nullptr); } },
            { 15, "start a rubber band", [&] { canvas.mouseDown (event (corner, held, 1, corner)); } },
            { 16, "draw it out", [&] { canvas.mouseDrag (event (corner + juce::Point<float> (90.0f, -60.0f), held, 1, corner)); } },
            { 17, "draw it back", [&] { canvas.mouseDrag (event (corner + juce::Point<float> (40.0f, -20.0f), held, 1, corner)); } },
            { 18, "let it go", [&] { canvas.mouseUp (event (corner + juce::Point<float> (40.0f, -20.0f), {}, 1, corner)); } },
            { 20, "the isometric view", [&] { canvas.toggleViewMode(); } },
            { 22, "select a path point", [&] { selection().select (uuidOf (path)); selection().selectPoint (1); } },
            { 24, "raise the point", [&] { path.getChild (1).setProperty (IDs::posY, 0.5f, nullptr); } },
            { 25, "rename the path", [&] { path.setProperty (IDs::name, "Along the back wall", nullptr); } },
            { 26, "delete an object", [&] { objects().removeChild (silent, nullptr); } },
            { 28, "add it again", [&] { objects().appendChild (silent, nullptr); } },
            { 30, "gravity off", [&] { looper.setProperty (IDs::gravity, 0.0, nullptr); } },
            { 32, "zoom in", [&] { canvas.zoomIn(); } },
            { 34, "the front view", [&] { canvas.toggleViewMode(); } },
            { 36, "stop", [&] { engine.getTransport().stop(); } },
        };
        for (const auto& e : edits)
            if (e.frame == frame)
            {
                SCOPED_TRACE (e.what);
                e.make();
            }
    }

    static constexpr int numFrames = 40;
    juce::ValueTree looper, sequencer, cloud, silent, path;
};

TEST (CanvasRepaints, RepaintedAreasAddUpToTheWholeFrameWhateverChanges)
{
    // Every frame of the busy scene: what was repainted shows exactly what a whole repaint would.
    // A change whose old or new area was not repainted leaves a trail the comparison finds.
    for (const auto layout : { BusyScene::Layout::close, BusyScene::Layout::spread })
    {
        SCOPED_TRACE (layout == BusyScene::Layout::close ? "close" : "spread");
        BusyScene scene (layout);
        Window window (scene.canvas);

        // Some frames must show what could leave trails: a swollen spectrum ring, grains.
        float loudest = 0.0f;
        size_t mostGrains = 0;
        window.frame();
        for (int frame = 1; frame < BusyScene::numFrames; ++frame)
        {
            float bands[ObjectRenderer::numSpectrumBands] {};
            if (scene.engine.getSpectrumData (scene.uuidOf (scene.looper), bands))
                loudest = juce::jmax (loudest, std::accumulate (std::begin (bands), std::end (bands), 0.0f) / (float) std::size (bands));
            AudioEngine::GranularInfo grains;
            if (scene.engine.getGranularInfo (scene.uuidOf (scene.cloud), grains))
                mostGrains = juce::jmax (mostGrains, grains.grains.size());

            scene.edit (frame);
            scene.device.render (3);
            if (frame % 2 == 0)
            {
                // Something else is repainted first (a corner the window uncovers): its paint reads
                // the edits, and asks for their areas.
                window.paint (window.shown, { 0, 0, 12, 12 });
                window.paintAsked();
            }
            window.frame();
            ASSERT_EQ (window.pixelsApartFromWhole(), 0) << "frame " << frame;
        }
        EXPECT_GT (loudest, 0.2f);
        EXPECT_GT (mostGrains, 2u);
    }
}

TEST (CanvasRepaints, OnAWindowSurfaceRepaintedAreasComeToRestAsTheWholeFrame)
{
    // As the application paints: shapes that repeat come from sprites, placed to a fraction of a
    // pixel, and a shape is drawn directly the first time. Once the scene stops moving, what the
    // repainted areas left is what a whole repaint shows from its second frame on.
    for (const auto layout : { BusyScene::Layout::close, BusyScene::Layout::spread })
    {
        SCOPED_TRACE (layout == BusyScene::Layout::close ? "close" : "spread");
        BusyScene scene (layout);
        Window window (scene.canvas, true);
        window.frame();
        for (int frame = 1; frame < BusyScene::numFrames; ++frame)
        {
            scene.edit (frame);
            scene.device.render (3);
            window.frame();
        }
        for (int frame = 0; frame < 10; ++frame) // the engine still a moment: the last changes come to rest
            window.frame();

        juce::Image first (juce::Image::ARGB, window.shown.getWidth(), window.shown.getHeight(), true, juce::SoftwareImageType());
        window.paint (first, first.getBounds());
        EXPECT_EQ (window.pixelsApartFromWhole(), 0);
    }
}

/** The application's own main component, edited as the user edits it: the canvas's add,
    delete and point gestures, the menu's undo, redo, copy and paste, the inspector's file and
    image choices, the space tabs, the view toggle and the session manager. After each edit, and
    a few frames, the window shows what a canvas made then shows: what the document holds,
    whatever the canvas under test kept from before. */
void checkEveryEditAgainstAFreshCanvas (bool onWindowSurface)
{
    // On the window surface, shapes drawn again come from sprites placed to a fraction of a
    // pixel, which moves their edges by up to about 50 levels from a shape drawn directly; an
    // object drawn where the document has none (or not drawn where it has one) differs from
    // the room behind it by 150 levels and more over its body.
    const int tolerance = onWindowSurface ? 100 : 0;

    ScriptedMainComponent scripted;
    auto& main = scripted.main;
    auto& composition = main.getComposition();
    auto& undo = composition.getUndoManager();
    auto& canvas = main.getCanvas();
    auto& selection = main.getSelectionManager();
    auto& sessions = main.getSessionManager();
    auto& engine = main.getAudioEngine();
    const auto savedSession = scripted.savedSession;

    const auto wav = scripted.loop;
    const auto picture = scripted.picture;

    const auto at = [&] (float x, float y) { return canvas.getCamera().modelToScreen (x, y, 0.3f, canvas.getViewMode()); };
    const auto mouse = [&] (juce::Point<float> p, juce::ModifierKeys mods, int clicks) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, juce::MouseInputSource::defaultPressure,
                                 0.0f, 0.0f, 0.0f, 0.0f, &canvas, &canvas, now, p, now, clicks, false);
    };
    const auto click = [&] (juce::Point<float> p, juce::ModifierKeys mods = {}) {
        canvas.mouseDown (mouse (p, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 1));
        canvas.mouseUp (mouse (p, mods, 1));
    };
    const auto clickEmptyCanvas = [&] { click (at (0.97f, 0.03f)); };
    const auto command = [&] (juce::CommandID id) { scripted.command (id); };
    const auto objects = [&] { return composition.getActiveSpaceState().getChildWithName (IDs::objects); };
    const auto numObjects = [&] { return objects().getNumChildren(); };
    juce::ValueTree added;
    const auto add = [&] (SpaceObjectType type, float x, float y) {
        canvas.addObjectAt (type, at (x, y));
        added = objects().getChild (numObjects() - 1);
    };
    // The decode of a background image runs on its own thread: its end is waited for.
    const auto showImage = [&] { ASSERT_TRUE (canvas.finishBackgroundImageLoad (20000)); };

    struct Step
    {
        const char* what;
        std::function<void()> make;
    };
    const Step steps[] {
        { "add a looper", [&] { add (SpaceObjectType::WaveLooper, 0.3f, 0.5f); } },
        { "delete it", [&] { command (CommandIDs::deleteSelected); } },
        { "undo the delete: it is back, not selected", [&] { command (CommandIDs::undo); } },
        { "redo the delete", [&] {
             command (CommandIDs::redo);
             EXPECT_EQ (numObjects(), 0);
         } },
        { "add a looper and click the empty canvas", [&] {
             add (SpaceObjectType::WaveLooper, 0.6f, 0.4f);
             clickEmptyCanvas();
         } },
        { "undo the add", [&] { command (CommandIDs::undo); } },
        { "add a step sequencer, copy and paste it", [&] {
             add (SpaceObjectType::StepSequencer, 0.45f, 0.6f);
             command (CommandIDs::copy);
             command (CommandIDs::paste);
         } },
        { "select the sequencer (the paste selected its copy)", [&] { selection.select (added[IDs::uuid].toString()); } },
        { "undo the paste", [&] { command (CommandIDs::undo); } },
        { "add a looper and load a file into it", [&] {
             add (SpaceObjectType::WaveLooper, 0.7f, 0.7f);
             undo.beginNewTransaction();
             ASSERT_TRUE (main.getInspector().applyChosenFile (ObjectInspector::FilePurpose::soundFile, added, wav));
         } },
        { "click the empty canvas", clickEmptyCanvas },
        { "undo the file", [&] { command (CommandIDs::undo); } },
        { "undo the add", [&] {
             command (CommandIDs::undo);
             EXPECT_FALSE (added.getParent().isValid());
         } },
        { "add a path and a second point", [&] {
             add (SpaceObjectType::Path, 0.2f, 0.2f);
             const auto point = at (0.4f, 0.25f);
             click (point, canvastest::shift);
             click (point, canvastest::shift);
             canvas.mouseDoubleClick (mouse (point, canvastest::shift, 2));
             EXPECT_EQ (SpaceObject (added).getNumPathPoints(), 2);
         } },
        { "select its first point", [&] { selection.selectPoint (0); } },
        { "undo the second point", [&] { command (CommandIDs::undo); } },
        { "save the session as it is", [&] { sessions.saveSessionAs ([] (bool saved) { EXPECT_TRUE (saved); }); } },
        { "add a space and switch to it", [&] {
             undo.beginNewTransaction ("Add Space");
             composition.addSpace (Space::createDefault ("Space 2", juce::Colours::grey), -1);
             composition.setActiveSpaceIndex (1);
         } },
        { "add a grain cloud there and click the empty canvas", [&] {
             add (SpaceObjectType::GrainCloud, 0.5f, 0.5f);
             clickEmptyCanvas();
         } },
        { "switch back", [&] { composition.setActiveSpaceIndex (0); } },
        { "undo the add and the new space", [&] {
             command (CommandIDs::undo);
             command (CommandIDs::undo);
             EXPECT_EQ (composition.getNumSpaces(), 1);
         } },
        { "add two loopers", [&] {
             add (SpaceObjectType::WaveLooper, 0.8f, 0.3f);
             add (SpaceObjectType::WaveLooper, 0.15f, 0.75f);
         } },
        { "open the saved session over this one", [&] { sessions.loadSession (savedSession, [] (bool loaded) { EXPECT_TRUE (loaded); }); } },
        { "choose a background image", [&] {
             undo.beginNewTransaction();
             ASSERT_TRUE (main.getInspector().applyChosenFile (ObjectInspector::FilePurpose::backgroundImage,
                                                               composition.getActiveSpaceState(), picture));
             showImage();
         } },
        { "add a looper over the image", [&] { add (SpaceObjectType::WaveLooper, 0.55f, 0.45f); } },
        { "the isometric view, with the path's point selected over the image", [&] {
             canvas.toggleViewMode();
             selection.select (objects().getChildWithProperty (IDs::type, (int) SpaceObjectType::Path)[IDs::uuid].toString());
             selection.selectPoint (0);
         } },
        { "undo the looper in the isometric view", [&] {
             command (CommandIDs::undo);
             EXPECT_FALSE (added.getParent().isValid());
         } },
        { "redo it", [&] { command (CommandIDs::redo); } },
        { "undo it and the image", [&] {
             command (CommandIDs::undo);
             command (CommandIDs::undo);
             showImage();
         } },
        { "the front view", [&] { canvas.toggleViewMode(); } },
        { "a new session", [&] { sessions.newSession ({}); } },
    };

    Window window (canvas, onWindowSurface);
    window.frame();
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.make();
        for (int frame = 0; frame < 3; ++frame)
            window.frame();
        EXPECT_EQ (window.pixelsApartFromFresh (composition, engine, sessions, tolerance), 0);
    }
}

TEST (CanvasRepaints, AfterEveryEditTheCanvasShowsWhatACanvasMadeFromTheDocumentShows)
{
    checkEveryEditAgainstAFreshCanvas (false);
}

TEST (CanvasRepaints, AfterEveryEditTheWindowSurfaceShowsWhatACanvasMadeFromTheDocumentShows)
{
    // As the application paints: on the window's surface, composed on a copy of the backdrop,
    // with sprites for the shapes drawn again.
    checkEveryEditAgainstAFreshCanvas (true);
}
} // namespace
