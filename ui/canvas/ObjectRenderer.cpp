/*
 * Draws the canvas's objects and paths, and finds what lies under a point. A capture turns the
 * tree, the selection and the engine's live values into a Scene of items with screen positions,
 * look digests and pixel areas; painting then works from those items, paths first and objects over
 * them. The reach helpers serve both halves, so a drawing and the area repainted for it follow the
 * same sizes. Drawings go through the sprite and text caches, whose frame is closed by endFrame()
 * after the last painting. Hit tests use no Scene: they read the tree again, in canvas
 * coordinates.
 */
#include "ui/canvas/ObjectRenderer.h"

#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "ui/canvas/CanvasShapes.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace
{
// Used both by kind and as the fallback of getObjectColour, so a path without a stored colour
// looks the same either way.
const juce::Colour pathDefaultColour (0xff00ced1);

// Reads the default look-and-feel at the moment of the call. The constructor stores the results,
// so painting does no lookup.
juce::Colour defaultColour (int colourId)
{
    return QuendoLookAndFeel::colourOf (juce::LookAndFeel::getDefaultLookAndFeel(), colourId);
}

bool isPath (const juce::ValueTree& object)
{
    return (int) object[IDs::type] == toInt (SpaceObjectType::Path);
}

// Gives canvas coordinates; canvasToScreen still has to follow for drawing. The front view drops z
// here and shows depth by size and fading instead, in getObjectDiameter and captureObject.
juce::Point<float> projectToCanvas (const CanvasCamera& camera, float x, float y, float z, ViewMode mode)
{
    return mode == ViewMode::Isometric ? camera.modelToCanvas (x, y, z) : camera.modelToCanvasOrtho (x, y);
}

// Stays in canvas coordinates because the hit tests compare it with a canvas point, not a screen
// point.
juce::Point<float> pointPosition (const CanvasCamera& camera, const juce::ValueTree& point, ViewMode mode)
{
    return projectToCanvas (camera, point[IDs::posX], point[IDs::posY], point[IDs::posZ], mode);
}

using canvasshapes::drawCircle;
using canvasshapes::fillCircle;
using canvasshapes::fillEllipse;
using canvasshapes::strokePath;

// Serves the upright markers of the waveform overlay: with equal x at both ends the line becomes a
// plain filled rectangle.
void drawLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    canvasshapes::drawLine (g, { x1, y1, x2, y2 }, thickness);
}

// What each part of a drawing reaches, shared by the drawing (the size of its sprite) and by the
// area a frame repaints when the part changes.

using Digest = SpriteCache::Key;

/** A path's points and their rings reach this far past the points, the line's width included. */
constexpr float pathPointReach = 13.0f;
// Both the repaint area and the sprite add one pixel to this for the smoothed edge.
constexpr float travellerRadius = 5.0f;

/** The disc with its glow (0.3 of the size beyond the body) and selection ring. */
float discReach (float size)
{
    // The glow ends at 0.5 + 0.3 = 0.8 of the size, the selection ring at half the size plus 4.
    // Size 10 gives 13, past the glow's 8 and the ring's 9.
    return 0.8f * size + 5.0f;
}

juce::Rectangle<float> nameBox (float cx, float cy, float size)
{
    // The top lies 0.2 of the size under the centre. With size 60 and cy 100 the box runs from 112
    // to 128, still above the disc's lower edge at 130.
    return { cx - size / 2.0f, cy - size / 2.0f + 0.7f * size, size, 16.0f };
}

juce::Rectangle<float> pathNameBox (juce::Point<float> firstPoint)
{
    // The point is cut to whole pixels first, so the name moves in whole steps. The box is centred
    // on the point across and spans 20 to 4 pixels above it.
    return juce::Rectangle<int> ((int) firstPoint.x - 30, (int) firstPoint.y - 20, 60, 16).toFloat();
}

// The one threshold for drawing the rings, for their area and for the digest; if these differed,
// rings could be drawn outside the area kept for them.
bool gravityDrawn (float strength)
{
    return strength > 0.01f;
}

/** The outermost of the three gravity rings with its line. */
float gravityReach (float radius, float strength)
{
    // The third ring lies 3 * 0.6 = 1.8 radii times the strength outside the disc; half its line
    // and 2 spare pixels follow. Radius 30 at strength 1 gives 30 + 54 + 1 + 2 = 87.
    return radius + radius * 1.8f * strength + 0.5f * (1.0f + strength) + 2.0f;
}

/** Out to the farthest dot's halo: the ring, the largest pitch offset and twice the dot radius. */
float stepRingReach (float radius, const std::vector<double>* pitches)
{
    // Starts at 0, so without pitches, or with negative ones that pull dots inwards, the plain
    // ring sets the reach. Radius 30 with a top pitch of 11 gives 25.5 + 4.5 + 4.8 + 2 = 36.8.
    float largestOffset = 0.0f;
    if (pitches != nullptr)
        for (const double pitch : *pitches)
            largestOffset = juce::jmax (largestOffset, (float) pitch / 11.0f * radius * 0.15f);
    return 0.85f * radius + largestOffset + 2.0f * juce::jmax (2.0f, 0.08f * radius) + 2.0f;
}

/** The play position's arc and dots, and the farthest grain with its dot. */
float granularReach (float radius, const std::vector<AudioEngine::GrainSnapshotInfo>& grains)
{
    // The play position's dot on its arc, counted even while nothing plays, so this is the least
    // the reach can be.
    float reach = 0.92f * radius + juce::jmax (2.0f, 0.05f * radius) + 1.0f;
    const float base = juce::jmax (1.5f, 0.04f * radius);
    for (const auto& grain : grains)
    {
        // The envelope, distance and dot size repeat the formulas of paintGranularOverlay; a
        // change there has to be made here too, or grains would be drawn outside their area.
        const float envelope = (1.0f - std::cos (juce::MathConstants<float>::twoPi * grain.progress)) * 0.5f;
        reach = juce::jmax (reach, std::abs (0.7f * radius + 0.25f * radius * grain.progress) + (0.7f + 0.6f * envelope) * base + 1.0f);
    }
    return reach;
}

// Worked out in one place for captureObject, which needs the extent, and for paintSpectrumField,
// which draws it.
struct SpectrumRing
{
    float radius, thickness;
    juce::Colour colour;
};

/** The ring a spectrum shows around a disc, if any: it swells and brightens with the bands' mean. */
std::optional<SpectrumRing> spectrumRing (float radius, juce::Colour colour, const float* bands, int numBands)
{
    if (radius < 6.0f || numBands < 1 || bands == nullptr)
        return std::nullopt;

    float sum = 0.0f;
    for (int i = 0; i < numBands; ++i)
        sum += bands[i];
    // Written as a negated comparison so that a NaN sum also ends here: a comparison with NaN is
    // false.
    if (! (sum >= 0.001f))
        return std::nullopt;

    const float mean = sum / (float) numBands;
    // Mean 0.025 or less shows nothing, and from mean 0.5 the alpha stays at 0.4. Radius 30 with
    // mean 0.25 gives a ring of radius 36, 1.5 thick, at alpha 0.2.
    const float alpha = 0.8f * mean;
    if (alpha <= 0.02f)
        return std::nullopt;

    return SpectrumRing { radius + radius * mean * 0.8f, 2.0f * mean + 1.0f, colour.brighter (0.3f).withAlpha (juce::jmin (alpha, 0.4f)) };
}

