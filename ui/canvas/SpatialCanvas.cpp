#include "ui/canvas/SpatialCanvas.h"

#include "audio/AudioEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/SessionManager.h"
#include "ui/shell/QuendoLookAndFeel.h"
#include "ui/shell/WindowGraphicsContext.h"

namespace
{
constexpr int canvasBackground = QuendoLookAndFeel::canvasBackgroundColourId;
constexpr int heightPlaneFill = QuendoLookAndFeel::heightPlaneFillColourId;
constexpr int heightPlaneOutline = QuendoLookAndFeel::heightPlaneOutlineColourId;
constexpr int rubberBandColour = QuendoLookAndFeel::selectionColourId;

juce::Colour buttonBackground (const juce::Component& button, bool highlighted, bool down)
{
    return QuendoLookAndFeel::colourOf (button, down ? QuendoLookAndFeel::canvasButtonDownColourId : highlighted ? QuendoLookAndFeel::canvasButtonHighlightedColourId
                                                                                                                 : QuendoLookAndFeel::canvasButtonColourId);
}

juce::Colour buttonIcon (const juce::Component& button, bool highlighted)
{
    return QuendoLookAndFeel::colourOf (button, highlighted ? QuendoLookAndFeel::canvasButtonIconHighlightedColourId : QuendoLookAndFeel::canvasButtonIconColourId);
}
} // namespace

//==============================================================================================
SpatialCanvas::SpatialCanvas (Composition& c, AudioEngine& e, SessionManager& s)
    : composition (c), audioEngine (e), sessionManager (s)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);

    addAndMakeVisible (viewToggle);
    addAndMakeVisible (zoomInButton);
    addAndMakeVisible (zoomOutButton);
    addAndMakeVisible (fitButton);
    zoomInButton.setTooltip ("Zoom In");
    zoomOutButton.setTooltip ("Zoom Out");
    fitButton.setTooltip ("Fit to Window");

    viewToggle.onClick = [this] { toggleViewMode(); };
    zoomInButton.onClick = [this] { zoomIn(); };
    zoomOutButton.onClick = [this] { zoomOut(); };
    fitButton.onClick = [this] { fitToWindow(); };

    composition.getState().addListener (this);
    selectionManager.addListener (this);
    frameClock->follow (*this, 1);
}

SpatialCanvas::~SpatialCanvas()
{
    frameClock->unfollow (*this);
    selectionManager.removeListener (this);
    composition.getState().removeListener (this);
}

//==============================================================================================
void SpatialCanvas::zoomIn()
{
    camera.adjustZoom (1.25f);
    refresh();
}

void SpatialCanvas::zoomOut()
{
    camera.adjustZoom (0.8f);
    refresh();
}

void SpatialCanvas::fitToWindow()
{
    camera.fitToViewport ((float) getWidth(), (float) getHeight(), viewMode);
    refresh();
}

void SpatialCanvas::setGridVisible (bool shouldBeVisible)
{
    gridVisible = shouldBeVisible;
    refresh();
}

void SpatialCanvas::saveCameraState()
{
    cameraMemory[(int) viewMode] = { camera.zoom, camera.panX, camera.panY, true };
}

void SpatialCanvas::restoreCameraState()
{
    const auto& memory = cameraMemory[(int) viewMode];
    if (memory.valid)
    {
        camera.zoom = memory.zoom;
        camera.panX = memory.panX;
        camera.panY = memory.panY;
    }
    else
    {
        camera.fitToViewport ((float) getWidth(), (float) getHeight(), viewMode);
    }
}

void SpatialCanvas::toggleViewMode()
{
    saveCameraState();
    viewMode = viewMode == ViewMode::Front ? ViewMode::Isometric : ViewMode::Front;
    viewToggle.mode = (int) viewMode;
    restoreCameraState();
    viewToggle.repaint();
    refresh();
}

void SpatialCanvas::resized()
{
    camera.fitToViewport ((float) getWidth(), (float) getHeight(), viewMode);
    viewToggle.setBounds (getWidth() - 40, 8, 32, 32);
    zoomInButton.setBounds (getWidth() - 38, getHeight() - 102, 28, 28);
    zoomOutButton.setBounds (getWidth() - 38, getHeight() - 70, 28, 28);
    fitButton.setBounds (getWidth() - 38, getHeight() - 38, 28, 28);
    refresh();
}

