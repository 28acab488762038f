#pragma once

#include "ui/shell/WindowRefresh.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Keeps input from waiting unhandled in the display connection's queue.

    Whenever the X client library waits for a reply from the display server (JUCE's repaint
    flush looks through what has arrived for its own completion events, a pointer query waits
    for its answer), it reads every event that has arrived into its queue. The event loop wakes
    only when the connection has something new to read, so an event read that way waits until
    some later event arrives: a shortcut typed while the pointer rests (Ctrl+S, its press and
    release read together) may not be handled at all.

    On each refresh of the window (a wake-up the window makes anyway) this looks at the
    queue; when input waits there, it asks the server to send the window an empty message, whose
    arrival wakes the loop, which then handles everything queued. Message thread only. */
class WaitingInputWake
{
public:
    explicit WaitingInputWake (juce::Component& window);

    /** One look at the queue, for the window of `peer`: true when events waited and the wake-up
        was sent. */
    static bool wakeIfInputWaits (juce::ComponentPeer& peer);

private:
    juce::Component& window;
    WindowRefresh::Attachment blanks;

    JUCE_DECLARE_NON_COPYABLE (WaitingInputWake)
};
