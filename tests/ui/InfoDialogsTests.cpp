#include "support/MessagePump.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/KeyboardShortcutsDialog.h"
#include "ui/shell/WelcomeDialog.h"

#include <gtest/gtest.h>

TEST (ReleaseNotes, NewestSectionAsPlainText)
{
    const struct
    {
        const char* what;
        const char* markdown;
        const char* expected;
    } cases[] {
        { "no section", "# Notes\nnothing here\n", "No changelog available." },
        { "empty text", "", "No changelog available." },
        { "sub-heading, bold and bullets, up to the next section",
          "# Notes\n## 1.1\nIntro with **bold** words.\n### Fixed things\n- one\n* two\n\n## 1.0\nold\n",
          "Intro with bold words.\n\nFIXED THINGS\n- one\n* two" },
        { "CR LF line ends", "## 1.1\r\nFirst\r\n\r\n### New\r\n- a\r\n## 1.0\r\nold", "First\n\n\nNEW\n- a" },
        { "a last heading without a newline: the rest after its mark", "text\n## 1.2", "1.2" },
        { "a single section runs to the end", "## 1.1\n  indented line  \n\n\nlast", "indented line\n\n\nlast" },
        { "### inside a section does not end it", "## 2\n### A\nx\n### B\ny\n", "A\nx\n\nB\ny" },
        { "a heading mark without its space", "##nothing\n", "No changelog available." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WelcomeDialog::parseLatestChangelog (juce::String::fromUTF8 (c.markdown)), juce::String::fromUTF8 (c.expected)) << c.what;

    const auto compiled = WelcomeDialog::parseLatestChangelog();
    EXPECT_NE (compiled, "No changelog available.");
    EXPECT_FALSE (compiled.contains ("**"));
}

TEST (ReleaseNotes, WelcomeOncePerVersion)
{
    const auto file = juce::File::createTempFile ("settings");
    {
        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
        settings.setValue ("lastSeenVersion", "1.0.0");
        WelcomeDialog::showIfFirstRun (&settings); // seen: nothing opens, nothing is written
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
        WelcomeDialog::showIfFirstRun (nullptr);
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    }
    file.deleteFile();

    WelcomeDialog dialog;
    EXPECT_EQ (dialog.getNotes().getText(), WelcomeDialog::parseLatestChangelog());
    EXPECT_TRUE (dialog.getNotes().isReadOnly());
}

TEST (InfoDialogs, ShortcutTableScrollsAndAboutBoxDrawsItsIcon)
{
    const auto& rows = KeyboardShortcutsDialog::rows();
    ASSERT_EQ (rows.size(), 21u);
    EXPECT_EQ (rows.front().keys, "Cmd+N");
    EXPECT_EQ (rows.back().action, "Constrain Z-Drag");
    EXPECT_EQ (KeyboardShortcutsDialog::tableHeight (rows), 678);

    const auto content = KeyboardShortcutsDialog::createContent();
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    auto* viewport = dynamic_cast<juce::Viewport*> (content->getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent()->getHeight(), 678);
    EXPECT_TRUE (viewport->canScrollVertically());

    AboutDialog about;
    EXPECT_TRUE (about.hasIcon()) << "the compiled icon decodes";
    const auto image = about.createComponentSnapshot (about.getLocalBounds());
    EXPECT_NE (image.getPixelAt (160, 78), juce::Colour (0xff2a2a2a)) << "the icon's centre";
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff2a2a2a));

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        const std::pair<const char*, juce::Component*> shots[] { { "about.png", &about }, { "shortcuts.png", content.get() } };
        for (auto [name, component] : shots)
        {
            juce::File target (juce::File (dir).getChildFile (name));
            target.deleteFile();
            juce::FileOutputStream out (target);
            juce::PNGImageFormat().writeImageToStream (component->createComponentSnapshot (component->getLocalBounds()), out);
        }
        WelcomeDialog welcome;
        juce::File target (juce::File (dir).getChildFile ("welcome.png"));
        target.deleteFile();
        juce::FileOutputStream out (target);
        juce::PNGImageFormat().writeImageToStream (welcome.createComponentSnapshot (welcome.getLocalBounds()), out);
    }
}