//==============================================================================================
void SpatialCanvas::timerCallback()
{
    refresh();
}

void SpatialCanvas::refresh()
{
    loadBackgroundImageIfChanged();

    // The new frame is read into the storage of the one before the frame shown. While nothing
    // in the document or the selection has changed since the frame shown was read, only what
    // moves without them (the engine's live state, the camera) is read again.
    const auto source = currentSource();
    const bool sameDocument = hasShown && source == shownSource;
    shownSource = source;
    const auto& objects = source.objects;

    // The engine's live state moves as it renders. While blocks keep coming, a tick that finds
    // none rendered since the objects were last read, with the document and the camera as they
    // were, has nothing new to read. Once no block has come for a while (a stopped or stalled
    // device), every tick reads again, so that a change made outside the render shows at once.
    const auto blocks = audioEngine.getRenderedBlockCount();
    const auto now = juce::Time::getMillisecondCounter();
    const auto backdrop = currentBackdropKey();
    const bool nothingNew = sameDocument && blocks == readBlocks && backdrop == shownBackdrop && now - blocksMovedAt < blocksAwayMs;
    if (! nothingNew)
    {
        if (blocks != readBlocks)
            blocksMovedAt = now;
        readBlocks = blocks;
        objectRenderer.capture (previous, camera, objects, selectionManager, viewMode, &audioEngine, sameDocument ? &shown : nullptr);
        std::swap (shown, previous);
    }
    captureOverlays();

    repaintChanges (gatherChanges (backdrop, ! nothingNew));
}

bool SpatialCanvas::gatherChanges (const BackdropKey& backdrop, bool objectsRead)
{
    changed.clear();

    const bool first = ! hasShown;
    hasShown = true;
    if (first || ! (backdrop == shownBackdrop))
    {
        shownBackdrop = backdrop;
        return false;
    }

    // Objects added, removed or reordered: rare, and drawn in another order, so everything.
    if (objectsRead && shown.size != previous.size)
        return false;
    for (size_t i = 0; objectsRead && i < shown.size; ++i)
        if (shown.items[i].uuid != previous.items[i].uuid)
            return false;

    // Each changed layer in its old and its new area. Objects drawn over a changed area are
    // drawn again there, in their order, so depth changes need nothing more.
    bool tooMany = false;
    const auto add = [this, &tooMany] (juce::Rectangle<int> area) {
        area = area.getIntersection (getLocalBounds());
        if (area.isEmpty() || tooMany)
            return;
        addArea (changed, area);
        tooMany = changed.size() > maxChangedAreas;
    };
    for (size_t i = 0; objectsRead && i < shown.size; ++i)
    {
        const auto& now = shown.items[i];
        const auto& before = previous.items[i];
        if (now.bodyLook != before.bodyLook || now.bodyArea != before.bodyArea)
        {
            add (before.bodyArea);
            add (now.bodyArea);
        }
        if (now.overlayLook != before.overlayLook || now.overlayArea != before.overlayArea)
        {
            add (before.overlayArea);
            add (now.overlayArea);
        }
    }

    const auto& o = shownOverlays;
    const auto& p = previousOverlays;
    if (o.plane != p.plane || o.planeArea != p.planeArea
        || (o.plane && ! std::equal (std::begin (o.planeCorners), std::end (o.planeCorners), std::begin (p.planeCorners))))
    {
        add (p.planeArea);
        add (o.planeArea);
    }
    if (o.band != p.band || o.bandRect != p.bandRect)
    {
        add (p.bandArea);
        add (o.bandArea);
    }

    return ! tooMany; // so many apart that each would cost more than all
}