// The square box of a circle; the callers' reach already includes line widths and margins.
juce::Rectangle<float> around (juce::Point<float> centre, float reach)
{
    return { centre.x - reach, centre.y - reach, 2.0f * reach, 2.0f * reach };
}

/** The pixels an area's drawing can touch: sprites sit up to half a pixel from the exact
    position and edges are smoothed over a pixel. Positions from bad data touch none. */
juce::Rectangle<int> pixelsOf (juce::Rectangle<float> area)
{
    constexpr float far = 1.0e6f;
    // The comparisons are joined and then negated so that a NaN, which fails them, is turned away
    // together with huge values before anything is converted to whole pixels.
    if (! (std::abs (area.getX()) < far && std::abs (area.getY()) < far && area.getWidth() < far && area.getHeight() < far)
        || area.isEmpty())
        return {};
    // For example 10.2 to 20.4 widens to 8.2 to 22.4 and becomes the pixels from 8 to 23.
    return area.expanded (2.0f).getSmallestIntegerContainer();
}

} // namespace

//==============================================================================================
ObjectRenderer::ObjectRenderer()
    : selectionRingColour (defaultColour (QuendoLookAndFeel::selectionColourId)),
      pointRingColour (defaultColour (QuendoLookAndFeel::switchedOnColourId)),
      nameColour (defaultColour (QuendoLookAndFeel::objectNameColourId)),
      markColour (defaultColour (QuendoLookAndFeel::objectMarkColourId))
{
}

juce::Colour ObjectRenderer::getColourForType (int type) const
{
    // The enum holds any stored int: an unknown kind gets the grey.
    switch (static_cast<SpaceObjectType> (type))
    {
        case SpaceObjectType::WaveLooper: return juce::Colour (0xff00bfff);
        case SpaceObjectType::StepSequencer: return juce::Colour (0xffff00ff);
        case SpaceObjectType::GrainCloud: return juce::Colour (0xffffd700);
        case SpaceObjectType::Path: return pathDefaultColour;
    }
    return juce::Colour (0xffaaaaaa);
}

// A stored colour, written as ARGB hex digits such as ff00bfff, wins over the kind's own. A
// missing property reads as empty text and falls back to the kind.
juce::Colour ObjectRenderer::getObjectColour (const juce::ValueTree& object) const
{
    const auto text = object[IDs::colour].toString();
    if (text.isNotEmpty())
        return juce::Colour::fromString (text);
    return isPath (object) ? pathDefaultColour : getColourForType (object[IDs::type]);
}

// Begins with the stored position, which remains the answer without an engine. hitTest uses it so
// that a modulated object is found where it is drawn.
ObjectRenderer::Position ObjectRenderer::getLivePosition (const juce::ValueTree& object, AudioEngine* engine)
{
    Position p { object[IDs::posX], object[IDs::posY], object[IDs::posZ] };
    if (engine != nullptr)
        engine->getModulatedPosition (object[IDs::uuid].toString(), p.x, p.y, p.z);
    return p;
}

// The isometric view gives one size at every depth. In the front view depth sets it: at zoom 1, z
// 0 gives 180 pixels and z 1 gives 0.4 * 60 = 24. hitTest repeats the same depth factor.
float ObjectRenderer::getObjectDiameter (float z, float zoom, ViewMode mode)
{
    return mode == ViewMode::Isometric ? 60.0f * zoom : (3.0f - 2.6f * z) * 60.0f * zoom;
}

//==============================================================================================
void ObjectRenderer::paint (juce::Graphics& g, const juce::Rectangle<int>&, const CanvasCamera& camera,
                            const juce::ValueTree& objects, const SelectionManager& selection, ViewMode mode,
                            AudioEngine* engine) const
{
    // A scene for this call only, so the document is read anew. This overload also closes the
    // frame, which painting a kept Scene does not do.
    Scene scene;
    capture (scene, camera, objects, selection, mode, engine);
    paint (g, scene);
    endFrame();
}

// Kept apart from paint (g, scene), so a frame painted in several pieces can be closed once, after
// the last of them.
void ObjectRenderer::endFrame() const
{
    sprites.endFrame();
    texts.endFrame();
}

//==============================================================================================
void ObjectRenderer::capture (Scene& scene, const CanvasCamera& camera, const juce::ValueTree& objects,
                              const SelectionManager& selection, ViewMode mode, AudioEngine* engine,
                              const Scene* sameDocument) const
{
    // Hands out items left from an earlier capture before adding new ones, so their strings and
    // lists can keep their storage. They still hold old values, so what is read later must be
    // written again. The reference should not be held past the next call, since growing may move
    // the items.
    const auto nextItem = [&scene]() -> Item& {
        if (scene.items.size() <= scene.size)
            scene.items.emplace_back();
        return scene.items[scene.size++];
    };

    // Resets the count, not the items; those past size are leftovers. It happens before
    // sameDocument is read, so that must be a different scene: given itself, the scene would end
    // up empty.
    scene.size = 0;
    if (sameDocument != nullptr)
    {
        // Copies what readDocument took from the tree and the selection without looking at either.
        // The caller must know that neither has changed since that scene was captured.
        for (size_t i = 0; i < sameDocument->size; ++i)
        {
            const auto& from = sameDocument->items[i];
            auto& item = nextItem();
            // The storage read into held this object two frames ago, the same strings then: a
            // string's assignment changes its count of owners even when it is the same string.
            const auto keep = [] (juce::String& to, const juce::String& text) {
                if (to.getCharPointer() != text.getCharPointer())
                    to = text;
            };
            item.document = from.document;
            keep (item.uuid, from.uuid);
            item.isPath = from.isPath;
            keep (item.name, from.name);
            item.selected = from.selected;
            item.selectedPoint = from.selectedPoint;
            item.gravity = from.gravity;
        }
    }
    else
    {
        // Other kinds of child are skipped, so an item's index counts the space objects, not the
        // children.
        for (const auto& child : objects)
            if (child.hasType (IDs::spaceObject))
                readDocument (nextItem(), child, selection);
    }

    // Runs for read and copied items alike: the camera, the engine and the view mode may have
    // changed even when the document has not.
    for (size_t i = 0; i < scene.size; ++i)
    {
        auto& item = scene.items[i];
        // Found once for all the object's live values.
        const auto* chain = engine != nullptr ? engine->getChain (item.uuid) : nullptr;
        Position p { item.document.x, item.document.y, item.document.z };
        if (chain != nullptr)
            AudioEngine::getModulatedPosition (*chain, p.x, p.y, p.z);
        // Taken from the live position, so modulation can move an object in front of another. It
        // stays 0 in the front view, which does not sort.
        item.depth = mode == ViewMode::Isometric ? p.x - p.z : 0.0f;
        // Set from the document again for each capture, because captureObject fades item.colour in
        // the front view and fading a kept value would add up.
        item.colour = item.document.colour;
        if (item.isPath)
            capturePath (item, camera, mode, engine);
        else
            captureObject (item, camera, mode, p, chain);
    }

    // Further back (smaller x - z) first, so nearer objects lie over them.
    scene.order.resize (scene.size);
    // Only indices are sorted; the items keep the tree's order. At x 0.2, z 0.8 the depth is -0.6,
    // drawn before x 0.8, z 0.2 with 0.6. The front view keeps the tree's order, later objects on
    // top.
    std::iota (scene.order.begin(), scene.order.end(), 0);
    if (mode == ViewMode::Isometric)
        std::sort (scene.order.begin(), scene.order.end(),
                   [&items = scene.items] (int a, int b) { return items[(size_t) a].depth < items[(size_t) b].depth; });
}

