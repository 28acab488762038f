#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace juce
{
/** Rectangles in test messages as their text, not as bytes. */
inline void PrintTo (const Rectangle<int>& r, std::ostream* os) { *os << r.toString(); }
} // namespace juce

/** Just enough of X11 for tests to find top-level windows by title and ask them to close, as a
    window manager would. */
namespace x11test
{
/** Creates the atoms a window manager would have created. On a bare X server JUCE finds none of
    them, leaves its windows without WM_PROTOCOLS and ignores close requests; call this before
    the first window opens. The returned object keeps a connection open: an X server that loses
    its last client resets and forgets every atom. */
std::shared_ptr<void> internWindowManagerAtoms();

/** Ids of the windows on the current display whose title equals `title` and that are mapped and
    viewable; empty without a display. A window that was made but never shown, or was hidden on
    its way out, is not a window a user could see or click. */
std::vector<unsigned long> findWindowsNamed (const juce::String& title);

/** A window as the screen shows it: its id and its bounds in screen coordinates. */
struct ShownWindow
{
    unsigned long id = 0;
    juce::Rectangle<int> bounds;

    bool operator== (const ShownWindow& other) const { return id == other.id && bounds == other.bounds; }
};

/** The viewable windows titled `title`, with where they lie on the screen. */
std::vector<ShownWindow> findShownWindowsNamed (const juce::String& title);

/** Waits until exactly one viewable window is titled `title`, `accept` takes it, and neither its id
    nor its bounds changed between two polls: a window that is being replaced or moved while an
    application starts is not one to click into. Empty when none settled within `timeoutMs`. */
std::optional<ShownWindow> waitForSettledWindow (const juce::String& title, int timeoutMs,
                                                 std::function<bool (const ShownWindow&)> accept = {});

/** Hears the top-level windows made and mapped on the display from its construction on, as a
    window manager would; override-redirect windows (menus, tooltips) are left out. */
class TopLevelMaps
{
public:
    TopLevelMaps();
    ~TopLevelMaps();

    /** The ids of the windows mapped so far, in the order they were mapped (a window mapped
        twice is listed twice). */
    std::vector<unsigned long> mapped();

    /** The ids of the windows made so far, in the order they were made; a window that can
        show nothing (an application's hidden message window) is left out while it lives. */
    std::vector<unsigned long> created();

    /** One map of a window: where it lay when it was mapped, and every place and size it was
        given between its making and that map, in order (its making's own place left out, a place
        given twice in a row listed once). A window placed before it is put on the display is
        given one place, the one it is mapped at; a window the display held before that was
        placed a piece at a time, and a window manager granting those pieces one by one can
        leave the window at any of them. */
    struct Mapping
    {
        unsigned long id = 0;
        juce::Rectangle<int> bounds;
        std::vector<juce::Rectangle<int>> placesBefore;
    };

    /** Every map heard so far, in order. */
    std::vector<Mapping> mappings();

private:
    void* display = nullptr;
    std::vector<unsigned long> seen, made;
    std::vector<Mapping> maps;
    std::map<unsigned long, juce::Rectangle<int>> places;                       // of every top-level window
    std::map<unsigned long, std::vector<juce::Rectangle<int>>> placesBeforeMap; // of those not mapped now
};

/** What the screen shows of a window, in RGB; an invalid image when it cannot be read. */
juce::Image grabWindow (unsigned long window);

/** Where a window lies on the screen while it is mapped and viewable. */
std::optional<juce::Rectangle<int>> shownBounds (unsigned long window);

/** How a window tells a window manager whose tool window it is: the window it is transient for
    (WM_TRANSIENT_FOR, 0 for none) and the name of its _NET_WM_WINDOW_TYPE (empty for none). */
struct Ownership
{
    unsigned long transientFor = 0;
    juce::String type;
};
Ownership ownershipOf (unsigned long window);

/** Sends WM_DELETE_WINDOW to the window, as pressing its close button does. */
bool requestClose (unsigned long window);

/** Closes every window titled `title`, as a user dismissing an alert would. A close request
    that arrives while the window is still being set up goes unheard, so it is asked again every
    half second; true once no such window is left, false when one still is after `timeoutMs`. */
bool closeWindowsNamed (const juce::String& title, int timeoutMs);

/** Hears, as a window manager would, the requests to bring a window to the front
    (_NET_ACTIVE_WINDOW messages to the root window) made from its construction on. */
class ActivationRequests
{
public:
    ActivationRequests();
    ~ActivationRequests();

    /** True once a request for `window` has been heard, within the time given. */
    bool waitFor (unsigned long window, int timeoutMs);

private:
    void* display = nullptr;
    unsigned long activeWindowAtom = 0;
};

/** A small window of the test's own at the screen's top-left, which takes the keyboard focus
    from the application as another application's window does when the user turns to it. */
class OtherWindow
{
public:
    OtherWindow();
    ~OtherWindow();

    /** Takes the keyboard focus; true once the display says this window has it. */
    bool takeFocus();

private:
    void* display = nullptr;
    unsigned long window = 0;
};

/** Polls until `predicate` holds or `timeoutMs` passes. */
template <typename Predicate>
bool waitFor (Predicate&& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}
} // namespace x11test
