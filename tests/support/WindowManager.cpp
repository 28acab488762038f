/*
 * Runs openbox as a child process and holds the constructor until the display itself names it as
 * its manager, so windows opened afterwards meet a manager already at work. Every early return
 * sets `problem` first, and success leaves it empty. The destructor ends the process before it
 * removes the home folder the process was given.
 */
#include "support/WindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace
{
/** The name the window manager that manages the display gives itself (_NET_SUPPORTING_WM_CHECK
    on the root window, and _NET_WM_NAME on the window it names); empty while none does. */
juce::String managerName()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto windowProperty = [display] (Window window, const char* name, Atom type) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        juce::MemoryBlock value;
        if (XGetWindowProperty (display, window, XInternAtom (display, name, False), 0, 256, False, type, &actualType,
                                &format, &count, &after, &data)
                == Success
            && data != nullptr)
        {
            // Xlib hands items of format 32 over as longs, so one window id takes 8 bytes on a
            // 64-bit build, not 4; at format 8 the name "Openbox" takes 7. A property that is not
            // set leaves the block empty, which the size check below relies on.
            value.append (data, count * (size_t) (format == 32 ? sizeof (long) : format / 8));
            XFree (data);
        }
        return value;
    };

    juce::String name;
    const auto check = windowProperty (DefaultRootWindow (display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.getSize() >= sizeof (long))
    {
        // A manager that has gone leaves the property naming a window that is gone too.
        const auto window = (Window) * static_cast<const long*> (check.getData());
        const auto text = windowProperty (window, "_NET_WM_NAME", XInternAtom (display, "UTF8_STRING", False));
        name = juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize());
    }

    XCloseDisplay (display);
    return name;
}
} // namespace

WindowManager::WindowManager()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        problem = "needs an X display (run under xvfb-run)";
        return;
    }

    const auto program = juce::File ("/usr/bin/openbox");
    if (! program.existsAsFile())
    {
        problem = "needs openbox (Debian's package openbox)";
        return;
    }

    // Its settings and caches go to a home of its own.
    home = juce::File::createTempFile ("openbox-home");
    home.createDirectory();
    // The variable is set through env for this child alone, so the test process keeps its own
    // HOME. Flags of 0 collect no output, as nothing here would read it.
    const bool started = process.start (juce::StringArray { "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                                            program.getFullPathName(), "--sm-disable" },
                                        0);

    if (! started)
    {
        problem = "openbox did not start";
        return;
    }

    const auto end = juce::Time::getMillisecondCounter() + 10000;
    // A started process does not manage the display yet, so its name is asked for every 20 ms. An
    // openbox that exits ends the wait at once instead of after the full 10 seconds.
    while (managerName() != "Openbox")
    {
        if (! process.isRunning() || juce::Time::getMillisecondCounter() > end)
        {
            problem = "openbox did not take the display over";
            return;
        }
        juce::Thread::sleep (20);
    }
}

WindowManager::~WindowManager()
{
    if (process.isRunning())
    {
        // Waiting after the kill keeps the process from writing into the home folder while it is
        // being deleted.
        process.kill();
        process.waitForProcessToFinish (5000);
    }
    home.deleteRecursively();
}
