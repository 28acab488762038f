#include "model/IDs.h"
#include "model/SelectionManager.h"
#include "model/Space.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"
#include "ui/shell/MainComponent.h"
#include "ui/shell/SpaceSwitcher.h"

#include <gtest/gtest.h>

namespace
{
int countTextEditors (const juce::Component& c)
{
    int n = dynamic_cast<const juce::TextEditor*> (&c) != nullptr ? 1 : 0;
    for (auto* child : c.getChildren())
        n += countTextEditors (*child);
    return n;
}
} // namespace

// While any JUCE text editor lives, the desktop asks the display server where the pointer is ten
// times a second: the window holds one only while one is shown.
TEST (MainComponentAtRest, HoldsATextEditorOnlyWhileOneIsShown)
{
    juce::AudioDeviceManager devices; // no device: nothing renders
    MainComponent main (devices);
    main.setSize (1280, 800);
    EXPECT_EQ (countTextEditors (main), 0);

    auto objects = main.getComposition().getActiveSpaceState().getChildWithName (IDs::objects);
    auto a = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    auto b = SpaceObject::createDefault ("B", SpaceObjectType::GrainCloud);
    objects.appendChild (a, nullptr);
    objects.appendChild (b, nullptr);

    // One object: its name field. Two: no one name.
    main.getSelectionManager().selectAll ({ a[IDs::uuid].toString() });
    pumpMessagesFor (20);
    EXPECT_EQ (countTextEditors (main), 1);
    main.getSelectionManager().selectAll ({ a[IDs::uuid].toString(), b[IDs::uuid].toString() });
    pumpMessagesFor (20);
    EXPECT_EQ (countTextEditors (main), 0);

    // A space being renamed, then nothing.
    main.getSelectionManager().deselectAll();
    main.getSpaceSwitcher().beginRename (0);
    EXPECT_EQ (countTextEditors (main), 1);
    main.getSpaceSwitcher().cancelRename();
    pumpMessagesFor (20);
    EXPECT_EQ (countTextEditors (main), 0);
}
