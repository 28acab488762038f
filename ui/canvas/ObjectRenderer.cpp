#include "ui/canvas/ObjectRenderer.h"

#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "ui/canvas/CanvasShapes.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int pathType = 3;
const juce::Colour pathDefaultColour (0xff00ced1);
const juce::Colour selectionRingColour (0x4433aaff);
const juce::Colour pointRingColour (0xff00aaee);
const juce::Colour nameColour (0xffeeeeee);
constexpr int numSpectrumBands = 64;

struct ObjInfo
{
    juce::ValueTree object;
    float x, y, z;
    float depth;
};

struct PointInfo
{
    int index;
    float x, y, z;
};

bool isPath (const juce::ValueTree& object)
{
    return (int) object[IDs::type] == pathType;
}

juce::Point<float> projectToCanvas (const CanvasCamera& camera, float x, float y, float z, ViewMode mode)
{
    return mode == ViewMode::Isometric ? camera.modelToCanvas (x, y, z) : camera.modelToCanvasOrtho (x, y);
}

juce::Point<float> pointPosition (const CanvasCamera& camera, const juce::ValueTree& point, ViewMode mode)
{
    return projectToCanvas (camera, point[IDs::posX], point[IDs::posY], point[IDs::posZ], mode);
}

using canvasshapes::drawCircle;
using canvasshapes::fillCircle;
using canvasshapes::fillEllipse;
using canvasshapes::strokePath;

void drawLine (juce::Graphics& g, float x1, float y1, float x2, float y2, float thickness)
{
    canvasshapes::drawLine (g, { x1, y1, x2, y2 }, thickness);
}

} // namespace

//==============================================================================================
juce::Colour ObjectRenderer::getColourForType (int type) const
{
    switch (type)
    {
        case 0: return juce::Colour (0xff00bfff);
        case 1: return juce::Colour (0xffff00ff);
        case 2: return juce::Colour (0xffffd700);
        case 3: return pathDefaultColour;
        default: return juce::Colour (0xffaaaaaa);
    }
}

juce::Colour ObjectRenderer::getObjectColour (const juce::ValueTree& object) const
{
    const auto text = object[IDs::colour].toString();
    if (text.isNotEmpty())
        return juce::Colour::fromString (text);
    return isPath (object) ? pathDefaultColour : getColourForType (object[IDs::type]);
}

ObjectRenderer::Position ObjectRenderer::getLivePosition (const juce::ValueTree& object, AudioEngine* engine)
{
    Position p { object[IDs::posX], object[IDs::posY], object[IDs::posZ] };
    if (engine != nullptr)
        engine->getModulatedPosition (object[IDs::uuid].toString(), p.x, p.y, p.z);
    return p;
}

float ObjectRenderer::getObjectDiameter (float z, float zoom, ViewMode mode)
{
    return mode == ViewMode::Isometric ? 60.0f * zoom : (3.0f - 2.6f * z) * 60.0f * zoom;
}

//==============================================================================================
void ObjectRenderer::paint (juce::Graphics& g, const juce::Rectangle<int>&, const CanvasCamera& camera,
                            const juce::ValueTree& objects, const SelectionManager& selection, ViewMode mode,
                            AudioEngine* engine) const
{
    std::vector<ObjInfo> infos;
    infos.reserve ((size_t) objects.getNumChildren());

    for (const auto& child : objects)
    {
        if (! child.hasType (IDs::spaceObject))
            continue;
        const auto p = getLivePosition (child, engine);
        infos.push_back ({ child, p.x, p.y, p.z, mode == ViewMode::Isometric ? p.x - p.z : 0.0f });
    }

    // Further back (smaller x - z) first, so nearer objects lie over them.
    if (mode == ViewMode::Isometric)
        std::sort (infos.begin(), infos.end(), [] (const ObjInfo& a, const ObjInfo& b) { return a.depth < b.depth; });

    for (const auto& info : infos)
    {
        if (! isPath (info.object))
            continue;
        const auto uuid = info.object[IDs::uuid].toString();
        const bool selected = selection.isSelected (uuid);
        paintPathObject (g, camera, info.object, getObjectColour (info.object), selected, mode, engine,
                         selected ? selection.getSelectedPointIndex() : -1);
    }

    for (const auto& info : infos)
    {
        if (isPath (info.object))
            continue;

        const auto uuid = info.object[IDs::uuid].toString();
        const auto centre = camera.modelToScreen (info.x, info.y, info.z, mode);
        const float diameter = getObjectDiameter (info.z, camera.zoom, mode);
        auto colour = getObjectColour (info.object);
        if (mode != ViewMode::Isometric)
            colour = colour.withMultipliedAlpha (1.0f - 0.7f * info.z);

        paintObject (g, centre.x, centre.y, diameter, colour, info.object[IDs::name].toString(), selection.isSelected (uuid));

        const float radius = diameter / 2.0f;
        if (info.object.hasProperty (IDs::gravity))
            paintGravityField (g, centre.x, centre.y, radius, colour, info.object[IDs::gravity]);

        if (engine != nullptr)
            paintObjectOverlays (g, info.object, centre.x, centre.y, radius, colour, *engine);
    }

    sprites.endFrame();
    texts.endFrame();
}

