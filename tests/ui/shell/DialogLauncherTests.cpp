#include "support/MessagePump.h"
#include "support/X11Windows.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/KeyboardShortcutsDialog.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** The one top-level window on the desktop of the given type, once it shows. */
template <typename Window>
Window* waitForShown()
{
    Window* found = nullptr;
    pumpMessagesUntil ([&] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<Window*> (desktop.getComponent (i)); w != nullptr && w->isShowing())
                found = w;
        return found != nullptr;
    },
                       5000);
    return found;
}
} // namespace

// Each is put on the display once, at the one place it was given, centred over the main window
// or, without one as here, on the screen (see GuiDialogWindows for the running application).
TEST (GuiDialogLauncher, DialogsAndAlertsArePutOnTheDisplayOnceAtTheirPlace)
{
    const auto atoms = x11test::internWindowManagerAtoms();
    QuendoLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    struct Case
    {
        const char* what;
        std::function<void()> show;
        bool alert;
    };
    const Case cases[] = {
        { "About", [] { AboutDialog::show(); }, false },
        { "Keyboard Shortcuts", [] { KeyboardShortcutsDialog::show(); }, false },
        { "an alert", [] { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Alert", "Text"); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        x11test::TopLevelMaps maps;
        c.show();
        juce::TopLevelWindow* window = c.alert ? (juce::TopLevelWindow*) waitForShown<juce::AlertWindow>()
                                               : (juce::TopLevelWindow*) waitForShown<juce::DialogWindow>();
        ASSERT_NE (window, nullptr);
        const auto id = (unsigned long) (juce::pointer_sized_uint) window->getWindowHandle();
        ASSERT_TRUE (x11test::waitFor ([&] { return maps.mapped().size() == 1; }, 5000));

        const auto shown = maps.mappings().front();
        EXPECT_EQ (shown.id, id);
        EXPECT_EQ (shown.placesBefore, std::vector<juce::Rectangle<int>> { shown.bounds });
        EXPECT_LE (shown.bounds.getCentre().getDistanceFrom (screen.getCentre()), 1);
        if (! c.alert) // JUCE makes an alert on the desktop; the window it makes first is never shown
            EXPECT_EQ (maps.created(), std::vector<unsigned long> { id }) << "no stand-in is made and replaced";

        juce::Component::SafePointer<juce::Component> gone (window);
        window->exitModalState (0);
        pumpMessagesUntil ([&] { return gone == nullptr; }, 5000);
        EXPECT_EQ (gone, nullptr) << "deleted when closed";
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