// Collects what depends on neither the camera nor the engine, which is the part capture can copy
// from another scene. A field added here must be copied there as well.
void ObjectRenderer::readDocument (Item& item, const juce::ValueTree& object, const SelectionManager& selection) const
{
    auto& d = item.document;
    d.type = object[IDs::type];
    d.x = object[IDs::posX];
    d.y = object[IDs::posY];
    d.z = object[IDs::posZ];
    d.colour = getObjectColour (object);
    item.uuid = object[IDs::uuid].toString();
    item.isPath = isPath (object);
    item.name = object[IDs::name].toString();
    // Stands for the name in the look digests, so a changed name shows as a changed look without
    // the text being compared.
    d.nameHash = (juce::uint64) item.name.hashCode64();
    item.selected = selection.isSelected (item.uuid);
    // -1 means no point. The selection's index is taken only for a selected path, since the
    // selection may belong to another object.
    item.selectedPoint = item.isPath && item.selected ? selection.getSelectedPointIndex() : -1;
    // Without the property the strength is 0, which draws no rings; paths get 0 as well.
    item.gravity = ! item.isPath && object.hasProperty (IDs::gravity) ? (float) object[IDs::gravity] : 0.0f;
    // An item that held a path before keeps its old points and travellers when it now holds an
    // object; captureObject does not read them.
    if (item.isPath)
        readPathDocument (d, object, item.uuid);
}

void ObjectRenderer::readPathDocument (Item::Document& d, const juce::ValueTree& path, const juce::String& uuid)
{
    // Cleared rather than replaced, so the list can reuse its storage when the document is read
    // again.
    d.points.clear();
    for (const auto& point : SpaceObject::getPathPointsInOrder (path))
        d.points.push_back ({ (float) point[IDs::posX], (float) point[IDs::posY], (float) point[IDs::posZ] });

    // Objects travelling along this path are found among the space's objects.
    d.travellers.clear();
    // Goes through the path's siblings, so a path outside a tree has no travellers. Only their ids
    // are kept, because their positions along the path change from frame to frame.
    for (const auto& object : path.getParent())
        if (object[IDs::linkedPathUUID].toString() == uuid)
            d.travellers.push_back (object[IDs::uuid].toString());
}

// Works out the object's place on the screen, then a digest and a pixel area for the body and for
// the overlay separately, so either can change alone. A value that alters the drawing has to enter
// its digest, and its extent the area, or a change would go unseen.
void ObjectRenderer::captureObject (Item& item, const CanvasCamera& camera, ViewMode mode, Position p,
                                    const AudioEngine::ObjectChain* chain) const
{
    item.centre = camera.modelToScreen (p.x, p.y, p.z, mode);
    item.diameter = getObjectDiameter (p.z, camera.zoom, mode);
    // Fades with depth: full alpha at z 0, 0.65 of it at z 0.5 and 0.3 at z 1.
    if (mode != ViewMode::Isometric)
        item.colour = item.colour.withMultipliedAlpha (1.0f - 0.7f * p.z);

    const float radius = item.diameter / 2.0f;
    const auto cx = item.centre.x, cy = item.centre.y;

    // The body: the disc with its glow and selection ring, the name below, the gravity rings.
    Digest body;
    // The position is part of the look: an object that only moves must count as changed too.
    body.add (cx).add (cy).add (item.diameter).add (item.colour).add ((int) item.selected);
    // A strength too weak to be drawn enters as 0, so its changes do not count as a new look.
    body.add (item.document.nameHash).add (gravityDrawn (item.gravity) ? item.gravity : 0.0f);
    item.bodyLook = body.get();
    auto bodyArea = around (item.centre, discReach (item.diameter));
    // The same limit of 20 pixels as in paintObject; the extra pixel is the margin paintName gives
    // its sprite.
    if (item.diameter > 20.0f && item.name.isNotEmpty())
        bodyArea = bodyArea.getUnion (nameBox (cx, cy, item.diameter).expanded (1.0f));
    if (gravityDrawn (item.gravity))
        bodyArea = bodyArea.getUnion (around (item.centre, gravityReach (radius, item.gravity)));
    item.bodyArea = pixelsOf (bodyArea);

    // The live overlay, as the engine shows it now.
    item.overlay = Item::Overlay::none;
    // The item is reused, so the previous frame's overlay and spectrum have to go even when the
    // object has no chain now.
    item.spectrum = false;
    Digest look;
    juce::Rectangle<float> overlayArea;
    if (chain != nullptr)
    {
        bool showSpectrum = false;
        switch (static_cast<SpaceObjectType> (item.document.type))
        {
            case SpaceObjectType::StepSequencer:
                if (AudioEngine::getStepSequencerInfo (*chain, item.steps))
                {
                    item.overlay = Item::Overlay::steps;
                    showSpectrum = item.steps.isRunning;
                }
                break;
            case SpaceObjectType::GrainCloud:
                if (AudioEngine::getGranularInfo (*chain, item.grains))
                {
                    item.overlay = Item::Overlay::grains;
                    showSpectrum = item.grains.isPlaying;
                }
                break;
            // Takes wave loopers and also unknown stored kinds; without peaks from the engine they
            // get no overlay and no spectrum.
            default:
                if (AudioEngine::getWaveformInfo (*chain, item.waveform) && ! item.waveform.peaks.empty())
                {
                    item.overlay = Item::Overlay::waveform;
                    showSpectrum = item.waveform.isPlaying;
                }
                break;
        }
        // The bands are fetched only when they will be shown. Otherwise they may be left from an
        // earlier frame, and this flag keeps them from being painted.
        item.spectrum = showSpectrum && AudioEngine::getSpectrumData (*chain, item.bands);
    }

    // Each overlay depends on these, so they go in before the values of its own kind.
    look.add ((int) item.overlay).add (cx).add (cy).add (radius).add (item.colour);
    switch (item.overlay)
    {
        case Item::Overlay::steps:
        {
            const auto& s = item.steps;
            // The current step counts only while running, since a stopped ring does not mark it.
            // The two sizes go in ahead of the lists to tell where the pattern ends and the
            // pitches begin.
            look.add (s.numSteps).add (s.isRunning ? s.currentStep : -1).add ((int) s.pattern.size()).add ((int) s.pitches.size());
            for (const bool on : s.pattern)
                look.add ((int) on);
            for (const double pitch : s.pitches)
                look.add ((float) pitch);
            overlayArea = around (item.centre, stepRingReach (radius, &s.pitches));
            break;
        }
        case Item::Overlay::grains:
        {
            const auto& s = item.grains;
            look.add ((int) s.isPlaying).add ((int) s.grains.size());
            // Position and spread are drawn only while playing. Grains are drawn either way, so
            // those still sounding after a stop stay in the look.
            if (s.isPlaying)
                look.add (s.position).add (s.spread);
            for (const auto& grain : s.grains)
                look.add (grain.position).add (grain.progress).add (grain.gainL).add (grain.gainR);
            overlayArea = around (item.centre, granularReach (radius, s.grains));
            break;
        }
        case Item::Overlay::waveform:
        {
            const auto& s = item.waveform;
            // The playhead is drawn only while playing and past 0; -1 stands for no playhead, so a
            // hidden one cannot change the look.
            look.add ((int) s.peaks.size()).add (s.isPlaying && s.playheadPosition > 0.0f ? s.playheadPosition : -1.0f);
            // The limits are those of the loop markers in paintWaveformOverlay: a start of 0.001
            // or less has no marker and enters as 0, an end of 0.999 or more as 1.
            look.add (s.rangeStart > 0.001f ? s.rangeStart : 0.0f).add (s.rangeEnd < 0.999f ? s.rangeEnd : 1.0f);
            look.add (s.peaksVersion); // the peaks themselves change only with their version
            // The envelope is clipped to the disc; the playhead and the loop markers run across it.
            overlayArea = around (item.centre, radius + 1.0f);
            // Adds a box 2 pixels wide for each mark, which matters when one lies at or past the
            // disc's edge. With cx 100 and radius 30, 0.25 is centred on 85 and covers 84 to 86. A
            // hidden playhead uses 0.5, the middle of the disc, and adds nothing.
            for (const auto at : { s.isPlaying && s.playheadPosition > 0.0f ? s.playheadPosition : 0.5f, s.rangeStart, s.rangeEnd })
                overlayArea = overlayArea.getUnion ({ cx - radius + 2.0f * radius * at - 1.0f, cy - radius, 2.0f, 2.0f * radius });
            break;
        }
        case Item::Overlay::none: break;
    }

    if (item.spectrum)
    {
        // The flag says that bands were read; they may still be too quiet for a ring, and then
        // neither look nor area gains anything.
        if (const auto ring = spectrumRing (radius, item.colour, item.bands, numSpectrumBands))
        {
            look.add (ring->radius).add (ring->thickness).add (ring->colour);
            overlayArea = overlayArea.getUnion (around (item.centre, ring->radius + 0.5f * ring->thickness + 1.0f));
        }
    }
    // With neither overlay nor spectrum the area is still empty here, and pixelsOf gives back an
    // empty rectangle.
    item.overlayLook = look.get();
    item.overlayArea = pixelsOf (overlayArea);
}