void ObjectRenderer::paintObjectOverlays (juce::Graphics& g, const juce::ValueTree& object, float cx, float cy,
                                          float radius, juce::Colour colour, AudioEngine& engine) const
{
    const auto uuid = object[IDs::uuid].toString();
    bool showSpectrum = false;

    switch ((int) object[IDs::type])
    {
        case 1:
        {
            AudioEngine::StepSequencerInfo info;
            if (engine.getStepSequencerInfo (uuid, info))
            {
                paintStepSequencerOverlay (g, cx, cy, radius, colour, info.numSteps, &info.pattern, &info.pitches,
                                           info.currentStep, info.isRunning);
                showSpectrum = info.isRunning;
            }
            break;
        }
        case 2:
        {
            AudioEngine::GranularInfo info;
            if (engine.getGranularInfo (uuid, info))
            {
                paintGranularOverlay (g, cx, cy, radius, colour, info.grains, info.position, info.spread, info.isPlaying);
                showSpectrum = info.isPlaying;
            }
            break;
        }
        default:
        {
            AudioEngine::WaveformInfo info;
            if (engine.getWaveformInfo (uuid, info) && ! info.peaks.empty())
            {
                paintWaveformOverlay (g, cx, cy, radius, colour, info.peaks, info.playheadPosition, info.isPlaying,
                                      info.rangeStart, info.rangeEnd);
                showSpectrum = info.isPlaying;
            }
            break;
        }
    }

    if (showSpectrum)
        paintSpectrumRing (g, uuid, cx, cy, radius, colour, engine);
}

void ObjectRenderer::paintSpectrumRing (juce::Graphics& g, const juce::String& uuid, float cx, float cy, float radius,
                                        juce::Colour colour, AudioEngine& engine) const
{
    float bands[numSpectrumBands] {};
    if (engine.getSpectrumData (uuid, bands))
        paintSpectrumField (g, cx, cy, radius, colour, bands, numSpectrumBands, 0.0f);
}

