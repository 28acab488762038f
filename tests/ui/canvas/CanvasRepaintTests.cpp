#include <gtest/gtest.h>

#include "CanvasScene.h"
#include "support/RepaintCounter.h"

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

/** A canvas in a window that, like JUCE's, paints only the areas asked for, when asked. */
struct Window
{
    explicit Window (canvastest::CanvasScene& s) : scene (s), asked (RepaintCounter::attachTo (s.canvas))
    {
        // JUCE passes on the repaints of visible components only.
        scene.canvas.setVisible (true);
    }

    void paint (juce::Image& image, juce::Rectangle<int> area)
    {
        EveryShapeDrawnDirectly context (image, area);
        juce::Graphics g (context);
        scene.canvas.paintEntireComponent (g, true);

        if (image == shown)
        {
            area = area.getIntersection (shown.getBounds());
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    edgeColumn[(size_t) (y * shown.getWidth() + x)] = (x == area.getX() && x > 0)
                                                                      || (x == area.getRight() - 1 && area.getRight() < shown.getWidth());
        }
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
        scene.canvas.timerCallback();
        lastFrame = asked.areas;
        paintAsked();
    }

    /** The pixels of the window that differ from the canvas painted whole. JUCE's edge tables
        cover a shape that crosses the side of a clip a 256th less in the pixel column next to
        it (the right one, at least), so there a repainted area may differ by a level for each
        shape; anywhere else, by nothing. */
    int pixelsApartFromWhole()
    {
        juce::Image whole (juce::Image::RGB, shown.getWidth(), shown.getHeight(), true, juce::SoftwareImageType());
        paint (whole, whole.getBounds());
        EXPECT_TRUE (asked.areas.empty()); // painting showed nothing new
        int apart = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto a = whole.getPixelAt (x, y), b = shown.getPixelAt (x, y);
                const auto difference = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                                    std::abs (a.getBlue() - b.getBlue()));
                apart += difference > (edgeColumn[(size_t) (y * whole.getWidth() + x)] ? 4 : 0) ? 1 : 0;
            }
        return apart;
    }

    canvastest::CanvasScene& scene;
    RepaintCounter& asked;
    std::vector<juce::Rectangle<int>> lastFrame; // what the last tick asked for
    juce::Image shown { juce::Image::RGB, scene.canvas.getWidth(), scene.canvas.getHeight(), true, juce::SoftwareImageType() };
    std::vector<bool> edgeColumn = std::vector<bool> ((size_t) (shown.getWidth() * shown.getHeight())); // of the area it was last painted in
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
    Window window (scene);

    for (int view = 0; view < 2; ++view)
    {
        SCOPED_TRACE (view);
        window.frame(); // the first frame of a view is all of it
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
    Window window (scene);
    window.frame();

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

    // Stopped, it is still again.
    scene.engine.getTransport().stop();
    for (int frame = 0; frame < 3; ++frame)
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

TEST (CanvasRepaints, RepaintedAreasAddUpToTheWholeFrameWhateverChanges)
{
    // Every kind of object playing and moving, a path with a traveller, and the edits a user makes
    // between frames: what was repainted always shows exactly what a whole repaint would. A
    // change whose old or new area was not repainted leaves a trail the comparison finds.
    canvastest::CanvasScene scene (360, 240);
    juce::Random random (11);
    const auto file = scene.files.write ("noise", "wav", TestAudioFiles::make (1, 24000, [&random] (int, int)
                                                                                { return 1.8f * random.nextFloat() - 0.9f; }));
    auto looper = scene.addObject (SpaceObjectType::WaveLooper, 0.3f, 0.6f, 0.2f, file);
    looper.setProperty (IDs::loopStart, 0.2, nullptr);
    looper.setProperty (IDs::gravity, 0.6, nullptr);
    SpaceObject (looper).addLFO (IDs::posX, nullptr);
    // Too quiet for a spectrum ring, whose area would hide the overlay's own.
    const auto quiet = scene.dcFile (0.001f);
    auto sequencer = scene.addObject (SpaceObjectType::StepSequencer, 0.55f, 0.35f, 0.4f, quiet);
    auto cloud = scene.addObject (SpaceObjectType::GrainCloud, 0.75f, 0.7f, 0.1f, quiet);
    scene.addObject (SpaceObjectType::WaveLooper, 0.12f, 0.85f, 0.2f, quiet);
    cloud.setProperty (IDs::grainDensity, 40, nullptr).setProperty (IDs::grainSize, 150.0, nullptr).setProperty (IDs::grainSpeed, 60.0, nullptr);
    auto silent = scene.addObject (SpaceObjectType::WaveLooper, 0.5f, 0.5f, 0.8f);
    auto path = scene.addPath ({ { 0.0f, 0.1f, 0.2f, 0.3f }, { 1.0f, 0.5f, 0.15f, 0.6f }, { 2.0f, 0.9f, 0.3f, 0.9f } });
    auto traveller = scene.addObject (SpaceObjectType::WaveLooper, 0.1f, 0.2f, 0.3f, file);
    traveller.setProperty (IDs::linkedPathUUID, path[IDs::uuid].toString(), nullptr);
    traveller.setProperty (IDs::pathFollowing, true, nullptr);
    scene.startPlaying (4);
    scene.engine.triggerPathTraversal (traveller[IDs::uuid].toString());

    Window window (scene);
    const auto uuid = [] (const juce::ValueTree& node) { return node[IDs::uuid].toString(); };
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto emptyCorner = scene.screenOf (0.02f, 0.98f, 0.0f);

    struct Edit { int frame; const char* what; std::function<void()> make; };
    const Edit edits[] {
        { 3, "select the sequencer", [&] { scene.selection().select (uuid (sequencer)); } },
        { 5, "pitch every step up", [&] { sequencer.setProperty (IDs::stepPitches, "11,11,11,11,11,11,11,11", nullptr); } },
        { 8, "and down again", [&] { sequencer.setProperty (IDs::stepPitches, "0,0,0,0,0,0,0,0", nullptr); } },
        { 6, "rename the cloud", [&] { cloud.setProperty (IDs::name, "A much longer name than fits", nullptr); } },
        { 9, "move the sequencer", [&] { sequencer.setProperty (IDs::posX, 0.35f, nullptr); } },
        { 12, "recolour the looper", [&] { looper.setProperty (IDs::colour, "ff40ff80", nullptr); } },
        { 15, "start a rubber band", [&] { scene.canvas.mouseDown (scene.event (emptyCorner, held, 1, emptyCorner)); } },
        { 16, "draw it out", [&] { scene.canvas.mouseDrag (scene.event (emptyCorner + juce::Point<float> (90.0f, -60.0f), held, 1, emptyCorner)); } },
        { 17, "draw it back", [&] { scene.canvas.mouseDrag (scene.event (emptyCorner + juce::Point<float> (40.0f, -20.0f), held, 1, emptyCorner)); } },
        { 18, "let it go", [&] { scene.canvas.mouseUp (scene.event (emptyCorner + juce::Point<float> (40.0f, -20.0f), {}, 1, emptyCorner)); } },
        { 20, "the isometric view", [&] { scene.canvas.toggleViewMode(); } },
        { 22, "select a path point", [&] { scene.selection().select (uuid (path)); scene.selection().selectPoint (1); } },
        { 24, "raise the point", [&] { path.getChild (1).setProperty (IDs::posY, 0.5f, nullptr); } },
        { 25, "rename the path", [&] { path.setProperty (IDs::name, "Along the back wall", nullptr); } },
        { 26, "delete an object", [&] { scene.objects().removeChild (silent, nullptr); } },
        { 28, "add it again", [&] { scene.objects().appendChild (silent, nullptr); } },
        { 30, "gravity off", [&] { looper.setProperty (IDs::gravity, 0.0, nullptr); } },
        { 32, "zoom in", [&] { scene.canvas.zoomIn(); } },
        { 34, "the front view", [&] { scene.canvas.toggleViewMode(); } },
        { 36, "stop", [&] { scene.engine.getTransport().stop(); } },
    };

    // Some frames must show what could leave trails: a swollen spectrum ring, grains.
    float loudest = 0.0f;
    size_t mostGrains = 0;
    window.frame();
    for (int frame = 1; frame < 40; ++frame)
    {
        float bands[ObjectRenderer::numSpectrumBands] {};
        if (scene.engine.getSpectrumData (uuid (looper), bands))
            loudest = juce::jmax (loudest, std::accumulate (std::begin (bands), std::end (bands), 0.0f) / (float) std::size (bands));
        AudioEngine::GranularInfo grains;
        if (scene.engine.getGranularInfo (uuid (cloud), grains))
            mostGrains = juce::jmax (mostGrains, grains.grains.size());

        for (const auto& edit : edits)
            if (edit.frame == frame)
            {
                SCOPED_TRACE (edit.what);
                edit.make();
            }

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
} // namespace
