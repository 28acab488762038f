// A window that draws nothing and runs no timer of its own, made and refreshed as the application
// makes and refreshes its main window: what any window costs at rest on this display, the floor
// under window_cpu.sh's "stopped" figures. `--juce-refresh` leaves the window to JUCE's own
// refresh, a timer of the window's at its display's rate (100 Hz where the display reports none).
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/WindowRefresh.h"

namespace
{
class Content : public juce::Component
{
public:
    Content() { setSize (1280, 800); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2a2a)); }
};

class Window : public juce::DocumentWindow
{
public:
    Window() : juce::DocumentWindow ("Bare Window", juce::Colour (0xff1a1a2e), juce::DocumentWindow::allButtons, true)
    {
        setContentOwned (new Content(), true);
        setUsingNativeTitleBar (true);
        setResizable (true, true);
        centreWithSize (1280, 720);
        setVisible (true);
    }

    void closeButtonPressed() override { juce::JUCEApplication::getInstance()->systemRequestedQuit(); }
};

class BareWindowApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Bare Window"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        if (! commandLine.contains ("--juce-refresh"))
            refresh = std::make_unique<WindowRefresh>();
        window = std::make_unique<Window>();
    }

    void shutdown() override
    {
        window.reset();
        refresh.reset();
    }

private:
    std::unique_ptr<WindowRefresh> refresh;
    std::unique_ptr<Window> window;
};
} // namespace

START_JUCE_APPLICATION (BareWindowApplication)
