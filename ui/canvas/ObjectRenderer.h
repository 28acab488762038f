#pragma once

#include <juce_graphics/juce_graphics.h>

#include "audio/AudioEngine.h"
#include "model/SelectionManager.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/canvas/SpriteCache.h"
#include "ui/canvas/TextLayoutCache.h"

#include <array>
#include <vector>

/** Draws the objects and paths of a space with their live overlays, and finds what lies under a
    canvas point. Everything drawn comes in as arguments; the renderer keeps only images of shapes
    that repeat between frames and the layouts of names (see SpriteCache, TextLayoutCache). Positions are the live
    (modulated) ones whenever an engine is given and knows the object. */
class ObjectRenderer
{
public:
    /** Hit radius of an object in the isometric view, canvas units (half its drawn diameter at zoom 1). */
    static constexpr float objectHitRadius = 30.0f;
    static constexpr float pathPointHitRadius = 10.0f;
    static constexpr float pathSegmentHitRadius = 8.0f;
    /** Spectrum bands an object's ring is drawn from. */
    static constexpr int numSpectrumBands = 64;

    /** Draws with the colours of the default look-and-feel as it is when the renderer is made. */
    ObjectRenderer();

    void paint (juce::Graphics& g, const juce::Rectangle<int>& bounds, const CanvasCamera& camera,
                const juce::ValueTree& objects, const SelectionManager& selection, ViewMode mode, AudioEngine* engine) const;

    /** One object or path as a frame shows it: every value its drawing uses, read once from the
        document, the selection and the engine, with the area its drawing covers and a digest of
        how it looks. An object is two layers: its body (disc, glow, name, gravity rings) and its
        live overlay (waveform, steps or grains, and the spectrum ring). */
    struct Item
    {
        /** What is read of the document alone (with the uuid, name, selection and gravity
            below), kept for the frames in which the document has not changed (see capture). */
        struct Document
        {
            int type = 0;
            float x = 0.0f, y = 0.0f, z = 0.0f; // the stored position
            juce::Colour colour;
            juce::uint64 nameHash = 0;
            std::vector<std::array<float, 3>> points; // a path's points, in drawing order
            std::vector<juce::String> travellers;     // the objects linked to a path
        } document;

        juce::String uuid;
        bool isPath = false;
        float depth = 0.0f;
        juce::Colour colour;
        juce::String name;
        bool selected = false;

        // An object
        juce::Point<float> centre;
        float diameter = 0.0f;
        float gravity = 0.0f; // 0 without the key
        enum class Overlay
        {
            none,
            steps,
            grains,
            waveform
        } overlay = Overlay::none;
        AudioEngine::StepSequencerInfo steps;
        AudioEngine::GranularInfo grains;
        AudioEngine::WaveformInfo waveform;
        bool spectrum = false; // a spectrum ring is asked for and the engine answered
        float bands[numSpectrumBands] {};

        // A path
        std::vector<juce::Point<float>> points;     // screen positions in drawing order
        std::vector<juce::Point<float>> travellers; // dots of the objects travelling along it
        int selectedPoint = -1;

        juce::uint64 bodyLook = 0, overlayLook = 0; // a path is all body
        juce::Rectangle<int> bodyArea, overlayArea; // in screen pixels; empty when nothing is drawn
    };

    /** The objects and paths of a space as one frame shows them. */
    struct Scene
    {
        std::vector<Item> items; // the "spaceObject" children in child order; only the first `size` are in use
        size_t size = 0;
        std::vector<int> order; // drawing order: further back first in the isometric view
    };

    /** Reads what a frame shows into the scene, reusing its storage. Given `sameDocument`, a
        scene captured from the same document and selection (nothing in either has changed
        since), only the engine's live state and the camera are read again. */
    void capture (Scene& scene, const CanvasCamera& camera, const juce::ValueTree& objects,
                  const SelectionManager& selection, ViewMode mode, AudioEngine* engine,
                  const Scene* sameDocument = nullptr) const;