// Puts the line, the points, the name and the travellers into the body's look and area; a path has
// no overlay. One moving traveller therefore changes the look of the whole path.
void ObjectRenderer::capturePath (Item& item, const CanvasCamera& camera, ViewMode mode, AudioEngine* engine) const
{
    item.points.clear();
    for (const auto& [x, y, z] : item.document.points)
        item.points.push_back (camera.canvasToScreen (projectToCanvas (camera, x, y, z, mode)));

    item.travellers.clear();
    const int n = (int) item.points.size();
    if (engine != nullptr && n >= 2)
    {
        for (const auto& traveller : item.document.travellers)
        {
            float t = 0.0f;
            // A traveller without a position at the moment is left out instead of being shown at
            // the start.
            if (! engine->getPathTraversalPosition (traveller, t))
                continue;

            // Spreads t evenly over the segments, whatever their lengths. With 5 points, t 0.6
            // gives 2.4: 0.4 of the way from point 2 to point 3.
            const float e = (float) (n - 1) * juce::jlimit (0.0f, 1.0f, t);
            // At t 1 the whole part would be the last point, which starts no segment. The cap
            // makes it the end of the last segment: with 5 points e is 4, h is 3 and the fraction
            // is 1.
            const int h = juce::jmin ((int) e, n - 2);
            item.travellers.push_back (item.points[(size_t) h] + (item.points[(size_t) h + 1] - item.points[(size_t) h]) * (e - (float) h));
        }
    }

    Digest look;
    look.add (item.colour).add ((int) item.selected).add (item.selectedPoint).add (item.document.nameHash);
    juce::Rectangle<float> area;
    for (const auto& p : item.points)
    {
        look.add (p.x).add (p.y);
        // The first point starts the area, and the later ones widen it.
        area = area.isEmpty() ? around (p, pathPointReach) : area.getUnion (around (p, pathPointReach));
    }
    // Marks the end of the points: three points without travellers must not give the same sequence
    // as two points and one traveller.
    look.add (-1);
    for (const auto& p : item.travellers)
    {
        look.add (p.x).add (p.y);
        area = area.getUnion (around (p, travellerRadius + 1.0f));
    }
    if (n > 0 && item.name.isNotEmpty())
        area = area.getUnion (pathNameBox (item.points.front()).expanded (1.0f));
    item.bodyLook = look.get();
    // paintItemPath draws nothing without points, not even the name, so there is nothing to
    // repaint.
    item.bodyArea = n > 0 ? pixelsOf (area) : juce::Rectangle<int>();
    // The item may have held an object with an overlay before, and its old area would still be
    // tested against the clip.
    item.overlayLook = 0;
    item.overlayArea = {};
}

//==============================================================================================
void ObjectRenderer::paint (juce::Graphics& g, const Scene& scene) const
{
    // Body and overlay are painted together, so it is enough that one of them meets the clip. An
    // item whose areas are both empty, such as one with a NaN position, is not painted.
    const auto meetsClip = [&g] (const Item& item) {
        return (! item.bodyArea.isEmpty() && g.clipRegionIntersects (item.bodyArea))
               || (! item.overlayArea.isEmpty() && g.clipRegionIntersects (item.overlayArea));
    };

    // Two passes over the same order: paths lie under the objects whatever their depth.
    for (const auto index : scene.order)
        if (const auto& item = scene.items[(size_t) index]; item.isPath && meetsClip (item))
            paintItemPath (g, item);

    for (const auto index : scene.order)
        if (const auto& item = scene.items[(size_t) index]; ! item.isPath && meetsClip (item))
            paintItemObject (g, item);
}

