/*
 * Looks at and acts on a display's windows through Xlib connections apart from the application's
 * own. The free functions open a connection for one question and close it again, while the classes
 * hold theirs, because events reach only the connection that selected them. Xlib's error handler
 * belongs to the whole process, so the functions that may meet a vanished window swap in one that
 * ignores errors and put the old one back. Where XSync comes before that, it brings late errors in
 * while they are still ignored.
 */
#include "support/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace x11test
{
namespace
{
// Closes the connection on every way out of a function. `display` is null when none could be
// opened, so each user checks it before the first call.
struct Connection
{
    Display* display = XOpenDisplay (nullptr);
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }
};

juce::String titleOf (Display* display, Window window)
{
    XTextProperty text {};
    juce::String title;
    if (XGetWMName (display, window, &text) != 0 && text.value != nullptr)
    {
        title = juce::String::fromUTF8 (reinterpret_cast<const char*> (text.value), (int) text.nitems);
        XFree (text.value);
    }
    return title;
}

/** Where a window lies on the screen, when it is mapped and viewable. */
std::optional<juce::Rectangle<int>> viewableBounds (Display* display, Window window)
{
    // IsViewable asks more than being mapped: a mapped window inside an unmapped frame is not
    // viewable and gives no bounds.
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) == 0 || attributes.map_state != IsViewable)
        return std::nullopt;

    // The attributes place a window relative to its parent, which under a reparenting manager is
    // the frame. Translating the window's own origin to the root gives the screen position: at (5,
    // 25) in a borderless frame at (100, 80) it becomes (105, 105).
    int x = 0, y = 0;
    Window child = 0;
    if (XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
        return std::nullopt;
    return juce::Rectangle<int> (x, y, attributes.width, attributes.height);
}

// Walks the whole tree depth first, since a reparenting manager moves application windows out of
// the root's direct children. The title must match exactly, and the search goes on below a match.
// A window that vanishes meanwhile fails its queries and is passed over with its subtree.
void collect (Display* display, Window window, const juce::String& title, std::vector<ShownWindow>& found)
{
    if (titleOf (display, window) == title)
        if (const auto bounds = viewableBounds (display, window))
            found.push_back ({ window, *bounds });

    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) != 0)
    {
        for (unsigned int i = 0; i < count; ++i)
            collect (display, children[i], title, found);
        if (children != nullptr)
            XFree (children);
    }
}
/** True for a window that can take input but never shows anything (an application's hidden
    message window). A window already gone cannot be asked; it counts as one that showed. */
bool isInputOnly (Display* display, Window window)
{
    // No XSync is needed before the handler goes back: the attributes call waits for its reply, so
    // its error has already arrived.
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    XWindowAttributes attributes {};
    const bool inputOnly = XGetWindowAttributes (display, window, &attributes) != 0 && attributes.c_class == InputOnly;
    XSetErrorHandler (previous);
    return inputOnly;
}
} // namespace

std::shared_ptr<void> internWindowManagerAtoms()
{
    // The shared_ptr<void> keeps the deleter of Connection, so the display closes when the caller
    // drops the last copy.
    auto connection = std::make_shared<Connection>();
    auto& c = *connection;
    if (c.display == nullptr)
        return {};

    // False as the last argument creates an atom that does not exist yet; True would only look it
    // up.
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS" })
        XInternAtom (c.display, name, False);
    XSync (c.display, False);
    return connection;
}

std::vector<ShownWindow> findShownWindowsNamed (const juce::String& title)
{
    std::vector<ShownWindow> found;
    Connection c;
    if (c.display != nullptr)
    {
        // The app replaces its windows while it starts: a window can go between listing and asking about
        // it, and Xlib's default handler would end the test process for that BadWindow.
        const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        collect (c.display, DefaultRootWindow (c.display), title, found);
        XSync (c.display, False);
        XSetErrorHandler (previous);
    }
    return found;
}

std::vector<unsigned long> findWindowsNamed (const juce::String& title)
{
    std::vector<unsigned long> ids;
    for (const auto& window : findShownWindowsNamed (title))
        ids.push_back (window.id);
    return ids;
}

std::optional<ShownWindow> waitForSettledWindow (const juce::String& title, int timeoutMs,
                                                 std::function<bool (const ShownWindow&)> accept)
{
    // `previous` holds the last poll's window and is emptied when a poll finds none, several or
    // one that `accept` refuses. So two polls in a row must agree: bounds A, B, B settle at the
    // third poll, and A, none, A do not settle.
    std::optional<ShownWindow> previous, settled;
    waitFor ([&] {
        const auto windows = findShownWindowsNamed (title);
        std::optional<ShownWindow> current;
        if (windows.size() == 1 && (accept == nullptr || accept (windows.front())))
            current = windows.front();
        // Two empty optionals compare equal, so without has_value() two polls that found nothing
        // would count as a match.
        if (current.has_value() && current == previous)
            settled = current;
        previous = current;
        return settled.has_value();
    },
             timeoutMs);
    return settled;
}

