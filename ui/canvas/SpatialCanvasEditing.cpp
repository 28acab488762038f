// Mouse, key and drop editing of the canvas.

#include "ui/canvas/SpatialCanvas.h"

#include "audio/AudioEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/SessionManager.h"
#include "model/Space.h"
#include "model/SpaceObject.h"

#include <map>

namespace
{
// Turns pointer gestures, menu choices, keys and dropped files into changes to the active space's
// object tree and to the selection. mouseDown finds what was hit and records the start of a
// gesture, mouseDrag works from that record, and mouseUp clears it and settles a rubber band.
// Positions pass between the screen and a two-axis plane whose second axis is posY in the front
// view and posZ otherwise. Adding and deleting open their own undo transaction, while drags write
// straight to the tree. When nodes disappear, the tree callback drops selected ids and points that
// no longer exist.
bool isPathNode (const juce::ValueTree& node)
{
    return (int) node[IDs::type] == toInt (SpaceObjectType::Path);
}

juce::Point<float> clampToUnit (juce::Point<float> p)
{
    return { juce::jlimit (0.0f, 1.0f, p.x), juce::jlimit (0.0f, 1.0f, p.y) };
}

bool isSessionFolder (const juce::File& file)
{
    return file.isDirectory() && file.hasFileExtension ("quendo");
}
} // namespace

//==============================================================================================
juce::ValueTree SpatialCanvas::getActiveObjects() const
{
    return composition.getActiveSpaceState().getChildWithName (IDs::objects);
}

// A newly created objects node is recorded in the current undo transaction, so begin the
// transaction before calling this.
juce::ValueTree SpatialCanvas::getOrCreateActiveObjects()
{
    auto space = composition.getActiveSpaceState();
    if (! space.isValid())
        return {};
    return space.getOrCreateChildWithName (IDs::objects, &composition.getUndoManager());
}

juce::ValueTree SpatialCanvas::findObject (const juce::String& uuid) const
{
    if (uuid.isEmpty())
        return {};
    return getActiveObjects().getChildWithProperty (IDs::uuid, uuid);
}

// Counts only pathPoint children, by their order in the tree and not by their stored index: the
// increment runs only after the type test passes. For children point, other, point, ordinal 1
// gives the third child.
juce::ValueTree SpatialCanvas::findPathPoint (const juce::String& pathUuid, int ordinal) const
{
    const auto path = findObject (pathUuid);
    int n = 0;
    for (const auto& child : path)
        if (child.hasType (IDs::pathPoint) && n++ == ordinal)
            return child;
    return {};
}

juce::Point<float> SpatialCanvas::screenToClampedPlane (juce::Point<float> screenPosition) const
{
    return clampToUnit (camera.screenToModelPlane (screenPosition, viewMode));
}

juce::Point<float> SpatialCanvas::readPlane (const juce::ValueTree& node) const
{
    return { node[IDs::posX], node[viewMode == ViewMode::Front ? IDs::posY : IDs::posZ] };
}

// The coordinate the current view does not show keeps its value. The method can be const because a
// ValueTree is a handle to shared data, so the write reaches the node itself.
void SpatialCanvas::writePlane (juce::ValueTree& node, juce::Point<float> plane) const
{
    // Drags bypass the undo manager: one write per key and event.
    node.setProperty (IDs::posX, plane.x, nullptr);
    node.setProperty (viewMode == ViewMode::Front ? IDs::posY : IDs::posZ, plane.y, nullptr);
}

void SpatialCanvas::updateObjectPosition (const juce::String& uuid, juce::Point<float> p)
{
    if (auto object = findObject (uuid); object.isValid())
        writePlane (object, p);
}

void SpatialCanvas::addObjectNode (juce::ValueTree node, const juce::String& transactionName)
{
    // Checked before the transaction begins, so a canvas without an active space leaves no empty
    // undo step.
    if (! composition.getActiveSpaceState().isValid())
        return;

    auto& undo = composition.getUndoManager();
    // The transaction starts before the objects node may be created, so one undo takes back both
    // that node and the new object.
    undo.beginNewTransaction (transactionName);
    getOrCreateActiveObjects().appendChild (node, &undo);
    selectionManager.select (node[IDs::uuid].toString());
}