// Paints from the bottom up: disc and name, gravity rings, overlay, spectrum ring. It takes the
// captured values as they are and does not ask the engine again.
void ObjectRenderer::paintItemObject (juce::Graphics& g, const Item& item) const
{
    const auto cx = item.centre.x, cy = item.centre.y, radius = item.diameter / 2.0f;
    paintObject (g, cx, cy, item.diameter, item.colour, item.name, item.selected);
    paintGravityField (g, cx, cy, radius, item.colour, item.gravity);

    switch (item.overlay)
    {
        case Item::Overlay::steps:
            paintStepSequencerOverlay (g, cx, cy, radius, item.colour, item.steps.numSteps, &item.steps.pattern,
                                       &item.steps.pitches, item.steps.currentStep, item.steps.isRunning);
            break;
        case Item::Overlay::grains:
            paintGranularOverlay (g, cx, cy, radius, item.colour, item.grains.grains, item.grains.position,
                                  item.grains.spread, item.grains.isPlaying);
            break;
        case Item::Overlay::waveform:
            paintWaveformOverlay (g, cx, cy, radius, item.colour, item.waveform.peaks, item.waveform.playheadPosition,
                                  item.waveform.isPlaying, item.waveform.rangeStart, item.waveform.rangeEnd);
            break;
        case Item::Overlay::none: break;
    }

    if (item.spectrum)
        paintSpectrumField (g, cx, cy, radius, item.colour, item.bands, numSpectrumBands, 0.0f);
}

//==============================================================================================
void ObjectRenderer::paintObject (juce::Graphics& g, float cx, float cy, float size, juce::Colour colour,
                                  const juce::String& name, bool selected) const
{
    // Glow, body, selection ring and highlight never change between frames of a still object.
    // The disc keeps the colour's own alpha (the front view's depth fade) under its fixed alphas.
    // Glow and body share their colour, so the body laid over the glow is that colour at the two
    // alphas composed: the glow is filled only around the body and each pixel is blended once,
    // with the same result.
    const auto glowColour = colour.withMultipliedAlpha (0.15f), bodyColour = colour.withMultipliedAlpha (0.8f);
    const float glowAlpha = glowColour.getFloatAlpha(), bodyAlpha = bodyColour.getFloatAlpha();
    // For an opaque colour the alphas are 0.15 and 0.8, together 0.8 + 0.15 * 0.2 = 0.83. Faded to
    // half they are 0.075 and 0.4, together 0.445.
    const auto bodyOverGlow = colour.withAlpha (bodyAlpha + glowAlpha * (1.0f - bodyAlpha));
    const auto ringColour = selectionRingColour.withAlpha (0.8f), highlightColour = markColour.withAlpha (0.3f);

    // The leading number keeps this drawing's keys apart from the others, which begin with 2 to 7.
    // The position is left out, so equal discs in different places share a key.
    const auto key = SpriteCache::Key().add (1).add (colour).add (size).add ((int) selected);
    // Draws around the x and y it is given, which inside a sprite are not the screen position.
    const auto drawn = [=] (juce::Graphics& sg, float x, float y) {
        const float l = x - size / 2.0f, t = y - size / 2.0f, glow = 0.3f * size;
        juce::Path ring;
        ring.addEllipse (l - glow, t - glow, size + 2.0f * glow, size + 2.0f * glow);
        ring.addEllipse (l, t, size, size);
        // With even-odd filling the inner ellipse becomes a hole, which leaves the body's pixels
        // to the next fill.
        ring.setUsingNonZeroWinding (false);
        sg.setColour (glowColour);
        canvasshapes::fillPath (sg, ring);

        sg.setColour (bodyOverGlow);
        fillEllipse (sg, { l, t, size, size });

        if (selected)
        {
            sg.setColour (ringColour);
            drawCircle (sg, x, y, size / 2.0f + 3.0f, 2.0f);
        }

        sg.setColour (highlightColour);
        fillCircle (sg, x, y, 0.2f * size);
    };
    // A disc that changes size as it moves is not kept: written straight into the frame.
    const auto written = [=, this] (juce::Graphics& dg, float x, float y) {
        // Writes to the target's pixels, not through dg, so a target must be set when this runs
        // and the clip has to be handed over by hand.
        auto& frame = *sprites.getTarget();
        const auto clip = dg.getClipBounds();
        const float r = size / 2.0f;
        frame.fillRing (clip, x, y, r, r + 0.3f * size, glowColour);
        // The inner radius of -1 leaves no hole, to match the full ellipse filled in the sprite
        // version.
        frame.fillRing (clip, x, y, -1.0f, r, bodyOverGlow);
        // The same ring as drawCircle with radius r + 3 and thickness 2 above. The two versions
        // must stay alike, or a disc would change its look when its size begins to move.
        if (selected)
            frame.fillRing (clip, x, y, r + 2.0f, r + 4.0f, ringColour);
        frame.fillRing (clip, x, y, -1.0f, 0.2f * size, highlightColour);
    };
    // The same reach captureObject uses, so the sprite does not extend past the repainted area.
    const float extent = discReach (size);
    sprites.draw (g, key, cx, cy, extent, extent, drawn, written);

    // The name is a sprite of its own, so selecting or recolouring the disc leaves it as it is.
    // Its height grows with the disc, 9 at size 30, and stops at 11 from a size of about 37.
    if (size > 20.0f)
        paintName (g, name, nameBox (cx, cy, size), nameColour, juce::jmin (0.3f * size, 11.0f), juce::Justification::centredTop);
}

void ObjectRenderer::paintGravityField (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                        float strength) const
{
    if (! gravityDrawn (strength))
        return;

    const auto key = SpriteCache::Key().add (2).add (colour).add (radius).add (strength);
    const float extent = gravityReach (radius, strength);
    sprites.draw (g, key, cx, cy, extent, [radius, colour, strength] (juce::Graphics& sg, float x, float y) {
        // Radius 30 at strength 0.5 gives rings at 39, 48 and 57 with alphas 0.15, 0.075 and 0.05.
        // withAlpha replaces the colour's own alpha, so the front view's depth fade does not reach
        // them.
        for (int k = 1; k <= 3; ++k)
        {
            sg.setColour (colour.withAlpha (0.3f * strength / (float) k));
            drawCircle (sg, x, y, radius + radius * (float) k * 0.6f * strength, 1.0f + strength);
        }
    });
}

void ObjectRenderer::paintSpectrumField (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                         const float* bands, int numBands, float) const
{
    // The same call as in captureObject, so what is drawn here is what the area was measured for.
    const auto ring = spectrumRing (radius, colour, bands, numBands);
    if (! ring)
        return;

    // It changes every frame, so no sprite of it is kept; written into a frame directly.
    if (auto* frame = sprites.getTarget())
    {
        // The line lies half its thickness to either side of the radius. Writing to the frame goes
        // round g, so its clip is passed along.
        frame->fillRing (g.getClipBounds(), cx, cy, ring->radius - 0.5f * ring->thickness, ring->radius + 0.5f * ring->thickness,
                         ring->colour);
        return;
    }
    g.setColour (ring->colour);
    drawCircle (g, cx, cy, ring->radius, ring->thickness);
}