juce::Image grabWindow (unsigned long window)
{
    Connection c;
    if (c.display == nullptr)
        return {};

    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; }); // a window gone
    XWindowAttributes attributes {};
    XImage* shot = nullptr;
    // XGetImage fails on a window that is not viewable or reaches past the screen's edge; `shot`
    // then stays null and the caller gets an invalid image.
    if (XGetWindowAttributes (c.display, window, &attributes) != 0 && attributes.map_state == IsViewable)
        shot = XGetImage (c.display, window, 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height,
                          AllPlanes, ZPixmap);
    XSync (c.display, False);
    XSetErrorHandler (previous);
    if (shot == nullptr)
        return {};

    // Each channel scaled from wherever its mask puts it.
    const auto channel = [] (unsigned long pixel, unsigned long mask) {
        // A mask of 0 has no lowest set bit, so the loop below would never end.
        if (mask == 0)
            return (juce::uint8) 0;
        while ((mask & 1) == 0)
        {
            mask >>= 1;
            pixel >>= 1;
        }
        // The mask, now shifted down, is also the channel's greatest value, which stretches any
        // width to 0..255. With mask 0xF800 a channel value of 31 gives 31 * 255 / 31 = 255, and
        // 16 gives 131.
        return (juce::uint8) ((pixel & mask) * 255 / mask);
    };

    juce::Image image (juce::Image::RGB, shot->width, shot->height, false);
    for (int y = 0; y < shot->height; ++y)
        for (int x = 0; x < shot->width; ++x)
        {
            const auto pixel = XGetPixel (shot, x, y);
            image.setPixelAt (x, y, juce::Colour (channel (pixel, shot->red_mask), channel (pixel, shot->green_mask), channel (pixel, shot->blue_mask)));
        }
    // Frees the pixels along with the structure, so it comes after the last XGetPixel.
    XDestroyImage (shot);
    return image;
}