    /** Draws a captured scene (only what meets the clip). Call endFrame() once the frame is done. */
    void paint (juce::Graphics& g, const Scene& scene) const;

    /** Ends a frame: the caches forget what has not been drawn for a while. */
    void endFrame() const;

    void paintObject (juce::Graphics& g, float cx, float cy, float size, juce::Colour colour, const juce::String& name,
                      bool selected) const;

    void paintPathObject (juce::Graphics& g, const CanvasCamera& camera, const juce::ValueTree& path, juce::Colour colour,
                          bool selected, ViewMode mode, AudioEngine* engine, int selectedPointIndex) const;

    void paintWaveformOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                               const std::vector<float>& peaks, float playhead, bool playing, float rangeStart,
                               float rangeEnd) const;

    void paintStepSequencerOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour, int numSteps,
                                    const std::vector<bool>* pattern, const std::vector<double>* pitches, int currentStep,
                                    bool running) const;

    void paintGranularOverlay (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour,
                               const std::vector<AudioEngine::GrainSnapshotInfo>& grains, float position, float spread,
                               bool playing) const;

    void paintSpectrumField (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour, const float* bands,
                             int numBands, float) const;

    void paintGravityField (juce::Graphics& g, float cx, float cy, float radius, juce::Colour colour, float strength) const;

    juce::Colour getColourForType (int type) const;

    /** While set, the shapes kept as images are written straight into this frame, which the
        Graphics given to paint() must draw into untransformed (see SpriteCache::setTarget). */
    void setTarget (CanvasFrame* frame) noexcept { sprites.setTarget (frame); }

    /** The uuid of the nearest non-path object whose disc holds the canvas point, or "". */
    juce::String hitTest (juce::Point<float> canvasPoint, const CanvasCamera& camera, const juce::ValueTree& objects,
                          ViewMode mode, AudioEngine* engine) const;

    /** The uuid of the path under the canvas point, or "". pointIndex is the ordinal of the hit
        point of a selected path, -1 otherwise. */
    juce::String hitTestPaths (juce::Point<float> canvasPoint, const CanvasCamera& camera, const juce::ValueTree& objects,
                               ViewMode mode, const SelectionManager& selection, int& pointIndex) const;

    /** The colour an object is drawn in: its `colour` text, or its type's colour when empty. */
    juce::Colour getObjectColour (const juce::ValueTree& object) const;

    /** An object's stored position, replaced by the engine's modulated one when it answers. */
    struct Position
    {
        float x, y, z;
    };
    static Position getLivePosition (const juce::ValueTree& object, AudioEngine* engine);

    /** Drawn diameter of an object disc in pixels at a given depth z. */
    static float getObjectDiameter (float z, float zoom, ViewMode mode);

private:
    void readDocument (Item&, const juce::ValueTree& object, const SelectionManager&) const;
    static void readPathDocument (Item::Document&, const juce::ValueTree& path, const juce::String& uuid);
    void captureObject (Item&, const CanvasCamera&, ViewMode, Position, const AudioEngine::ObjectChain*) const;
    void capturePath (Item&, const CanvasCamera&, ViewMode, AudioEngine*) const;
    void paintItemObject (juce::Graphics& g, const Item&) const;
    void paintItemPath (juce::Graphics& g, const Item&) const;

    /** A name in its box in one colour and font height, through a sprite. */
    void paintName (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> box, juce::Colour colour,
                    float fontHeight, juce::Justification justification) const;

    /** The colours of the marks drawn over the objects' own: the selection ring, the ring of a
        selected path point, the names, and the white of highlights, playheads and travellers. */
    const juce::Colour selectionRingColour, pointRingColour, nameColour, markColour;

    /** Shapes and name layouts kept between frames; they change nothing that is drawn. */
    mutable SpriteCache sprites;
    mutable TextLayoutCache texts;
};
