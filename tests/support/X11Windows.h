#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Just enough of X11 for tests to find top-level windows by title and ask them to close, as a
    window manager would. */
namespace x11test
{
/** Creates the atoms a window manager would have created. On a bare X server JUCE finds none of
    them, leaves its windows without WM_PROTOCOLS and ignores close requests; call this before
    the first window opens. The returned object keeps a connection open: an X server that loses
    its last client resets and forgets every atom. */
std::shared_ptr<void> internWindowManagerAtoms();

/** Ids of the windows on the current display whose title equals `title`; empty without a display. */
std::vector<unsigned long> findWindowsNamed (const juce::String& title);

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
