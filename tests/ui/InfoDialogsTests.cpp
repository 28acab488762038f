/*
 * Checks the text, layout and painting of the welcome, shortcut and about dialogs. The
 * release-note tests feed markdown to the changelog parser and make sure that a version already
 * seen opens no window. The later tests build the components directly, compare the shortcut rows
 * and the table's size, then read pixels of what was painted. Both shortcut tests rest on the same
 * static row list, so a change to its rows or to the table's height has to be followed in both.
 */
#include "support/MessagePump.h"
#include "ui/shell/AboutDialog.h"
#include "ui/shell/KeyboardShortcutsDialog.h"
#include "ui/shell/WelcomeDialog.h"

#include <gtest/gtest.h>

TEST (ReleaseNotes, NewestSectionAsPlainText)
{
    // The usual result is the body of the first "## " section: bold marks dropped, "### " headings
    // in capitals after an empty line, both ends trimmed. In the section "2" the heading A comes
    // first, so no empty line is left in front of it, while B keeps the one before it.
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

    // Without an argument the parser takes its own notes. The fallback text here would mean that
    // they hold no section it can find.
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
        // This counts the windows of the whole process, so a window left open by an earlier test
        // would fail it too.
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
        WelcomeDialog::showIfFirstRun (nullptr);
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    }
    // The settings object saves pending values when it is destroyed. Deleting the file before the
    // inner scope ends would let that save create it again.
    file.deleteFile();

    WelcomeDialog dialog;
    EXPECT_EQ (dialog.getNotes().getText(), WelcomeDialog::parseLatestChangelog());
    EXPECT_TRUE (dialog.getNotes().isReadOnly());
}

TEST (InfoDialogs, ShortcutTableScrollsAndAboutBoxDrawsItsIcon)
{
    const auto& rows = KeyboardShortcutsDialog::rows();
    // An assertion rather than an expectation, because front() and back() below need a list that
    // isn't empty.
    ASSERT_EQ (rows.size(), 21u);
    EXPECT_EQ (rows.front().keys, "Cmd+N");
    EXPECT_EQ (rows.back().action, "Constrain Z-Drag");
    EXPECT_EQ (KeyboardShortcutsDialog::tableHeight (rows), 678);

    const auto content = KeyboardShortcutsDialog::createContent();
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    // The cast gives null if the first child is anything but a viewport, and the assertion then
    // ends the test before the pointer is used.
    auto* viewport = dynamic_cast<juce::Viewport*> (content->getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    EXPECT_EQ (viewport->getViewedComponent()->getHeight(), 678);
    EXPECT_TRUE (viewport->canScrollVertically());

    AboutDialog about;
    EXPECT_TRUE (about.hasIcon()) << "the compiled icon decodes";
    const auto image = about.createComponentSnapshot (about.getLocalBounds());
    // Only a difference from the background is asked for, so the icon may change as long as its
    // centre pixel isn't 0xff2a2a2a.
    EXPECT_NE (image.getPixelAt (160, 78), juce::Colour (0xff2a2a2a)) << "the icon's centre";
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff2a2a2a));

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        const std::pair<const char*, juce::Component*> shots[] { { "about.png", &about }, { "shortcuts.png", content.get() } };
        for (auto [name, component] : shots)
        {
            juce::File target (juce::File (dir).getChildFile (name));
            // A FileOutputStream appends to a file that exists, so an old picture has to go first
            // or the new one would land behind it.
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

TEST (InfoDialogs, ShortcutComponentHoldsTheLongerTableAndDrawsItOnlyOffScreen)
{
    KeyboardShortcutsDialog dialog;
    const auto& rows = dialog.getRows();
    const auto& shown = KeyboardShortcutsDialog::rows();
    ASSERT_EQ (rows.size(), shown.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].group, shown[i].group) << i;
        EXPECT_EQ (rows[i].action, shown[i].action) << i;
        // Rows 17 and 20 word their keys differently in the component's own table; both texts are
        // checked after the loop.
        if (i != 17 && i != 20)
        {
            EXPECT_EQ (rows[i].keys, shown[i].keys) << i;
        }
    }
    EXPECT_EQ (rows[17].keys, "Click + Drag (background)");
    EXPECT_EQ (rows[20].keys, "Shift+Drag (Isometric)");

    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (0, 0, 400, 500));
    auto& viewport = dialog.getViewport();
    EXPECT_EQ (viewport.getBounds(), dialog.getLocalBounds());
    ASSERT_NE (viewport.getViewedComponent(), nullptr);
    // The table is narrower than the 400 px viewport and, at 678 px, 178 px taller than it, so it
    // scrolls only vertically.
    EXPECT_EQ (viewport.getViewedComponent()->getWidth(), 380);
    EXPECT_EQ (viewport.getViewedComponent()->getHeight(), 678);
    EXPECT_TRUE (viewport.canScrollVertically());
    EXPECT_FALSE (viewport.isHorizontalScrollBarShown());

    // Its paint leaves what lies below untouched; the table lands in an image of its own.
    EXPECT_FALSE (dialog.getTableImage().isValid());
    // An opaque magenta that the dialog isn't expected to draw, so that any paint over the sampled
    // points shows.
    const juce::Colour below (0xffff00ff);
    juce::Image screen (juce::Image::ARGB, 400, 500, true);
    {
        juce::Graphics g (screen);
        g.fillAll (below);
        // Painting is what creates the table image: it is invalid before this call and valid after
        // it.
        dialog.paintEntireComponent (g, false);
    }
    EXPECT_EQ (screen.getPixelAt (100, 60), below);
    EXPECT_EQ (screen.getPixelAt (300, 400), below);

    const auto& table = dialog.getTableImage();
    ASSERT_TRUE (table.isValid());
    EXPECT_EQ (table.getBounds(), juce::Rectangle<int> (0, 0, 380, 678));
    EXPECT_EQ (table.getPixelAt (5, 5), juce::Colour (0xff2a2a2a));

    // Pixels nearer the ink than the background (text is antialiased).
    auto inkIn = [&table] (juce::Rectangle<int> box, juce::Colour ink) {
        const juce::Colour background (0xff2a2a2a);
        // The sum of the channel differences. Between the background (42 per channel) and the ink
        // 0xffeeeeee (238) the middle is 140: a grey of 150 is 264 from the ink and 324 from the
        // background and counts, while 140 is a tie and doesn't.
        auto distance = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };
        int n = 0;
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                n += distance (table.getPixelAt (x, y), ink) < distance (table.getPixelAt (x, y), background) ? 1 : 0;
        return n;
    };
    EXPECT_GT (inkIn ({ 16, 16, 60, 24 }, juce::Colour (0xff5599dd)), 10) << "the first heading, in blue";
    EXPECT_GT (inkIn ({ 28, 44, 120, 22 }, juce::Colour (0xffeeeeee)), 10) << "the first action";
    EXPECT_GT (inkIn ({ 300, 44, 80, 22 }, juce::Colour (0xff888888)), 5) << "its keys, right-aligned";
    EXPECT_GT (inkIn ({ 240, 638, 140, 22 }, juce::Colour (0xff888888)), 10) << "the last row's keys at the bottom";
    // The strip runs from 662 to the table's end at 678. Lighter text would be found as well,
    // since 0xffeeeeee is nearer to this grey than to the background.
    EXPECT_EQ (inkIn ({ 0, 662, 380, 16 }, juce::Colour (0xff888888)), 0) << "16 px free below the table";
}
