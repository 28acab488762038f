#include "ui/shell/DesktopOpener.h"

bool DesktopOpener::open (const juce::String& target)
{
    if (target.isEmpty())
        return false;

    // The process object may go at once: the child keeps running on its own. With stream flags 0
    // its output goes nowhere, so a chatty opener can never block on a full pipe.
    juce::ChildProcess process;
    return process.start (juce::StringArray { "xdg-open", target }, 0);
}
