#pragma once

#include <juce_core/juce_core.h>

/** A reparenting window manager (openbox) on the current display for one test, as every desktop
    has one: it frames, places and focuses the windows mapped from then on. Started with a home of
    its own, so no user's settings reach it; ended, and its frames with it, when this goes out of
    scope. Make it before the application whose windows it is to manage, so that it is ended
    after them. */
class WindowManager
{
public:
    WindowManager();
    ~WindowManager();

    /** Why no window manager runs: empty once openbox manages the display. */
    const juce::String& whyNotRunning() const noexcept { return problem; }

private:
    juce::File home;
    juce::ChildProcess process;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (WindowManager)
};