void SpatialCanvas::repaintChanges (bool onlyTheseChanged)
{
    if (! onlyTheseChanged)
    {
        repaint();
        unsettled.assign (1, getLocalBounds());
        stillTicks = 0;
        return;
    }

    if (changed.empty())
    {
        // Once nothing has changed for a moment, what changed is repainted in two frames more:
        // a shape drawn again within two frames comes from its sprite, so every area comes to
        // rest showing what every later frame would, however it was drawn before.
        if (unsettled.empty() || ++stillTicks < ticksToSettle)
            return;
        changed.assign (unsettled.begin(), unsettled.end());
        if (stillTicks > ticksToSettle)
            unsettled.clear();
    }
    else
    {
        stillTicks = 0;
        for (const auto& area : changed)
            addArea (unsettled, area);
        if (unsettled.size() > maxChangedAreas)
            unsettled.assign (1, getLocalBounds());
    }

    // Areas gathered into a few (see addArea) may still meet: gather again until none is worth
    // joining to another.
    for (bool joined = true; joined;)
    {
        joined = false;
        for (size_t i = 0; i < changed.size() && ! joined; ++i)
            for (size_t j = i + 1; j < changed.size() && ! joined; ++j)
                if (worthJoining (changed[i], changed[j]))
                {
                    changed[i] = changed[i].getUnion (changed[j]);
                    changed.erase (changed.begin() + (std::ptrdiff_t) j);
                    joined = true;
                }
    }

    // Past half the canvas, one area costs less than many.
    juce::int64 changedPixels = 0;
    for (const auto& area : changed)
        changedPixels += (juce::int64) area.getWidth() * area.getHeight();
    if (2 * changedPixels > (juce::int64) getWidth() * getHeight())
        return repaint();

    for (const auto& area : changed)
        repaint (area);
}

bool SpatialCanvas::worthJoining (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    // Each area repainted costs the window a pass of its own (clearing, painting, copying to
    // the screen) worth some thousands of pixels: two areas whose joint box covers little more
    // than they do are repainted as one. Larger joint boxes would soon grow into one over most
    // of the canvas, while the objects that change cover a fraction of it.
    const auto pixels = [] (juce::Rectangle<int> r) { return (juce::int64) r.getWidth() * r.getHeight(); };
    const auto covered = pixels (a) + pixels (b) - pixels (a.getIntersection (b));
    return pixels (a.getUnion (b)) - covered <= 8192;
}

void SpatialCanvas::addArea (std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> area)
{
    for (auto& gathered : areas)
        if (worthJoining (gathered, area))
        {
            gathered = gathered.getUnion (area);
            return;
        }
    areas.push_back (area);
}

void SpatialCanvas::captureOverlays()
{
    std::swap (shownOverlays, previousOverlays);
    auto& o = shownOverlays;

    // The height plane of the first selected object (or its selected path point), above 0.001.
    o.plane = false;
    o.planeArea = {};
    const auto objects = getActiveObjects();
    if (viewMode == ViewMode::Isometric && objects.isValid() && selectionManager.getNumSelected() > 0)
    {
        if (const auto object = objects.getChildWithProperty (IDs::uuid, selectionManager.getFirstSelectedUUID()); object.isValid())
        {
            float height = object[IDs::posY];
            if (const int point = selectionManager.getSelectedPointIndex(); point >= 0)
                if (const auto node = object.getChildWithProperty (IDs::pathPointIndex, point); node.isValid())
                    height = node[IDs::posY];

            if (height > 0.001f)
            {
                o.plane = true;
                o.planeCorners[0] = camera.modelToScreen (0.0f, height, 0.0f, ViewMode::Isometric);
                o.planeCorners[1] = camera.modelToScreen (1.0f, height, 0.0f, ViewMode::Isometric);
                o.planeCorners[2] = camera.modelToScreen (1.0f, height, 1.0f, ViewMode::Isometric);
                o.planeCorners[3] = camera.modelToScreen (0.0f, height, 1.0f, ViewMode::Isometric);
                o.planeArea = juce::Rectangle<float>::findAreaContainingPoints (o.planeCorners, 4)
                                  .expanded (2.0f)
                                  .getSmallestIntegerContainer();
            }
        }
    }

    o.band = selectionManager.isRubberBandActive();
    o.bandRect = o.band ? selectionManager.getRubberBandRect() : juce::Rectangle<float>();
    o.bandArea = o.band ? o.bandRect.expanded (2.0f).getSmallestIntegerContainer() : juce::Rectangle<int>();
}

SpatialCanvas::Source SpatialCanvas::currentSource() const
{
    return { documentChanges.getCount(), selectionChanges, getActiveObjects() };
}

void SpatialCanvas::selectionChanged()
{
    ++selectionChanges;
}