//==============================================================================================
void ObjectRenderer::paintWaveformOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                           const std::vector<float>& peaks, float playhead, bool playing,
                                           float rangeStart, float rangeEnd) const
{
    // Two peaks at least: the envelope spaces them over n - 1 steps.
    if (peaks.size() < 2 || radius < 8.0f)
        return;

    const float left = cx - radius, width = 2.0f * radius;

    // The envelope, clipped to the disc, in one colour; it changes only with the sample or the size.
    SpriteCache::Key shape;
    // Radius and peaks alone make the shape. Each fill colour is added to a copy of this key,
    // which gives the unplayed and the played envelope a sprite each.
    shape.add (3).add (radius);
    for (const auto peak : peaks)
        shape.add (peak);
    // Makes the drawing function for one fill colour. It holds the peaks by reference, so it must
    // not be kept beyond this call.
    const auto envelope = [&peaks, radius] (juce::Colour fill) {
        return [&peaks, radius, fill] (juce::Graphics& sg, float x, float y) {
            const float l = x - radius, w = 2.0f * radius, amplitude = 0.75f * radius;
            const auto n = peaks.size();
            // n peaks span n - 1 steps: 5 peaks at radius 30 stand 15 pixels apart, the first and
            // last on the disc's edges.
            const float step = w / (float) (n - 1);

            juce::Path path;
            path.preallocateSpace ((int) (2 * n + 4) * 3);
            path.startNewSubPath (l, y);
            for (size_t j = 0; j < n; ++j)
                path.lineTo (l + (float) j * step, y - amplitude * peaks[j]);
            path.lineTo (l + w, y);
            // Goes back along the mirrored lower edge, which closes the shape. The test comes
            // before the decrement, so the unsigned index reaches 0 without wrapping.
            for (size_t j = n; j-- > 0;)
                path.lineTo (l + (float) j * step, y + amplitude * peaks[j]);
            path.closeSubPath();

            juce::Graphics::ScopedSaveState discClip (sg);
            juce::Path disc;
            disc.addEllipse (l, y - radius, w, w);
            // The disc's box first, so the disc's own clip is built over its height only.
            sg.reduceClipRegion (disc.getBounds().getSmallestIntegerContainer());
            // The envelope is as wide as the disc, and high peaks near the sides would stick out
            // of the circle without this.
            sg.reduceClipRegion (disc);
            sg.setColour (fill);
            sg.fillPath (path);
        };
    };

    const auto unplayed = colour.brighter (0.3f).withAlpha (0.45f);
    // The whole envelope goes down in the unplayed colour first; the played part is then blended
    // over its left side.
    sprites.draw (g, SpriteCache::Key (shape).add (unplayed), cx, cy, radius + 1.0f, envelope (unplayed));

    if (playing && playhead > 0.0f)
    {
        const float px = left + width * playhead;
        {
            // This clip ends with the block; the playhead line drawn afterwards would otherwise
            // lose part of its right half.
            juce::Graphics::ScopedSaveState playedClip (g);
            const int x0 = (int) std::floor (left);
            // Rounds outwards to whole pixels: left 70.4 and px 85.4 clip from 70 to 86. The extra
            // row covers a disc that starts between two pixels.
            g.reduceClipRegion (x0, (int) std::floor (cy - radius), (int) std::ceil (px) - x0, (int) std::ceil (width) + 1);
            const auto played = colour.brighter (0.5f).withAlpha (0.7f);
            sprites.draw (g, SpriteCache::Key (shape).add (played), cx, cy, radius + 1.0f, envelope (played));
        }
        g.setColour (markColour.withAlpha (0.9f));
        drawLine (g, px, cy - radius, px, cy + radius, 1.5f);
    }

    if (rangeStart > 0.001f || rangeEnd < 0.999f)
    {
        g.setColour (colour.brighter (0.8f).withAlpha (0.4f));
        if (rangeStart > 0.001f)
            drawLine (g, left + width * rangeStart, cy - radius, left + width * rangeStart, cy + radius, 1.0f);
        if (rangeEnd < 0.999f)
            drawLine (g, left + width * rangeEnd, cy - radius, left + width * rangeEnd, cy + radius, 1.0f);
    }
}

void ObjectRenderer::paintStepSequencerOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                                int numSteps, const std::vector<bool>* pattern,
                                                const std::vector<double>* pitches, int currentStep, bool running) const
{
    // Also keeps the division by numSteps in angleOf away from 0.
    if (numSteps <= 0 || radius < 6.0f)
        return;

    // The ring changes only when the sequencer steps or its pattern changes.
    SpriteCache::Key key;
    // As in captureObject, the current step counts only while running, so a stopped sequencer
    // keeps one sprite.
    key.add (5).add (colour).add (radius).add (numSteps).add (running ? currentStep : -1);
    key.add ((int) (pattern != nullptr)).add ((int) (pitches != nullptr));
    if (pattern != nullptr)
        for (const bool on : *pattern)
            key.add ((int) on);
    if (pitches != nullptr)
        for (const double pitch : *pitches)
            key.add ((float) pitch);

    // Takes the same pitches as the drawing, because a high one pushes its dot and halo outwards.
    const float extent = stepRingReach (radius, pitches);

    sprites.draw (g, key, cx, cy, extent, [&, radius, colour, numSteps, currentStep, running] (juce::Graphics& sg, float ox, float oy) {
        const float dot = juce::jmax (2.0f, 0.08f * radius);
        const float ring = 0.85f * radius;
        // Without a pattern, or past its end, a step counts as off, so the pattern may be shorter
        // than numSteps.
        const auto isOn = [pattern] (int i) { return pattern != nullptr && i < (int) pattern->size() && (*pattern)[(size_t) i]; };
        const auto angleOf = [numSteps] (int i) { return juce::MathConstants<float>::twoPi * (float) i / (float) numSteps; };

        for (int i = 0; i < numSteps; ++i)
        {
            // The quarter turn back puts step 0 at twelve o'clock; y grows downwards, so the steps
            // run clockwise. Of 8 steps, step 2 has theta 0 and lies at three o'clock.
            const float theta = angleOf (i) - juce::MathConstants<float>::halfPi;
            float offset = 0.0f;
            // A pitch of 11 moves the dot out by 0.15 of the radius, a negative one moves it
            // inwards. Steps without a pitch stay on the ring.
            if (pitches != nullptr && i < (int) pitches->size())
                offset = (float) (*pitches)[(size_t) i] / 11.0f * radius * 0.15f;
            const float x = ox + std::cos (theta) * (ring + offset);
            const float y = oy + std::sin (theta) * (ring + offset);
            const bool current = running && i == currentStep;

            // The halo goes first, so that the step's own dot lies over it.
            if (current)
            {
                sg.setColour (markColour.withAlpha (0.5f));
                fillCircle (sg, x, y, 2.0f * dot);
            }

            if (isOn (i))
            {
                sg.setColour (current ? colour.brighter (1.0f).withAlpha (0.95f) : colour.brighter (0.7f).withAlpha (0.7f));
                fillCircle (sg, x, y, current ? 1.5f * dot : dot);
            }
            else
            {
                sg.setColour (colour.withAlpha (0.25f));
                drawCircle (sg, x, y, dot, 1.0f);
            }
        }

        // A single step would be its own neighbour and draw a full circle, hence at least two.
        if (pattern != nullptr && numSteps > 1)
        {
            // JUCE arc angles run clockwise from twelve o'clock, as the steps do.
            juce::Path arcs;
            // Joins neighbouring steps that are both on, the last one with the first. angleOf (k +
            // 1) does not wrap: of 8 steps, the last arc runs from 315 to 360 degrees instead of
            // back to 0. The arcs keep to the plain ring, without the pitch offsets.
            for (int k = 0; k < numSteps; ++k)
                if (isOn (k) && isOn ((k + 1) % numSteps))
                    arcs.addCentredArc (ox, oy, ring, ring, 0.0f, angleOf (k), angleOf (k + 1), true);

            if (! arcs.isEmpty())
            {
                sg.setColour (colour.withAlpha (0.15f));
                strokePath (sg, arcs, 1.0f);
            }
        }
    });
}

