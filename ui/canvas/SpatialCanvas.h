#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/SelectionManager.h"
#include "model/SpaceObjectType.h"
#include "ui/canvas/BackgroundImageLoader.h"
#include "ui/canvas/CanvasCamera.h"
#include "ui/canvas/CanvasFrame.h"
#include "ui/canvas/GridRenderer.h"
#include "ui/canvas/ObjectRenderer.h"
#include "ui/canvas/TreeChangeCounter.h"
#include "ui/shell/FrameClock.h"

#include <vector>

class AudioEngine;
class Composition;
class SessionManager;

/** The room of the active space, drawn in the front or the isometric view with its background
    image, grid, objects, paths and live overlays, and edited with the mouse, keys and drops.
    It owns the selection that the rest of the interface shares. Message thread only. */
class SpatialCanvas : public juce::Component,
                      public juce::Timer,
                      public juce::FileDragAndDropTarget,
                      private juce::ValueTree::Listener,
                      private SelectionManager::Listener
{
public:
    SpatialCanvas (Composition&, AudioEngine&, SessionManager&);
    ~SpatialCanvas() override;

    SelectionManager& getSelectionManager() noexcept { return selectionManager; }

    // Operations of the commands and buttons ----------------------------------------------------
    void zoomIn();
    void zoomOut();
    void fitToWindow();
    void setGridVisible (bool);
    bool isGridVisible() const noexcept { return gridVisible; }
    /** Flips between the front and the isometric view, each returning to the camera it was left with. */
    void toggleViewMode();
    ViewMode getViewMode() const noexcept { return viewMode; }
    const CanvasCamera& getCamera() const noexcept { return camera; }

    /** Removes the selected objects of the active space in one undo step "Delete Objects". */
    void deleteSelectedObjects();
    /** Adds an object of a kind at a screen position of the canvas in one undo step "Add Object"
        and selects it alone (the context menu's "Add" items). */
    void addObjectAt (SpaceObjectType type, juce::Point<float> screenPosition);
    /** The context menu's answer: 1 wave looper, 2 step sequencer, 3 grain cloud, 4 path; anything
        else does nothing. */
    void handleContextMenuResult (int result, juce::Point<float> screenPosition);

    std::vector<juce::String> getObjectsInScreenRect (juce::Rectangle<float> screenRect);
    void updateObjectPosition (const juce::String& uuid, juce::Point<float> p);

    void saveCameraState();
    void restoreCameraState();

    // Component ------------------------------------------------------------------------------------
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** 60 times a second: reads what the canvas shows (the document, the selection and the
        engine's live state) and asks for the areas that changed since the last frame to be
        repainted; nothing when nothing changed. */
    void timerCallback() override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void paintBackgroundFront (juce::Graphics&, float opacity, int fitMode);
    void paintBackgroundIsometric (juce::Graphics&, float opacity, int fitMode);
    void paintBackgroundImage (juce::Graphics&, const juce::ValueTree& space);

    /** The background image currently shown (invalid when none, unreadable or still being
        decoded), scaled down to what the screen can show. */
    const juce::Image& getBackgroundImage() const noexcept { return backgroundImage; }
    /** Takes up the active space's background image and waits up to the time-out for its
        decode, then shows it (tests). False when the decode has not finished. */
    bool finishBackgroundImageLoad (int timeoutMs);

    /** Audio files a drop turns into wave loopers: the formats the engine reads. */
    static inline const juce::String audioFileExtensions { "wav;aif;aiff;flac;ogg" };

    struct DragStartInfo
    {
        juce::String uuid;
        float x, y, z;
    };

    class ViewToggleButton : public juce::Button
    {
    public:
        ViewToggleButton();
        int mode = 1;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    class CanvasIconButton : public juce::Button
    {
    public:
        CanvasIconButton (const juce::String& name, int iconKind);
        const int kind;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

private:
    // Runs timerCallback with the window's other live displays (see FrameClock).
    juce::SharedResourcePointer<FrameClock> frameClock;
    struct CameraMemory
    {
        float zoom = 1.0f, panX = 0.0f, panY = 0.0f;
        bool valid = false;
    };

    juce::ValueTree getActiveObjects() const;
    /** The active space's "objects" node, created through the undo manager when missing, so an
        add into a space without one is a single undo step. Invalid without an active space. */
    juce::ValueTree getOrCreateActiveObjects();
    juce::ValueTree findObject (const juce::String& uuid) const;
    juce::ValueTree findPathPoint (const juce::String& pathUuid, int ordinal) const;
    /** Adds a node at the end of the active space's objects in its own named undo step, and
        selects it alone. */
    void addObjectNode (juce::ValueTree node, const juce::String& transactionName);
    /** The view's two room axes at a screen point, each clamped to 0..1. */
    juce::Point<float> screenToClampedPlane (juce::Point<float> screenPosition) const;
    void writePlane (juce::ValueTree& node, juce::Point<float> plane) const;
    juce::Point<float> readPlane (const juce::ValueTree& node) const;
    void showContextMenu (juce::Point<float> screenPosition);
    void loadBackgroundImageIfChanged();
    void paintHeightPlane (juce::Graphics&);
    void paintBackdrop (juce::Graphics&);
    void updateBackdrop();
    void paintScene (juce::Graphics&);

    /** Reads what the next frame shows and asks for what changed since the last one to be
        repainted: each changed object or path in its old and new areas, everything when the view
        itself changed. Every frame painted shows what the last refresh read, so whatever was not
        asked for still shows what is true. */
    void refresh();
    void captureOverlays();
    void repaintChanges (bool onlyTheseChanged);
    /** Adds an area to a few gathered, joined to one of them where that is worth it. */
    static void addArea (std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> area);
    static bool worthJoining (juce::Rectangle<int>, juce::Rectangle<int>);

    /** Drops every selected uuid that no longer names an object of the document. */
    void pruneSelection();
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void selectionChanged() override;

    Composition& composition;
    /** Every change of the document, whatever it is and wherever it comes from. */
    TreeChangeCounter documentChanges { composition.getState() };
    AudioEngine& audioEngine;
    SessionManager& sessionManager;
    CanvasCamera camera;
    GridRenderer gridRenderer;
    ObjectRenderer objectRenderer;
    SelectionManager selectionManager;
    ViewMode viewMode = ViewMode::Front;
    CameraMemory cameraMemory[2];
    ViewToggleButton viewToggle;
    CanvasIconButton zoomInButton { "zoomIn", 0 }, zoomOutButton { "zoomOut", 1 }, fitButton { "fit", 2 };

    struct ObjectDrag
    {
        bool active = false;
        juce::String uuid;
    } objectDrag;

    struct PointDrag
    {
        bool active = false;
        juce::String pathUuid;
        int pointIndex = -1;
    } pointDrag;

    juce::Point<float> pointGrabOffset, objectGrabOffset;

    struct XLock
    {
        bool active = false;
        float x = 0.0f;
    } xLock;

    std::vector<DragStartInfo> group;
    float anchorX = 0.0f, anchorY = 0.0f, anchorZ = 0.0f;
    juce::Image backgroundImage;
    juce::String backgroundImagePath;
    BackgroundImageLoader backgroundLoader { BackgroundImageLoader::maxKeptSideForDisplays() };
    bool gridVisible = true;

    juce::uint32 backgroundImageVersion = 0;

    /** The picture being composed, and what lies under the objects: the background colour and
        image and the grid, drawn again only when what they show changes. */
    CanvasFrame frame, backdrop;
    struct BackdropKey
    {
        int width = -1, height = -1; // none drawn yet
        float zoom = 0.0f, panX = 0.0f, panY = 0.0f;
        ViewMode mode = ViewMode::Front;
        bool grid = false;
        juce::uint32 image = 0;
        float opacity = 0.0f;
        int fitMode = 0;
        bool operator== (const BackdropKey&) const = default;
    } backdropKey;
    BackdropKey currentBackdropKey() const;
    /** Gathers the areas the new frame changes into `changed`, given the backdrop now and whether
        the objects were read again; false when it changes everything. */
    bool gatherChanges (const BackdropKey& backdrop, bool objectsRead);

    /** What is drawn beside the objects, as the last refresh read it: the height plane of the
        isometric view (under them) and the rubber band (over them). */
    struct Overlays
    {
        bool plane = false;
        juce::Point<float> planeCorners[4];
        juce::Rectangle<int> planeArea;
        bool band = false;
        juce::Rectangle<float> bandRect;
        juce::Rectangle<int> bandArea;
    };

    /** The frame shown (painted, or asked to be) and the one read before it, whose storage the
        next refresh reuses. */
    ObjectRenderer::Scene shown, previous;
    Overlays shownOverlays, previousOverlays;
    BackdropKey shownBackdrop;
    bool hasShown = false;
    /** What the objects of a frame are read from: the document and the selection, each as of a
        count of its changes, and the active space's objects. While these are as the frame shown
        was read from, a refresh reads only what moves without them (the engine's live state,
        the camera) and a paint reads nothing; once any differs, both read the whole frame. */
    struct Source
    {
        juce::uint64 document = 0, selection = 0;
        juce::ValueTree objects;
        bool operator== (const Source&) const = default;
    };
    Source currentSource() const;
    Source shownSource;
    juce::uint64 selectionChanges = 0;
    /** The engine's count of rendered blocks when the objects were last read, and when that
        count was last seen to move (see refresh). The camera they were read with is the shown
        backdrop's: a refresh that finds it changed always reads them. */
    juce::uint32 readBlocks = 0, blocksMovedAt = 0;
    /** Longer than any device block: a count that has not moved for longer means no blocks are
        coming, and every tick reads the objects again. */
    static constexpr juce::uint32 blocksAwayMs = 250;
    static constexpr size_t maxChangedAreas = 64;
    /** Ticks without a change (a tenth of a second) after which the areas drawn for changes are
        drawn again (see repaintChanges). */
    static constexpr int ticksToSettle = 6;
    std::vector<juce::Rectangle<int>> changed, unsettled;
    int stillTicks = 0;
    juce::RectangleList<int> clipRectangles;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpatialCanvas)
};