//==============================================================================================
void ObjectRenderer::paintObject (juce::Graphics& g, float cx, float cy, float size, juce::Colour colour,
                                  const juce::String& name, bool selected) const
{
    const float left = cx - size / 2.0f, top = cy - size / 2.0f;

    // Glow, body, selection ring and highlight never change between frames of a still object.
    // The disc keeps the colour's own alpha (the front view's depth fade) under its fixed alphas.
    // Glow and body share their colour, so the body laid over the glow is that colour at the two
    // alphas composed: the glow is filled only around the body and each pixel is blended once,
    // with the same result.
    const auto glowColour = colour.withMultipliedAlpha (0.15f), bodyColour = colour.withMultipliedAlpha (0.8f);
    const float glowAlpha = glowColour.getFloatAlpha(), bodyAlpha = bodyColour.getFloatAlpha();
    const auto bodyOverGlow = colour.withAlpha (bodyAlpha + glowAlpha * (1.0f - bodyAlpha));
    const auto ringColour = selectionRingColour.withAlpha (0.8f), highlightColour = juce::Colours::white.withAlpha (0.3f);

    const auto key = SpriteCache::Key().add (1).add (colour).add (size).add ((int) selected);
    const auto drawn = [=] (juce::Graphics& sg, float x, float y)
    {
        const float l = x - size / 2.0f, t = y - size / 2.0f, glow = 0.3f * size;
        juce::Path ring;
        ring.addEllipse (l - glow, t - glow, size + 2.0f * glow, size + 2.0f * glow);
        ring.addEllipse (l, t, size, size);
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
    const auto written = [=, this] (juce::Graphics& dg, float x, float y)
    {
        auto& frame = *sprites.getTarget();
        const auto clip = dg.getClipBounds();
        const float r = size / 2.0f;
        frame.fillRing (clip, x, y, r, r + 0.3f * size, glowColour);
        frame.fillRing (clip, x, y, -1.0f, r, bodyOverGlow);
        if (selected)
            frame.fillRing (clip, x, y, r + 2.0f, r + 4.0f, ringColour);
        frame.fillRing (clip, x, y, -1.0f, 0.2f * size, highlightColour);
    };
    const float extent = 0.8f * size + 5.0f;
    sprites.draw (g, key, cx, cy, extent, extent, drawn, written);

    if (size > 20.0f)
        paintName (g, name, { left, top + 0.7f * size, size, 16.0f }, nameColour, juce::jmin (0.3f * size, 11.0f),
                   juce::Justification::centredTop);
}

void ObjectRenderer::paintGravityField (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                        float strength) const
{
    if (! (strength > 0.01f))
        return;

    const auto key = SpriteCache::Key().add (2).add (colour).add (radius).add (strength);
    const float extent = radius + radius * 1.8f * strength + 0.5f * (1.0f + strength) + 2.0f;
    sprites.draw (g, key, cx, cy, extent, [radius, colour, strength] (juce::Graphics& sg, float x, float y)
    {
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
    if (radius < 6.0f || numBands < 1 || bands == nullptr)
        return;

    float sum = 0.0f;
    for (int i = 0; i < numBands; ++i)
        sum += bands[i];
    if (! (sum >= 0.001f))
        return;

    const float mean = sum / (float) numBands;
    const float alpha = 0.8f * mean;
    if (alpha <= 0.02f)
        return;

    // It changes every frame, so no sprite of it is kept; written into a frame directly.
    const auto ringColour = colour.brighter (0.3f).withAlpha (juce::jmin (alpha, 0.4f));
    const float ringRadius = radius + radius * mean * 0.8f, thickness = 2.0f * mean + 1.0f;
    if (auto* frame = sprites.getTarget())
    {
        frame->fillRing (g.getClipBounds(), cx, cy, ringRadius - 0.5f * thickness, ringRadius + 0.5f * thickness, ringColour);
        return;
    }
    g.setColour (ringColour);
    drawCircle (g, cx, cy, ringRadius, thickness);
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
    shape.add (3).add (radius);
    for (const auto peak : peaks)
        shape.add (peak);
    const auto envelope = [&peaks, radius] (juce::Colour fill)
    {
        return [&peaks, radius, fill] (juce::Graphics& sg, float x, float y)
        {
            const float l = x - radius, w = 2.0f * radius, amplitude = 0.75f * radius;
            const auto n = peaks.size();
            const float step = w / (float) (n - 1);

            juce::Path path;
            path.preallocateSpace ((int) (2 * n + 4) * 3);
            path.startNewSubPath (l, y);
            for (size_t j = 0; j < n; ++j)
                path.lineTo (l + (float) j * step, y - amplitude * peaks[j]);
            path.lineTo (l + w, y);
            for (size_t j = n; j-- > 0;)
                path.lineTo (l + (float) j * step, y + amplitude * peaks[j]);
            path.closeSubPath();

            juce::Graphics::ScopedSaveState discClip (sg);
            juce::Path disc;
            disc.addEllipse (l, y - radius, w, w);
            // The disc's box first, so the disc's own clip is built over its height only.
            sg.reduceClipRegion (disc.getBounds().getSmallestIntegerContainer());
            sg.reduceClipRegion (disc);
            sg.setColour (fill);
            sg.fillPath (path);
        };
    };

    const auto unplayed = colour.brighter (0.3f).withAlpha (0.45f);
    sprites.draw (g, SpriteCache::Key (shape).add (unplayed), cx, cy, radius + 1.0f, envelope (unplayed));

    if (playing && playhead > 0.0f)
    {
        const float px = left + width * playhead;
        {
            juce::Graphics::ScopedSaveState playedClip (g);
            const int x0 = (int) std::floor (left);
            g.reduceClipRegion (x0, (int) std::floor (cy - radius), (int) std::ceil (px) - x0, (int) std::ceil (width) + 1);
            const auto played = colour.brighter (0.5f).withAlpha (0.7f);
            sprites.draw (g, SpriteCache::Key (shape).add (played), cx, cy, radius + 1.0f, envelope (played));
        }
        g.setColour (juce::Colours::white.withAlpha (0.9f));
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
    if (numSteps <= 0 || radius < 6.0f)
        return;

    // The ring changes only when the sequencer steps or its pattern changes.
    SpriteCache::Key key;
    key.add (5).add (colour).add (radius).add (numSteps).add (running ? currentStep : -1);
    key.add ((int) (pattern != nullptr)).add ((int) (pitches != nullptr));
    if (pattern != nullptr)
        for (const bool on : *pattern)
            key.add ((int) on);
    if (pitches != nullptr)
        for (const double pitch : *pitches)
            key.add ((float) pitch);

    // Out to the farthest dot's halo: the ring, the largest pitch offset and twice the dot radius.
    float largestOffset = 0.0f;
    if (pitches != nullptr)
        for (const double pitch : *pitches)
            largestOffset = juce::jmax (largestOffset, (float) pitch / 11.0f * radius * 0.15f);
    const float extent = 0.85f * radius + largestOffset + 2.0f * juce::jmax (2.0f, 0.08f * radius) + 2.0f;

    sprites.draw (g, key, cx, cy, extent, [&, radius, colour, numSteps, currentStep, running] (juce::Graphics& sg, float ox, float oy)
    {
        const float dot = juce::jmax (2.0f, 0.08f * radius);
        const float ring = 0.85f * radius;
        const auto isOn = [pattern] (int i) { return pattern != nullptr && i < (int) pattern->size() && (*pattern)[(size_t) i]; };
        const auto angleOf = [numSteps] (int i) { return juce::MathConstants<float>::twoPi * (float) i / (float) numSteps; };

        for (int i = 0; i < numSteps; ++i)
        {
            const float theta = angleOf (i) - juce::MathConstants<float>::halfPi;
            float offset = 0.0f;
            if (pitches != nullptr && i < (int) pitches->size())
                offset = (float) (*pitches)[(size_t) i] / 11.0f * radius * 0.15f;
            const float x = ox + std::cos (theta) * (ring + offset);
            const float y = oy + std::sin (theta) * (ring + offset);
            const bool current = running && i == currentStep;

            if (current)
            {
                sg.setColour (juce::Colours::white.withAlpha (0.5f));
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

        if (pattern != nullptr && numSteps > 1)
        {
            // JUCE arc angles run clockwise from twelve o'clock, as the steps do.
            juce::Path arcs;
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

void ObjectRenderer::paintGranularOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                                           const std::vector<AudioEngine::GrainSnapshotInfo>& grains, float position,
                                           float spread, bool playing) const
{
    if (radius < 6.0f)
        return;

    const float twoPi = juce::MathConstants<float>::twoPi, halfPi = juce::MathConstants<float>::halfPi;

    if (playing)
    {
        const float phi = twoPi * position - halfPi;
        const float arcRadius = 0.92f * radius;
        juce::Path arc;
        arc.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, phi + halfPi - spread * juce::MathConstants<float>::pi,
                           phi + halfPi + spread * juce::MathConstants<float>::pi, true);
        g.setColour (colour.withAlpha (0.25f));
        strokePath (g, arc, 2.0f);

        const float dot = juce::jmax (2.0f, 0.05f * radius);
        g.setColour (colour.withAlpha (0.5f));
        fillCircle (g, cx + std::cos (phi) * arcRadius, cy + std::sin (phi) * arcRadius, dot);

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
        const float angle = twoPi * grain.position - halfPi + (grain.gainR - grain.gainL) * 0.15f;
        const float distance = 0.7f * radius + 0.25f * radius * grain.progress;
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
    const auto ordered = SpaceObject::getPathPointsInOrder (path);
    if (ordered.empty())
        return;

    std::vector<juce::Point<float>> screen;
    screen.reserve (ordered.size());
    for (const auto& point : ordered)
        screen.push_back (camera.canvasToScreen (pointPosition (camera, point, mode)));

    // The line and its points change only with the path, the camera and the selection: one
    // sprite, placed by the centre of their box.
    auto low = screen.front(), high = screen.front();
    for (const auto& p : screen)
    {
        low = { juce::jmin (low.x, p.x), juce::jmin (low.y, p.y) };
        high = { juce::jmax (high.x, p.x), juce::jmax (high.y, p.y) };
    }
    const juce::Rectangle<float> box (low, high);
    const auto centre = box.getCentre();
    SpriteCache::Key key;
    key.add (4).add (colour).add ((int) selected).add (selected ? selectedPointIndex : -1).add ((int) screen.size());
    for (const auto& p : screen)
        key.add (p.x - centre.x).add (p.y - centre.y);

    const auto paintLineAndPoints = [&] (juce::Graphics& sg, float x, float y)
    {
        const auto shift = juce::Point<float> (x, y) - centre;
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
    // The largest point, its ring and the line's width reach 13 pixels past the points.
    sprites.draw (g, key, centre.x, centre.y, 0.5f * box.getWidth() + 13.0f, 0.5f * box.getHeight() + 13.0f, paintLineAndPoints);

    const auto name = path[IDs::name].toString();
    if (name.isNotEmpty())
    {
        paintName (g, name, juce::Rectangle<int> ((int) screen[0].x - 30, (int) screen[0].y - 20, 60, 16).toFloat(),
                   colour.withAlpha (0.8f), 11.0f, juce::Justification::centred);
    }

    if (engine == nullptr || screen.size() < 2)
        return;

    // Objects travelling along this path, found among the space's objects.
    const auto objects = path.getParent();
    const auto pathUuid = path[IDs::uuid].toString();
    const int n = (int) screen.size();
    for (const auto& object : objects)
    {
        if (object[IDs::linkedPathUUID].toString() != pathUuid)
            continue;
        float t = 0.0f;
        if (! engine->getPathTraversalPosition (object[IDs::uuid].toString(), t))
            continue;

        const float e = (float) (n - 1) * juce::jlimit (0.0f, 1.0f, t);
        const int h = juce::jmin ((int) e, n - 2);
        const auto dot = screen[(size_t) h] + (screen[(size_t) h + 1] - screen[(size_t) h]) * (e - (float) h);
        sprites.draw (g, SpriteCache::Key().add (6), dot.x, dot.y, 6.0f, [] (juce::Graphics& sg, float x, float y)
        {
            sg.setColour (juce::Colours::white.withAlpha (0.6f));
            fillCircle (sg, x, y, 5.0f);
        });
    }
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
    sprites.draw (g, key, box.getCentreX(), box.getCentreY(), 0.5f * box.getWidth() + 1.0f, 0.5f * box.getHeight() + 1.0f,
                  [this, &name, box, colour, fontHeight, justification] (juce::Graphics& sg, float x, float y)
                  {
                      sg.setColour (colour);
                      sg.setFont (juce::Font (fontHeight));
                      texts.draw (sg, name, box.withCentre ({ x, y }), justification);
                  });
}

//==============================================================================================
juce::String ObjectRenderer::hitTest (juce::Point<float> canvasPoint, const CanvasCamera& camera,
                                      const juce::ValueTree& objects, ViewMode mode, AudioEngine* engine) const
{
    juce::String best;
    float bestDistance = 0.0f;

    for (const auto& object : objects)
    {
        if (! object.hasType (IDs::spaceObject) || isPath (object))
            continue;

        const auto p = getLivePosition (object, engine);
        const auto centre = projectToCanvas (camera, p.x, p.y, p.z, mode);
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
    pointIndex = -1;
    const float pointRadius2 = pathPointHitRadius * pathPointHitRadius;
    const float segmentRadius2 = pathSegmentHitRadius * pathSegmentHitRadius;

    // Points of selected paths come first, even over other objects.
    for (const auto& object : objects)
    {
        if (! object.hasType (IDs::spaceObject) || ! isPath (object) || ! selection.isSelected (object[IDs::uuid]))
            continue;
        int ordinal = 0;
        for (const auto& child : object)
        {
            if (! child.hasType (IDs::pathPoint))
                continue;
            if (pointPosition (camera, child, mode).getDistanceSquaredFrom (canvasPoint) < pointRadius2)
            {
                pointIndex = ordinal;
                return object[IDs::uuid].toString();
            }
            ++ordinal;
        }
    }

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

        if (! selection.isSelected (uuid))
            for (const auto& p : points)
                if (p.getDistanceSquaredFrom (canvasPoint) < pointRadius2)
                    return uuid;

        for (size_t k = 0; k + 1 < points.size(); ++k)
        {
            const auto a = points[k], b = points[k + 1];
            const auto ab = b - a;
            const float length2 = ab.x * ab.x + ab.y * ab.y;
            auto nearest = a;
            if (length2 > 0.0001f)
            {
                const auto aq = canvasPoint - a;
                nearest = a + ab * juce::jlimit (0.0f, 1.0f, (aq.x * ab.x + aq.y * ab.y) / length2);
            }
            if (nearest.getDistanceSquaredFrom (canvasPoint) < segmentRadius2)
                return uuid;
        }
    }

    return {};
}