//==============================================================================================
void SpatialCanvas::mouseDown (const juce::MouseEvent& e)
{
    if (isShowing())
        grabKeyboardFocus();

    if (e.mods.isRightButtonDown())
        return showContextMenu (e.position);

    const auto objects = getActiveObjects();
    if (! objects.isValid())
        return;

    const bool shift = e.mods.isShiftDown();
    const auto canvasPoint = camera.screenToCanvas (e.position);
    const auto plane = camera.screenToModelPlane (e.position, viewMode);

    int pointIndex = -1;
    // Paths are tested before other objects and win where they overlap. A pointIndex still at -1
    // means the path was hit away from its points; that only changes the selection and starts no
    // drag.
    if (const auto path = objectRenderer.hitTestPaths (canvasPoint, camera, objects, viewMode, selectionManager, pointIndex);
        path.isNotEmpty())
    {
        if (pointIndex >= 0)
        {
            if (! selectionManager.isSelected (path))
                selectionManager.select (path);
            selectionManager.selectPoint (pointIndex);
            pointDrag = { true, path, pointIndex };
            // Keeps the distance between pointer and point, so the point does not jump to the
            // pointer on the first drag event.
            pointGrabOffset = plane - readPlane (findPathPoint (path, pointIndex));
        }
        else if (shift)
        {
            selectionManager.toggleSelection (path);
        }
        else
        {
            selectionManager.select (path);
        }
        return;
    }

    const auto uuid = objectRenderer.hitTest (canvasPoint, camera, objects, viewMode, &audioEngine);
    if (uuid.isEmpty())
    {
        if (! shift)
            selectionManager.deselectAll();
        // With Shift the earlier selection stays, and mouseUp adds what the band encloses to it.
        selectionManager.beginRubberBand (e.position);
        return;
    }

    // A plain click leaves the selection alone (a double-click selects); the object can be dragged.
    if (shift)
        selectionManager.toggleSelection (uuid);

    const auto object = objects.getChildWithProperty (IDs::uuid, uuid);
    objectDrag = { true, uuid };
    objectGrabOffset = plane - readPlane (object);
    // The start position is kept in all three axes, and group moves are measured from it.
    anchorX = object[IDs::posX];
    anchorY = object[IDs::posY];
    anchorZ = object[IDs::posZ];
    // Shift in the isometric view holds x at its start value, so the drag moves the object along z
    // only.
    xLock = { viewMode == ViewMode::Isometric && shift, anchorX };

    group.clear();
    // Runs after the Shift toggle above: an object just added to the selection moves with the
    // others, and one just removed moves alone. The group includes the dragged object itself, and
    // stays empty when there is nothing else to move.
    if (selectionManager.isSelected (uuid) && selectionManager.getNumSelected() > 1)
        for (const auto& selected : selectionManager.getSelectedUUIDs())
            if (const auto member = objects.getChildWithProperty (IDs::uuid, selected); member.isValid())
                group.push_back ({ selected, member[IDs::posX], member[IDs::posY], member[IDs::posZ] });
}

void SpatialCanvas::mouseDrag (const juce::MouseEvent& e)
{
    if (pointDrag.active && pointDrag.pathUuid.isNotEmpty() && pointDrag.pointIndex >= 0)
    {
        if (auto point = findPathPoint (pointDrag.pathUuid, pointDrag.pointIndex); point.isValid())
            writePlane (point, clampToUnit (camera.screenToModelPlane (e.position, viewMode) - pointGrabOffset));
        return;
    }

    if (objectDrag.active && objectDrag.uuid.isNotEmpty())
    {
        // The offset comes off before clamping, so the edges stay reachable: with an offset of
        // 0.03, a pointer at 1.05 gives 1.02 and then 1.0, whereas clamping the pointer first
        // would stop the object at 0.97.
        auto n = clampToUnit (camera.screenToModelPlane (e.position, viewMode) - objectGrabOffset);
        // Pressing Shift during the drag also turns the lock on, and it then stays on until
        // mouseUp even if Shift is released.
        if (viewMode == ViewMode::Isometric && e.mods.isShiftDown())
            xLock.active = true;
        if (viewMode == ViewMode::Isometric && xLock.active)
            n.x = xLock.x;

        if (group.empty())
            return updateObjectPosition (objectDrag.uuid, n);

        const bool front = viewMode == ViewMode::Front;
        // Measured from the start of the gesture and not from the last event, so members stopped
        // at an edge regain their spacing. With the anchor at 0.5 and a member at 0.8, dragging to
        // 0.9 puts the member at 1.0 (from 1.2), and dragging back to 0.6 puts it at 0.9.
        const auto delta = n - juce::Point<float> (anchorX, front ? anchorY : anchorZ);
        for (const auto& member : group)
        {
            auto start = juce::Point<float> (member.x, front ? member.y : member.z);
            auto moved = clampToUnit (start + delta);
            if (! front && xLock.active)
                moved.x = member.x;
            updateObjectPosition (member.uuid, moved);
        }
        return;
    }

    if (selectionManager.isRubberBandActive())
    {
        selectionManager.updateRubberBand (e.position);
        refresh();
    }
}