void SpatialCanvas::loadBackgroundImageIfChanged()
{
    if (const auto space = composition.getActiveSpaceState(); space.isValid())
    {
        const auto path = space[IDs::backgroundImage].toString();
        if (path != backgroundImagePath)
        {
            // The old image goes at once; the new one shows when its decode has finished.
            backgroundImagePath = path;
            backgroundImage = {};
            ++backgroundImageVersion;
            backgroundLoader.request (path);
        }
    }

    if (auto decoded = backgroundLoader.takeResult())
    {
        backgroundImage = *decoded;
        ++backgroundImageVersion;
    }
}

bool SpatialCanvas::finishBackgroundImageLoad (int timeoutMs)
{
    loadBackgroundImageIfChanged();
    const bool done = backgroundLoader.waitUntilDone (timeoutMs);
    loadBackgroundImageIfChanged();
    return done;
}

//==============================================================================================
void SpatialCanvas::paint (juce::Graphics& g)
{
    // What the document and the selection show now, when they changed since the last refresh
    // (an area uncovered before the next tick shows them too).
    if (! hasShown || ! (currentSource() == shownSource))
        refresh();

    const auto area = g.getClipBounds().getIntersection (getLocalBounds());
    if (area.isEmpty())
        return;
    const juce::ScopeGuard frameDone { [this] { objectRenderer.endFrame(); } };

    // A scaling context (a high-density display) is drawn directly, to stay sharp.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f)
    {
        paintBackdrop (g);
        paintScene (g);
        return;
    }

    // Composed on a copy of the backdrop, which changes only with the camera, the size and the
    // options it shows: straight on the window's surface where it can be written, one rectangle
    // of the repainted area at a time, so that what did not change costs nothing; otherwise off
    // screen and then copied (see CanvasFrame).
    updateBackdrop();
    if (auto* window = dynamic_cast<WindowGraphicsContext*> (&g.getInternalContext());
        window != nullptr && window->getClipRectangles (clipRectangles))
    {
        bool written = true;
        for (auto rectangle : clipRectangles)
        {
            rectangle = rectangle.getIntersection (getLocalBounds());
            if (rectangle.isEmpty())
                continue;

            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (rectangle);
            const auto direct = window->getDirectPixels();
            if (! direct)
            {
                written = false;
                break;
            }
            frame.attach (direct->surface, direct->origin);
            const juce::ScopeGuard detach { [this] { frame.detach(); } };
            frame.copyFrom (backdrop, rectangle.getIntersection (frame.getBounds()));
            objectRenderer.setTarget (&frame);
            const juce::ScopeGuard drawThroughGraphicsAgain { [this] { objectRenderer.setTarget (nullptr); } };
            paintScene (g);
        }
        if (written)
            return;
    }

    frame.setSize (getWidth(), getHeight());
    frame.copyFrom (backdrop, area);
    {
        juce::Graphics fg (frame.getImage());
        fg.reduceClipRegion (area);
        objectRenderer.setTarget (&frame);
        const juce::ScopeGuard drawThroughGraphicsAgain { [this] { objectRenderer.setTarget (nullptr); } };
        paintScene (fg);
    }
    g.setOpacity (1.0f);
    g.drawImageAt (frame.getImage(), 0, 0);
}

void SpatialCanvas::paintBackdrop (juce::Graphics& g)
{
    g.fillAll (QuendoLookAndFeel::colourOf (*this, canvasBackground));

    if (backgroundImage.isValid())
        if (const auto space = composition.getActiveSpaceState(); space.isValid())
            paintBackgroundImage (g, space);

    if (gridVisible)
        gridRenderer.paint (g, getLocalBounds(), camera, viewMode);
}

SpatialCanvas::BackdropKey SpatialCanvas::currentBackdropKey() const
{
    const auto space = composition.getActiveSpaceState();
    return { getWidth(), getHeight(), camera.zoom, camera.panX, camera.panY, viewMode, gridVisible,
             backgroundImageVersion, space[IDs::backgroundOpacity], space[IDs::backgroundFitMode] };
}

void SpatialCanvas::updateBackdrop()
{
    const auto key = currentBackdropKey();
    if (key == backdropKey)
        return;

    backdropKey = key;
    backdrop.setSize (getWidth(), getHeight());
    juce::Graphics g (backdrop.getImage());
    paintBackdrop (g);
}

