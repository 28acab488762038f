// A window that draws nothing and runs no timer of its own, made as the application makes its
// main window: what any window costs at rest on this display, the floor under window_cpu.sh's
// "stopped" figures. `--display-rate-as-is` leaves a display that reports no refresh rate at
// JUCE's fallback, as the application did before it took such displays at 60 Hz.
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/shell/FrameClock.h"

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
        if (! commandLine.contains ("--display-rate-as-is"))
            FrameClock::assumeFrameRateWhereDisplaysReportNone();
        window = std::make_unique<Window>();
    }

    void shutdown() override { window.reset(); }

private:
    std::unique_ptr<Window> window;
};
} // namespace

START_JUCE_APPLICATION (BareWindowApplication)