void SpatialCanvas::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before the early return below, so no gesture outlives its button press, whether or
    // not a rubber band was drawn.
    objectDrag = {};
    group.clear();
    xLock.active = false;
    pointDrag = {};

    if (! selectionManager.isRubberBandActive())
        return;

    const auto band = selectionManager.getRubberBandRect();
    selectionManager.endRubberBand();
    refresh();

    // A band of at most 3 pixels both ways counts as a click on empty space, for which mouseDown
    // has already set the selection. A band of 2 by 40 pixels still selects.
    if (band.getWidth() <= 3.0f && band.getHeight() <= 3.0f)
        return;

    const auto found = getObjectsInScreenRect (band);
    if (found.empty())
        return;
    if (e.mods.isShiftDown())
        selectionManager.addToSelection (found);
    else
        selectionManager.selectAll (found);
}

std::vector<juce::String> SpatialCanvas::getObjectsInScreenRect (juce::Rectangle<float> screenRect)
{
    std::vector<juce::String> found;
    for (const auto& object : getActiveObjects())
    {
        if (! object.hasType (IDs::spaceObject))
            continue;
        // Tests the position getLivePosition reports, not the stored properties, and only that one
        // point: an object whose outline merely reaches into the band is not found. The right and
        // bottom edges are exclusive.
        const auto p = ObjectRenderer::getLivePosition (object, &audioEngine);
        const auto s = camera.modelToScreen (p.x, p.y, p.z, viewMode);
        if (s.x >= screenRect.getX() && s.x < screenRect.getRight() && s.y >= screenRect.getY()
            && s.y < screenRect.getBottom())
            found.push_back (object[IDs::uuid].toString());
    }
    return found;
}

void SpatialCanvas::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto objects = getActiveObjects();
    if (! objects.isValid())
        return;

    const bool shift = e.mods.isShiftDown();
    const auto canvasPoint = camera.screenToCanvas (e.position);
    const auto object = objectRenderer.hitTest (canvasPoint, camera, objects, viewMode, &audioEngine);
    int pointIndex = -1;
    const auto path = objectRenderer.hitTestPaths (canvasPoint, camera, objects, viewMode, selectionManager, pointIndex);

    // A point under the pointer comes first, then the path it lies on, then any other object. Only
    // a double-click that hits none of these goes on to add a point.
    if (path.isNotEmpty() && pointIndex >= 0)
    {
        if (! selectionManager.isSelected (path))
            selectionManager.select (path);
        return selectionManager.selectPoint (pointIndex);
    }

    if (const auto hit = path.isNotEmpty() ? path : object; hit.isNotEmpty())
    {
        if (shift)
            selectionManager.toggleSelection (hit);
        else
            selectionManager.select (hit);
        return;
    }

    auto target = findObject (selectionManager.getFirstSelectedUUID());
    if (! target.isValid() || ! isPathNode (target))
        return;

    const auto plane = screenToClampedPlane (e.position);
    // The count of existing points is the next free index: with three points, 0 to 2, the new one
    // gets 3. Appending it last makes its ordinal agree with the index passed to selectPoint.
    const int index = SpaceObject (target).getNumPathPoints();
    juce::ValueTree point (IDs::pathPoint);
    point.setProperty (IDs::pathPointIndex, index, nullptr);
    point.setProperty (IDs::posX, plane.x, nullptr);
    // The axis this view does not show has no pointer value, so it starts in the middle of the 0
    // to 1 range.
    point.setProperty (IDs::posY, viewMode == ViewMode::Front ? plane.y : 0.5f, nullptr);
    point.setProperty (IDs::posZ, viewMode == ViewMode::Front ? 0.5f : plane.y, nullptr);

    auto& undo = composition.getUndoManager();
    undo.beginNewTransaction ("Add Path Point");
    target.appendChild (point, &undo);
    selectionManager.selectPoint (index);
}

//==============================================================================================
void SpatialCanvas::showContextMenu (juce::Point<float> screenPosition)
{
    juce::PopupMenu add;
    add.addItem (1, "Wave Looper");
    add.addItem (2, "Step Sequencer");
    add.addItem (3, "Grain Cloud");
    add.addSeparator();
    add.addItem (4, "Path");

    juce::PopupMenu menu;
    menu.addSubMenu ("Add", add);

    const auto screenArea = localAreaToGlobal (juce::Rectangle<int> (screenPosition.toInt(), screenPosition.toInt()).withSize (1, 1));
    // The menu returns at once and reports later, when the canvas may already be gone, hence the
    // SafePointer.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (screenArea),
                        [safe = juce::Component::SafePointer<SpatialCanvas> (this), screenPosition] (int result) {
                            if (safe != nullptr)
                                safe->handleContextMenuResult (result, screenPosition);
                        });
}