void SpatialCanvas::paintScene (juce::Graphics& g)
{
    // The frame the last refresh read, whatever has changed since: the next refresh asks for that.
    paintHeightPlane (g);
    objectRenderer.paint (g, shown);

    if (const auto& o = shownOverlays; o.band && g.clipRegionIntersects (o.bandArea))
    {
        g.setColour (QuendoLookAndFeel::colourOf (*this, rubberBandColour));
        g.drawRect (o.bandRect, 1.0f);
        g.setColour (QuendoLookAndFeel::colourOf (*this, rubberBandColour).withAlpha (0.1f));
        g.fillRect (o.bandRect);
    }
}

void SpatialCanvas::paintHeightPlane (juce::Graphics& g)
{
    const auto& o = shownOverlays;
    if (! o.plane || ! g.clipRegionIntersects (o.planeArea))
        return;

    juce::Path plane;
    plane.startNewSubPath (o.planeCorners[0]);
    plane.lineTo (o.planeCorners[1]);
    plane.lineTo (o.planeCorners[2]);
    plane.lineTo (o.planeCorners[3]);
    plane.closeSubPath();
    g.setColour (QuendoLookAndFeel::colourOf (*this, heightPlaneFill));
    g.fillPath (plane);
    g.setColour (QuendoLookAndFeel::colourOf (*this, heightPlaneOutline));
    g.strokePath (plane, juce::PathStrokeType (1.0f));
}

void SpatialCanvas::paintBackgroundImage (juce::Graphics& g, const juce::ValueTree& space)
{
    const float opacity = space[IDs::backgroundOpacity];
    const int fitMode = space[IDs::backgroundFitMode];
    if (viewMode == ViewMode::Front)
        paintBackgroundFront (g, opacity, fitMode);
    else
        paintBackgroundIsometric (g, opacity, fitMode);
}

void SpatialCanvas::paintBackgroundFront (juce::Graphics& g, float opacity, int fitMode)
{
    if (! backgroundImage.isValid())
        return;

    const auto target = juce::Rectangle<float> (camera.canvasToScreen (camera.modelToCanvasOrtho (0.0f, 1.0f)),
                                                camera.canvasToScreen (camera.modelToCanvasOrtho (1.0f, 0.0f)));
    const auto placement = fitMode == 0   ? juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                           : fitMode == 1 ? juce::RectanglePlacement (juce::RectanglePlacement::fillDestination
                                                                      | juce::RectanglePlacement::centred)
                                          : juce::RectanglePlacement (juce::RectanglePlacement::centred);

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (target.toNearestInt());
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    g.drawImage (backgroundImage, target, placement);
}

void SpatialCanvas::paintBackgroundIsometric (juce::Graphics& g, float opacity, int fitMode)
{
    if (! backgroundImage.isValid())
        return;

    // The image hangs on the back wall (z = 1).
    const auto p0 = camera.modelToScreen (0.0f, 0.0f, 1.0f, ViewMode::Isometric);
    const auto p1 = camera.modelToScreen (1.0f, 0.0f, 1.0f, ViewMode::Isometric);
    const auto p2 = camera.modelToScreen (1.0f, 1.0f, 1.0f, ViewMode::Isometric);
    const auto p3 = camera.modelToScreen (0.0f, 1.0f, 1.0f, ViewMode::Isometric);
    const float w = (float) backgroundImage.getWidth(), h = (float) backgroundImage.getHeight();

    juce::AffineTransform transform;
    if (fitMode == 0)
    {
        transform = juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, p3.x, p3.y, w, 0.0f, p2.x, p2.y, 0.0f, h, p0.x, p0.y);
    }
    else
    {
        const float edge = p0.getDistanceFrom (p1), height = p0.getDistanceFrom (p3);
        const float wallAspect = height <= 0.001f ? 1.0f : edge / height;
        const float imageAspect = h <= 0.001f ? 1.0f : w / h;

        if (fitMode == 1)
        {
            juce::Rectangle<float> part (0.0f, 0.0f, w, h);
            if (imageAspect > wallAspect)
                part = { (w - wallAspect * h) / 2.0f, 0.0f, wallAspect * h, h };
            else
                part = { 0.0f, (h - w / wallAspect) / 2.0f, w, w / wallAspect };
            transform = juce::AffineTransform::fromTargetPoints (part.getX(), part.getY(), p3.x, p3.y, part.getRight(),
                                                                 part.getY(), p2.x, p2.y, part.getX(), part.getBottom(),
                                                                 p0.x, p0.y);
        }
        else
        {
            if (edge <= 0.0f || height <= 0.0f || w <= 0.0f || h <= 0.0f)
                return;
            const float scale = imageAspect > wallAspect ? edge / w : height / h;
            const auto u = (p1 - p0) / edge, v = (p3 - p0) / height;
            const auto bottomLeft = p0 + u * ((edge - w * scale) / 2.0f) + v * ((height - h * scale) / 2.0f);
            const auto topLeft = bottomLeft + v * (h * scale);
            const auto topRight = topLeft + u * (w * scale);
            transform = juce::AffineTransform::fromTargetPoints (0.0f, 0.0f, topLeft.x, topLeft.y, w, 0.0f, topRight.x,
                                                                 topRight.y, 0.0f, h, bottomLeft.x, bottomLeft.y);
        }
    }

    juce::Path wall;
    wall.startNewSubPath (p0);
    wall.lineTo (p1);
    wall.lineTo (p2);
    wall.lineTo (p3);
    wall.closeSubPath();

    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (wall);
    g.setOpacity (juce::jlimit (0.0f, 1.0f, opacity));
    g.drawImageTransformed (backgroundImage, transform);
}

