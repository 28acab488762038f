#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's commands. The second hex digit from the right groups them: session, edit,
    view, application, help, quit. */
namespace CommandIDs
{
enum : juce::CommandID
{
    newSession = 0x100001,
    openSession = 0x100002,
    saveSession = 0x100003,
    saveSessionAs = 0x100004,

    undo = 0x100010,
    redo = 0x100011,
    copy = 0x100012,
    paste = 0x100013,
    deleteSelected = 0x100014,
    selectAllObjects = 0x100015,

    zoomIn = 0x100020,
    zoomOut = 0x100021,
    fitToWindow = 0x100022,
    toggleInspector = 0x100023,
    toggleGrid = 0x100024,

    showAbout = 0x100030,
    showPreferences = 0x100031,

    openHelp = 0x100040,
    openGettingStarted = 0x100041,
    showKeyboardShortcuts = 0x100042,
    reportBug = 0x100043,
    visitWebsite = 0x100044,

    quit = 0x100050
};
} // namespace CommandIDs