void SpatialCanvas::handleContextMenuResult (int result, juce::Point<float> screenPosition)
{
    // Item ids are the SpaceObjectType values plus one, since a result of 0 means the menu was
    // dismissed. The ids, the enum and the names in addObjectAt must stay in the same order.
    if (result >= 1 && result <= 4)
        addObjectAt (static_cast<SpaceObjectType> (result - 1), screenPosition);
}

void SpatialCanvas::addObjectAt (SpaceObjectType type, juce::Point<float> screenPosition)
{
    static const char* const names[] = { "Wave Looper", "Step Seq", "Grain Cloud", "Path" };
    auto node = SpaceObject::createDefault (names[toInt (type)], type);
    writePlane (node, screenToClampedPlane (screenPosition));

    // A new path gets its first point at its own position. No undo manager is needed because the
    // node is not in the tree yet; appending it records it whole.
    if (type == SpaceObjectType::Path)
        SpaceObject (node).addPathPoint (node[IDs::posX], node[IDs::posY], node[IDs::posZ], nullptr);

    addObjectNode (node, "Add Object");
}

//==============================================================================================
bool SpatialCanvas::keyPressed (const juce::KeyPress& key)
{
    // Mouse buttons are left out of the comparison because JUCE counts them as modifiers. The key
    // is consumed even when nothing is selected.
    if ((key.getKeyCode() == juce::KeyPress::deleteKey || key.getKeyCode() == juce::KeyPress::backspaceKey)
        && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        deleteSelectedObjects();
        return true;
    }
    return false;
}

void SpatialCanvas::deleteSelectedObjects()
{
    auto objects = getActiveObjects();
    if (selectionManager.getNumSelected() == 0 || ! objects.isValid())
        return;

    // Collected first, because removing children while iterating over them would upset the loop.
    std::vector<juce::ValueTree> doomed;
    for (const auto& object : objects)
        if (selectionManager.isSelected (object[IDs::uuid].toString()))
            doomed.push_back (object);

    // Emptied before the removal, so pruneSelection has nothing to do when the removal callbacks
    // arrive.
    selectionManager.deselectAll();
    auto& undo = composition.getUndoManager();
    undo.beginNewTransaction ("Delete Objects");
    Space::removeObjects (objects, doomed, &undo);
}

//==============================================================================================
bool SpatialCanvas::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One usable file is enough to accept the drag; filesDropped skips the rest.
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (isSessionFolder (file) || (! file.isDirectory() && file.hasFileExtension (audioFileExtensions)))
            return true;
    }
    return false;
}

void SpatialCanvas::filesDropped (const juce::StringArray& files, int x, int y)
{
    // A session folder takes over the whole drop: the first one found is loaded and the other
    // files are ignored.
    for (const auto& path : files)
        if (const juce::File file (path); isSessionFolder (file))
            return sessionManager.loadSession (file, nullptr);

    const auto plane = screenToClampedPlane ({ (float) x, (float) y });
    // Each audio file becomes its own object and its own undo step, all at the drop position.
    for (const auto& path : files)
    {
        const juce::File file (path);
        if (file.isDirectory() || ! file.hasFileExtension (audioFileExtensions))
            continue;

        auto node = SpaceObject::createDefault (file.getFileNameWithoutExtension(), SpaceObjectType::WaveLooper);
        writePlane (node, plane);
        node.setProperty (IDs::audioFile, file.getFullPathName(), nullptr);
        addObjectNode (node, "Drop Audio File");
    }
}

//==============================================================================================
void SpatialCanvas::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    pruneSelection();
}

void SpatialCanvas::pruneSelection()
{
    if (selectionManager.getNumSelected() == 0)
        return;

    std::map<juce::String, juce::ValueTree> present;
    // Looks through every space, not just the active one, so a selected object stays selected as
    // long as some space holds it.
    for (const auto& space : composition.getState().getChildWithName (IDs::spaces))
        for (const auto& object : space.getChildWithName (IDs::objects))
            present.emplace (object[IDs::uuid].toString(), object);

    const auto selected = selectionManager.getSelectedUUIDs(); // copy: deselect changes the set
    for (const auto& uuid : selected)
        if (present.count (uuid) == 0)
            selectionManager.deselect (uuid);

    // A selected point that its path no longer has (an undone add) is no longer selected.
    if (const int point = selectionManager.getSelectedPointIndex(); point >= 0)
    {
        const auto found = present.find (selectionManager.getFirstSelectedUUID());
        const int numPoints = found != present.end() ? SpaceObject (found->second).getNumPathPoints() : 0;

        // With point 3 selected, undoing its addition leaves points 0 to 2, and 3 >= 3 clears it.
        // A path that is gone counts as having no points.
        if (point >= numPoints)
            selectionManager.deselectPoint();
    }
}