// Drawn straight into g without sprites, since the grains move from frame to frame. Grains still
// left after a stop are drawn without the arc and the position dot.
void ObjectRenderer::paintGranularOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                           const std::vector<AudioEngine::GrainSnapshotInfo>& grains, float position,
                                           float spread, bool playing) const
{
    if (radius < 6.0f)
        return;

    const float twoPi = juce::MathConstants<float>::twoPi, halfPi = juce::MathConstants<float>::halfPi;

    if (playing)
    {
        // Measured from three o'clock, as cos and sin need it. The arc below counts from twelve,
        // so it adds the quarter turn again.
        const float phi = twoPi * position - halfPi;
        const float arcRadius = 0.92f * radius;
        juce::Path arc;
        // The spread reaches to both sides of the position: 0.25 gives 45 degrees each way, 1 the
        // full circle.
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, phi + halfPi - spread * juce::MathConstants<float>::pi,
                           phi + halfPi + spread * juce::MathConstants<float>::pi, true);
        g.setColour (colour.withAlpha (0.25f));
        strokePath (g, arc, 2.0f);

        const float dot = juce::jmax (2.0f, 0.05f * radius);
        g.setColour (colour.withAlpha (0.5f));
        fillCircle (g, cx + std::cos (phi) * arcRadius, cy + std::sin (phi) * arcRadius, dot);

        // Playing without a grain yet: a fainter dot further in marks the position where the
        // grains would be.
        if (grains.empty())
        {
            g.setColour (colour.withAlpha (0.3f));
            fillCircle (g, cx + std::cos (phi) * 0.75f * radius, cy + std::sin (phi) * 0.75f * radius, dot);
            return;
        }
    }
    else if (grains.empty())
    {
        return;
    }

    const float base = juce::jmax (1.5f, 0.04f * radius);
    for (const auto& grain : grains)
    {
        // The balance of the two gains turns the grain a little: only right at gain 1 shifts it
        // 0.15 radians, about 9 degrees, clockwise.
        const float angle = twoPi * grain.position - halfPi + (grain.gainR - grain.gainL) * 0.15f;
        // A grain starts at 0.7 of the radius and travels out to 0.95 as its progress goes from 0
        // to 1.
        const float distance = 0.7f * radius + 0.25f * radius * grain.progress;
        // 0 at both ends of the grain and 1 halfway, so it fades in and out: alpha runs from 0.2
        // to 0.9 and the dot from 0.7 to 1.3 of base. granularReach uses the same formulas.
        const float envelope = (1.0f - std::cos (twoPi * grain.progress)) * 0.5f;
        g.setColour (colour.brighter (0.5f * envelope).withAlpha (0.2f + 0.7f * envelope));
        fillCircle (g, cx + std::cos (angle) * distance, cy + std::sin (angle) * distance, (0.7f + 0.6f * envelope) * base);
    }
}

//==============================================================================================
void ObjectRenderer::paintPathObject (juce::Graphics& g, const CanvasCamera& camera, const juce::ValueTree& path,
                                      juce::Colour colour, bool selected, ViewMode mode, AudioEngine* engine,
                                      int selectedPointIndex) const
{
    // Fills one item by hand, the way capture would, but with the colour and selection given by
    // the caller. The frame is not closed here.
    Item item;
    item.uuid = path[IDs::uuid].toString();
    item.isPath = true;
    item.colour = colour;
    item.name = path[IDs::name].toString();
    item.document.nameHash = (juce::uint64) item.name.hashCode64();
    // Needs the uuid set above, by which the path's travellers are found.
    readPathDocument (item.document, path, item.uuid);
    item.selected = selected;
    item.selectedPoint = selectedPointIndex;
    capturePath (item, camera, mode, engine);
    paintItemPath (g, item);
}

void ObjectRenderer::paintItemPath (juce::Graphics& g, const Item& item) const
{
    const auto& screen = item.points;
    if (screen.empty())
        return;

    const auto colour = item.colour;
    const bool selected = item.selected;
    const int selectedPointIndex = item.selectedPoint;

    // The line and its points change only with the path, the camera and the selection: one
    // sprite, placed by the centre of their box.
    auto low = screen.front(), high = screen.front();
    // Finds the box around the points, whose centre is the sprite's anchor.
    for (const auto& p : screen)
    {
        low = { juce::jmin (low.x, p.x), juce::jmin (low.y, p.y) };
        high = { juce::jmax (high.x, p.x), juce::jmax (high.y, p.y) };
    }
    const juce::Rectangle<float> box (low, high);
    const auto centre = box.getCentre();
    SpriteCache::Key key;
    key.add (4).add (colour).add ((int) selected).add (selected ? selectedPointIndex : -1).add ((int) screen.size());
    // Offsets from the centre instead of positions: a path that is only shifted on the screen can
    // keep its sprite, while zooming or moving one point makes a new one.
    for (const auto& p : screen)
        key.add (p.x - centre.x).add (p.y - centre.y);

    const auto paintLineAndPoints = [&] (juce::Graphics& sg, float x, float y) {
        // Carries the points from their place on the screen to the centre the sprite is drawn
        // around.
        const auto shift = juce::Point<float> (x, y) - centre;
        // A single point has no line but still gets its dot below.
        if (screen.size() >= 2)
        {
            juce::Path line;
            line.startNewSubPath (screen.front() + shift);
            for (size_t k = 1; k < screen.size(); ++k)
                line.lineTo (screen[k] + shift);
            sg.setColour (colour.withAlpha (selected ? 0.7f : 0.4f));
            strokePath (sg, line, selected ? 2.5f : 2.0f);
        }

        for (size_t k = 0; k < screen.size(); ++k)
        {
            const auto p = screen[k] + shift;
            if (! selected)
            {
                sg.setColour (colour.withAlpha (0.9f));
                fillCircle (sg, p.x, p.y, 4.0f);
            }
            else if ((int) k == selectedPointIndex)
            {
                sg.setColour (pointRingColour.withAlpha (0.9f));
                drawCircle (sg, p.x, p.y, 11.0f, 2.0f);
                sg.setColour (colour);
                fillCircle (sg, p.x, p.y, 8.0f);
            }
            else
            {
                sg.setColour (pointRingColour.withAlpha (0.3f));
                drawCircle (sg, p.x, p.y, 7.0f, 1.5f);
                sg.setColour (colour.withAlpha (0.7f));
                fillCircle (sg, p.x, p.y, 5.0f);
            }
        }
    };
    // The selected point's ring ends 11 + 1 = 12 pixels from the point, within the 13 added here.
    // That margin also gives an upright or level line a sprite of some width, though its box has
    // none.
    sprites.draw (g, key, centre.x, centre.y, 0.5f * box.getWidth() + pathPointReach,
                  0.5f * box.getHeight() + pathPointReach, paintLineAndPoints);

    if (item.name.isNotEmpty())
        paintName (g, item.name, pathNameBox (screen[0]), colour.withAlpha (0.8f), 11.0f, juce::Justification::centred);

    // Drawn after the line and the name, so the dots lie over both. Colour and size are the same
    // for each dot, so the key is a bare number and one sprite serves them.
    for (const auto& dot : item.travellers)
        sprites.draw (g, SpriteCache::Key().add (6), dot.x, dot.y, travellerRadius + 1.0f, [this] (juce::Graphics& sg, float x, float y) {
            sg.setColour (markColour.withAlpha (0.6f));
            fillCircle (sg, x, y, travellerRadius);
        });
}

