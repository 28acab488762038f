#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/PluginFixtures.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/DesktopOpener.h"

#include <cstdlib>

namespace
{
/** Puts a stand-in `xdg-open` first on the PATH: it writes its one argument to a log and ends. */
struct FakeOpener
{
    FakeOpener()
    {
        const auto script = folder.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.getFullPathName() + "'\n", false, false, "\n");
        script.setExecutePermission (true);
        setenv ("PATH", (folder.get().getFullPathName() + ":" + previousPath).toRawUTF8(), 1);
    }

    ~FakeOpener() { setenv ("PATH", previousPath.toRawUTF8(), 1); }

    juce::StringArray opened() const { return juce::StringArray::fromLines (log.loadFileAsString().trimEnd()); }

    PluginFixtures::TemporaryFolder folder;
    juce::File log = folder.getChildFile ("opened.log");
    juce::String previousPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
};
} // namespace

TEST (DesktopOpener, EveryOpenerIsReapedOnceItEnds)
{
    FakeOpener fake;
    const juce::StringArray targets { "/tmp/Session_2024 take 1", "https://tolvo.app", "it's $(not) a `command`" };
    for (const auto& target : targets)
        EXPECT_TRUE (DesktopOpener::open (target)) << target;
    EXPECT_FALSE (DesktopOpener::open ({}));

    // Each target arrives whole, and no child is left behind, not even as a zombie (the limits
    // only bound a loaded machine: the wait ends as soon as it holds).
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fake.opened().size() == targets.size() && PluginFixtures::childProcesses().empty(); },
                                    20000))
        << fake.opened().joinIntoString ("|") << "; children left: " << PluginFixtures::childProcesses().size();
    auto opened = fake.opened(), expected = targets; // the openers run side by side
    opened.sort (false);
    expected.sort (false);
    EXPECT_EQ (opened.joinIntoString ("|"), expected.joinIntoString ("|"));

    // The about box's link goes the same way.
    AboutDialog about;
    juce::HyperlinkButton* link = nullptr;
    for (auto* child : about.getChildren())
        if (auto* button = dynamic_cast<juce::HyperlinkButton*> (child))
            link = button;
    ASSERT_NE (link, nullptr);
    link->triggerClick();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fake.opened().size() == targets.size() + 1 && PluginFixtures::childProcesses().empty(); },
                                    20000));
    EXPECT_EQ (fake.opened()[targets.size()], "https://tolvo.app");
}
