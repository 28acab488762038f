#include "ui/shell/ToolWindow.h"

// After JUCE's headers: Xlib's macros (None, Bool, Status...) would clash with them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

bool ToolWindow::attach (juce::Component& window, juce::Component& owner)
{
    auto* peer = window.getPeer();
    auto* ownerPeer = owner.getPeer();
    if (peer == nullptr || ownerPeer == nullptr)
        return false;

    // JUCE's connection to the display is its own; the properties live on the server, so a
    // connection of ours sets them. Closing it waits until the server has them, before the
    // window is shown: a window manager reads them when the window is mapped.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    const auto tool = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto main = (::Window) (juce::pointer_sized_uint) ownerPeer->getNativeHandle();
    XSetTransientForHint (display, tool, main);
    const auto type = XInternAtom (display, "_NET_WM_WINDOW_TYPE", False);
    auto utility = XInternAtom (display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    XChangeProperty (display, tool, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*> (&utility), 1);
    XCloseDisplay (display);
    return true;
}