bool requestClose (unsigned long window)
{
    Connection c;
    if (c.display == nullptr)
        return false;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (c.display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (c.display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window, whatever events it
    // selected. The result tells only that the message was sent, not that the window will close.
    const bool sent = XSendEvent (c.display, window, False, NoEventMask, &event) != 0;
    XFlush (c.display);
    return sent;
}

bool closeWindowsNamed (const juce::String& title, int timeoutMs)
{
    // Set back by a second, so the first poll already passes the 500 ms test and asks without
    // delay.
    auto lastRequest = juce::Time::getMillisecondCounter() - 1000;
    return waitFor ([&] {
        const auto windows = findWindowsNamed (title);
        if (windows.empty())
            return true;
        if (juce::Time::getMillisecondCounter() - lastRequest >= 500)
        {
            // One window is asked at a time, so three windows that each obey at once still need
            // requests at about 0, 500 and 1000 ms; `timeoutMs` has to allow for that.
            requestClose (windows.front());
            lastRequest = juce::Time::getMillisecondCounter();
        }
        return false;
    },
                    timeoutMs);
}

TopLevelMaps::TopLevelMaps()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    // On the root window this mask reports the making, moving, mapping and unmapping of its direct
    // children. The XSync makes the selection take effect before the constructor returns, so a
    // window made right after it is heard.
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    XSync (d, False);
}

TopLevelMaps::~TopLevelMaps()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

std::vector<unsigned long> TopLevelMaps::created()
{
    // mapped() is what reads the waiting events and fills all the lists; its own result is not
    // needed here.
    mapped();
    return made;
}

std::vector<TopLevelMaps::Mapping> TopLevelMaps::mappings()
{
    mapped();
    return maps;
}

std::vector<unsigned long> TopLevelMaps::mapped()
{
    if (auto* d = static_cast<Display*> (display))
    {
        // The round trip brings in every event the server has already sent, and False keeps them
        // in the queue. XNextEvent then never blocks, as it is called only while XPending counts
        // something.
        XSync (d, False);
        while (XPending (d) > 0)
        {
            XEvent event {};
            XNextEvent (d, &event);
            const auto root = DefaultRootWindow (d);
            if (event.type == CreateNotify && event.xcreatewindow.parent == root && ! event.xcreatewindow.override_redirect)
            {
                const auto& c = event.xcreatewindow;
                // An entry here marks a window as one to follow. Override-redirect windows get
                // none when made, so the configure and unmap branches skip them.
                places[c.window] = { c.x, c.y, c.width, c.height };
                placesBeforeMap[c.window] = {};
                if (! isInputOnly (d, c.window))
                    made.push_back (c.window);
            }
            else if (event.type == ConfigureNotify && event.xconfigure.event == root && places.count (event.xconfigure.window) > 0)
            {
                const auto& c = event.xconfigure;
                const juce::Rectangle<int> place (c.x, c.y, c.width, c.height);
                places[c.window] = place;
                // A mapped window has no entry in `placesBeforeMap`, so moving it updates `places`
                // alone. Before the map, places P, P, Q are kept as P, Q.
                if (const auto before = placesBeforeMap.find (c.window); before != placesBeforeMap.end())
                    if (before->second.empty() || before->second.back() != place)
                        before->second.push_back (place);
            }
            else if (event.type == MapNotify && event.xmap.event == root && ! event.xmap.override_redirect)
            {
                const auto window = event.xmap.window;
                seen.push_back (window);
                // A window made before this object began listening may have no entries; the
                // lookups then create empty ones, and it is listed with empty bounds.
                maps.push_back ({ window, places[window], placesBeforeMap[window] });
                placesBeforeMap.erase (window);
            }
            else if (event.type == UnmapNotify && event.xunmap.event == root && places.count (event.xunmap.window) > 0)
            {
                // Starts a new list, so the next map tells only of the places given since this
                // unmap.
                placesBeforeMap[event.xunmap.window] = {};
            }
        }
    }
    return seen;
}

std::optional<juce::Rectangle<int>> shownBounds (unsigned long window)
{
    Connection c;
    if (c.display == nullptr)
        return std::nullopt;
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    auto bounds = viewableBounds (c.display, window);
    XSync (c.display, False);
    XSetErrorHandler (previous);
    return bounds;
}

Ownership ownershipOf (unsigned long window)
{
    Ownership ownership;
    Connection c;
    if (c.display == nullptr)
        return ownership;
    const auto previous = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    ::Window owner = 0;
    // `owner` is taken only on success, so a window without the hint keeps the 0 that stands for
    // none.
    if (XGetTransientForHint (c.display, window, &owner) != 0)
        ownership.transientFor = owner;

    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The property may list several types in order of preference; a length of 1 reads just the
    // first.
    if (XGetWindowProperty (c.display, window, XInternAtom (c.display, "_NET_WM_WINDOW_TYPE", False), 0, 1, False, XA_ATOM,
                            &actualType, &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        // A property of another type than ATOM comes back with data but no items, and then there
        // is no atom to read.
        if (count > 0)
            if (auto* name = XGetAtomName (c.display, *reinterpret_cast<Atom*> (data)))
            {
                ownership.type = name;
                XFree (name);
            }
        XFree (data);
    }

    XSync (c.display, False);
    XSetErrorHandler (previous);
    return ownership;
}

OtherWindow::OtherWindow()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    window = XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 40, 40, 0, 0, 0);
    XMapWindow (d, window);
    XSync (d, False);
}

OtherWindow::~OtherWindow()
{
    if (auto* d = static_cast<Display*> (display))
    {
        XDestroyWindow (d, window);
        XCloseDisplay (d);
    }
}

bool OtherWindow::takeFocus()
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return false;

    // A window can be given the focus only once the display shows it.
    return x11test::waitFor ([&] {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (d, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        // Giving the focus to a window that is not viewable is an X error, hence the check above.
        // The focus is read back because a manager may have given it elsewhere; the next poll then
        // tries again.
        XSetInputFocus (d, window, RevertToParent, CurrentTime);
        Window focused = 0;
        int revert = 0;
        XGetInputFocus (d, &focused, &revert);
        return focused == window;
    },
                             5000);
}

ActivationRequests::ActivationRequests()
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return;

    display = d;
    // Kept for waitFor(), which compares each message's type with it.
    activeWindowAtom = XInternAtom (d, "_NET_ACTIVE_WINDOW", False);
    // Notify, not redirect: the test watches without becoming the window manager.
    XSelectInput (d, DefaultRootWindow (d), SubstructureNotifyMask);
    XSync (d, False);
}

ActivationRequests::~ActivationRequests()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}

bool ActivationRequests::waitFor (unsigned long window, int timeoutMs)
{
    auto* d = static_cast<Display*> (display);
    if (d == nullptr)
        return false;

    // Requests heard since construction are still queued, so one made before this call is found at
    // once. Events are used up as they are read: a request for another window passed over here is
    // not found by a later call.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() <= end)
    {
        while (XPending (d) > 0)
        {
            XEvent event {};
            XNextEvent (d, &event);
            if (event.type == ClientMessage && event.xclient.message_type == activeWindowAtom && event.xclient.window == window)
                return true;
        }
        juce::Thread::sleep (20);
    }
    return false;
}
} // namespace x11test
