// The display connection and the client library's functions, as JUCE's window system keeps them.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/shell/WaitingInputWake.h"

WaitingInputWake::WaitingInputWake (juce::Component& w)
    : window (w),
      blanks (w, [this] {
          if (auto* peer = window.getPeer())
              wakeIfInputWaits (*peer);
      })
{
}

bool WaitingInputWake::wakeIfInputWaits (juce::ComponentPeer& peer)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    const auto windowHandle = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    if (display == nullptr || windowHandle == 0)
        return false;

    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    // Only what is already queued: no reading from the connection, no request.
    if (x.xEventsQueued (display, QueuedAlready) == 0)
        return false;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.display = display;
    wake.xclient.window = windowHandle;
    // The message's name costs a round trip to make: once per connection.
    static ::Display* namedFor = nullptr;
    static Atom name = None;
    if (namedFor != display)
    {
        name = juce::XWindowSystemUtilities::Atoms::getCreating (display, "TOLVO_WAKE");
        namedFor = display;
    }
    wake.xclient.message_type = name;
    wake.xclient.format = 32;
    x.xSendEvent (display, windowHandle, False, NoEventMask, &wake);
    x.xFlush (display);
    return true;
}