void ObjectRenderer::paintName (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box,
                                juce::Colour colour, float fontHeight, juce::Justification justification) const
{
    if (name.isEmpty())
        return;

    // Shortened with an ellipsis when it does not fit.
    const auto key = SpriteCache::Key()
                         .add (7)
                         .add ((juce::uint64) name.hashCode64())
                         .add (box.getWidth())
                         .add (box.getHeight())
                         .add (colour)
                         .add (fontHeight)
                         .add (justification.getFlags());
    // The key holds the box's size but not its place, so a name that moves keeps its sprite. The
    // box is moved to the sprite's own centre for the drawing.
    sprites.draw (g, key, box.getCentreX(), box.getCentreY(), 0.5f * box.getWidth() + 1.0f, 0.5f * box.getHeight() + 1.0f,
                  [this, &name, box, colour, fontHeight, justification] (juce::Graphics& sg, float x, float y) {
                      sg.setColour (colour);
                      sg.setFont (juce::Font (fontHeight));
                      texts.draw (sg, name, box.withCentre ({ x, y }), justification);
                  });
}

//==============================================================================================
juce::String ObjectRenderer::hitTest (juce::Point<float> canvasPoint, const CanvasCamera& camera,
                                      const juce::ValueTree& objects, ViewMode mode, AudioEngine* engine) const
{
    // The object with the nearest centre wins, not the one drawn on top. bestDistance means
    // nothing until best is set.
    juce::String best;
    float bestDistance = 0.0f;

    for (const auto& object : objects)
    {
        // Paths are left to hitTestPaths.
        if (! object.hasType (IDs::spaceObject) || isPath (object))
            continue;

        const auto p = getLivePosition (object, engine);
        const auto centre = projectToCanvas (camera, p.x, p.y, p.z, mode);
        // In canvas units, so the zoom plays no part here; the depth factor is that of
        // getObjectDiameter, 3 at z 0 and 0.4 at z 1.
        const float r = mode == ViewMode::Isometric ? objectHitRadius : (3.0f - 2.6f * p.z) * objectHitRadius;
        const float d = centre.getDistanceSquaredFrom (canvasPoint);
        if (d < r * r && (best.isEmpty() || d < bestDistance))
        {
            best = object[IDs::uuid].toString();
            bestDistance = d;
        }
    }

    return best;
}

juce::String ObjectRenderer::hitTestPaths (juce::Point<float> canvasPoint, const CanvasCamera& camera,
                                           const juce::ValueTree& objects, ViewMode mode,
                                           const SelectionManager& selection, int& pointIndex) const
{
    // Set before anything is tested, so a hit on a line, on an unselected path or on nothing
    // leaves it at -1.
    pointIndex = -1;
    const float pointRadius2 = pathPointHitRadius * pathPointHitRadius;
    const float segmentRadius2 = pathSegmentHitRadius * pathSegmentHitRadius;

    // Points of selected paths come first, even over other objects.
    for (const auto& object : objects)
    {
        if (! object.hasType (IDs::spaceObject) || ! isPath (object) || ! selection.isSelected (object[IDs::uuid]))
            continue;
        // Counts path points only; children of other kinds do not shift the index.
        int ordinal = 0;
        for (const auto& child : object)
        {
            if (! child.hasType (IDs::pathPoint))
                continue;
            // The first point within reach is taken, even if a later one is nearer.
            if (pointPosition (camera, child, mode).getDistanceSquaredFrom (canvasPoint) < pointRadius2)
            {
                pointIndex = ordinal;
                return object[IDs::uuid].toString();
            }
            ++ordinal;
        }
    }

    // The second pass takes the paths in the tree's order and returns the first that is hit.
    std::vector<juce::Point<float>> points;
    for (const auto& object : objects)
    {
        if (! object.hasType (IDs::spaceObject) || ! isPath (object))
            continue;

        const auto uuid = object[IDs::uuid].toString();
        points.clear();
        for (const auto& child : object)
            if (child.hasType (IDs::pathPoint))
                points.push_back (pointPosition (camera, child, mode));

        // The points of selected paths were tested above and missed, so only their segments
        // remain.
        if (! selection.isSelected (uuid))
            for (const auto& p : points)
                if (p.getDistanceSquaredFrom (canvasPoint) < pointRadius2)
                    return uuid;

        // Written as k + 1 < size because size - 1 would wrap round to a huge number for a path
        // without points.
        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto a = points[k], b = points[k + 1];
            const auto ab = b - a;
            const float length2 = ab.x * ab.x + ab.y * ab.y;
            auto nearest = a;
            // Two points in the same place give no direction and would divide by 0; the distance
            // to a is used then.
            if (length2 > 0.0001f)
            {
                const auto aq = canvasPoint - a;
                // Drops the point onto the line and keeps it between the ends. From (0, 0) to (10,
                // 0), the point (13, 4) gives 130 / 100 = 1.3, held at 1: the nearest is the end,
                // with a squared distance of 9 + 16 = 25.
                nearest = a + ab * juce::jlimit (0.0f, 1.0f, (aq.x * ab.x + aq.y * ab.y) / length2);
            }
            if (nearest.getDistanceSquaredFrom (canvasPoint) < segmentRadius2)
                return uuid;
        }
    }

    return {};
}
