#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "ui/shell/MainComponent.h"

TEST (MainComponentTooltips, TheTooltipWindowLivesWhileThePointerIsOverTheWindow)
{
    juce::AudioDeviceManager devices; // no device: nothing renders
    MainComponent main (devices);
    // Away from the display's real pointer, whose own events would say it is over the window.
    main.setTopLeftPosition (juce::Desktop::getMousePosition() + juce::Point<int> (40, 40));
    main.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    main.setVisible (true);
    auto* peer = main.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto pointerAt = [&] (juce::Point<int> p) {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p.toFloat(), {}, juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
        pumpMessagesFor (50);
    };
    const juce::Point<int> outside { -40, -40 }, overCanvas = main.getLocalBounds().getCentre(), overToolbar { 20, 20 };

    pointerAt (outside);
    EXPECT_EQ (main.getTooltipWindow(), nullptr);

    // Over one view, then another: one tooltip window, kept from view to view.
    pointerAt (overCanvas);
    auto* tooltips = main.getTooltipWindow();
    ASSERT_NE (tooltips, nullptr);
    EXPECT_EQ (tooltips->getParentComponent(), &main);
    pointerAt (overToolbar);
    EXPECT_EQ (main.getTooltipWindow(), tooltips);

    // Away, and back.
    pointerAt (outside);
    EXPECT_EQ (main.getTooltipWindow(), nullptr);
    pointerAt (overToolbar);
    EXPECT_NE (main.getTooltipWindow(), nullptr);

    main.removeFromDesktop();
}