//==============================================================================================
SpatialCanvas::ViewToggleButton::ViewToggleButton() : juce::Button ("viewToggle") {}

void SpatialCanvas::ViewToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (buttonBackground (*this, highlighted, down));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (buttonIcon (*this, highlighted));

    const auto area = bounds.reduced (5.0f);
    const float cx = area.getCentreX(), cy = area.getCentreY(), u = juce::jmin (area.getWidth(), area.getHeight()) / 2.0f;

    if (mode == (int) ViewMode::Front)
    {
        // Offers the isometric view: a wire cube.
        const float t = cy - 0.25f * u, drop = 0.5f * u;
        juce::Path cube;
        cube.startNewSubPath (cx, t - 0.45f * u);
        cube.lineTo (cx + 0.9f * u, t);
        cube.lineTo (cx, t + 0.45f * u);
        cube.lineTo (cx - 0.9f * u, t);
        cube.closeSubPath();
        for (const float x : { cx - 0.9f * u, cx + 0.9f * u })
        {
            cube.startNewSubPath (x, t);
            cube.lineTo (x, t + drop);
            cube.lineTo (cx, t + 0.45f * u + drop);
        }
        cube.startNewSubPath (cx, t + 0.45f * u);
        cube.lineTo (cx, t + 0.45f * u + drop);
        g.strokePath (cube, juce::PathStrokeType (1.5f));
    }
    else
    {
        // Offers the front view: a wall with its horizon and centre.
        g.drawRect (juce::Rectangle<float> (cx - u, cy - 0.75f * u, 2.0f * u, 1.5f * u), 1.5f);
        g.drawLine (cx - u, cy, cx + u, cy, 1.0f);
        g.drawLine (cx - 0.15f * u, cy, cx + 0.15f * u, cy, 1.0f);
        g.drawLine (cx, cy - 0.15f * u, cx, cy + 0.15f * u, 1.0f);
    }
}

SpatialCanvas::CanvasIconButton::CanvasIconButton (const juce::String& name, int iconKind)
    : juce::Button (name), kind (iconKind)
{
}

void SpatialCanvas::CanvasIconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (buttonBackground (*this, highlighted, down));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (buttonIcon (*this, highlighted));

    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const float s = 0.3f * juce::jmin (bounds.getWidth(), bounds.getHeight());

    if (kind == 0 || kind == 1)
    {
        g.drawLine (cx - s, cy, cx + s, cy, 1.5f);
        if (kind == 0)
            g.drawLine (cx, cy - s, cx, cy + s, 1.5f);
        return;
    }

    // Four corner brackets.
    for (const float sx : { -1.0f, 1.0f })
        for (const float sy : { -1.0f, 1.0f })
        {
            const float x = cx + sx * 0.9f * s, y = cy + sy * 0.9f * s;
            g.drawLine (x, y, cx + sx * 0.35f * s, y, 1.5f);
            g.drawLine (x, y, x, cy + sy * 0.35f * s, 1.5f);
        }
}
