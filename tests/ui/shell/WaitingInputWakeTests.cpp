// JUCE's display connection, to put an event in its queue as the client library does.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/shell/WaitingInputWake.h"

namespace
{
struct KeyCatcher : juce::Component
{
    int keys = 0;
    bool keyPressed (const juce::KeyPress&) override
    {
        ++keys;
        return true;
    }
};

/** A key press for the window, read from the connection into the queue while waiting for a
    reply (as the repaint flush or a pointer query does): the connection holds nothing more for
    the event loop to see. */
void queueKeyPress (juce::ComponentPeer& peer)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto window = (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;

    XEvent press {};
    press.xkey.type = 2; // KeyPress, a name JUCE takes back for its own class
    press.xkey.display = display;
    press.xkey.window = window;
    press.xkey.root = XDefaultRootWindow (display);
    press.xkey.same_screen = True;
    press.xkey.keycode = XKeysymToKeycode (display, XK_a);
    XSendEvent (display, window, False, KeyPressMask, &press);
    XSync (display, False);
}
} // namespace

TEST (WaitingInputWake, AKeyPressLeftInTheQueueIsHandledWithinAFrameOrTwo)
{
    KeyCatcher catcher;
    catcher.setBounds (40, 40, 200, 120);
    catcher.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    catcher.setVisible (true);
    auto* peer = catcher.getPeer();
    ASSERT_NE (peer, nullptr);
    WaitingInputWake wake { catcher };
    pumpMessagesFor (100); // the server's answers to the window's making arrive

    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const auto queueEmpty = [display] {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        return XEventsQueued (display, QueuedAlready) == 0;
    };

    // Whatever the window's making left queued is handled; then nothing waits and no message is sent.
    ASSERT_TRUE (pumpMessagesUntil (queueEmpty, 2000));
    EXPECT_FALSE (WaitingInputWake::wakeIfInputWaits (*peer));

    // Left alone, the press would wait for whatever event the server sends next.
    queueKeyPress (*peer);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return catcher.keys == 1; }, 1000));
    EXPECT_TRUE (pumpMessagesUntil (queueEmpty, 2000));
}
