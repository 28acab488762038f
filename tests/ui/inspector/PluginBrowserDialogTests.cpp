/*
 * Checks the plug-in browser dialog by driving it directly: setting its search text, calling its
 * button handlers and list callbacks, and reading back rows, labels and buttons. The `Browser`
 * fixture fills a `PluginManager` with made-up entries, puts the dialog in a window that counts
 * close requests, and records what the dialog's callback reports. Tests that depend on messages
 * must pump the queue before they look, through `search` or `pumpMessagesUntil`. The scan test
 * builds its own manager over a temporary folder, so that it starts with an empty list.
 */
#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/PluginFixtures.h"
#include "ui/inspector/PluginBrowserDialog.h"
#include "ui/inspector/RecordingDialogWindow.h"
#include "ui/inspector/SyntheticMouse.h"

namespace
{
/** A listed plug-in whose bundle is a folder in `folder` (made when missing). */
juce::PluginDescription madeUp (const juce::File& folder, const juce::String& name, const juce::String& maker,
                                const juce::String& category, bool instrument = false)
{
    auto d = PluginFixtures::listedType (name, folder.getChildFile (name + ".vst3"));
    // The bundle has to exist on disk, because the dialog refuses a row whose file is gone.
    // Missing parent folders are made too, which the two-folder test relies on.
    juce::File (d.fileOrIdentifier).createDirectory();
    d.manufacturerName = maker;
    d.category = category;
    d.isInstrument = instrument;
    // Having no audio input is what keeps an entry out of the list; the instrument flag alone does
    // not.
    if (instrument)
        d.numInputChannels = 0;
    return d;
}

/** Types into the search field; the field reports the change through the message loop. */
void search (PluginBrowserDialog& browser, const juce::String& text)
{
    browser.getSearchField().setText (text, true);
    // Returns false once nothing is pending, so the loop drains the queue and then ends without
    // blocking. Without it the rows would still be those of the previous search.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// Keeps the order of the rows, so comparing the result checks sorting as well as filtering.
juce::StringArray namesOf (const PluginBrowserDialog& browser)
{
    juce::StringArray names;
    for (const auto& d : browser.getRows())
        names.add (d.name);
    return names;
}

struct Browser : ::testing::Test
{
    void SetUp() override
    {
        // The entries go in out of order and before the dialog is built, so its first rows are
        // already sorted as A, b, c, Room Reverb, Vocoder. Tests that use row numbers count on
        // this order.
        const auto folder = temp.get();
        for (const auto& d : { madeUp (folder, "c", "Zeta", "Fx"), madeUp (folder, "Room Reverb", "Acme", "Fx"),
                               madeUp (folder, "A", "VerbWorks", "Fx"), madeUp (folder, "b", "Acme", "Spatial|Reverb"),
                               madeUp (folder, "Verb Synth", "Acme", "Instrument", true) })
            manager.getKnownPluginList().addType (d);

        // An effect that calls itself an instrument too: it takes audio, so it is listed.
        auto vocoder = madeUp (folder, "Vocoder", "Zeta", "Fx|Instrument", true);
        vocoder.numInputChannels = 2;
        manager.getKnownPluginList().addType (vocoder);

        browser = new PluginBrowserDialog (manager, [this] (const juce::PluginDescription* d) {
            results.add (d != nullptr ? d->name : juce::String ("<none>"));
        });
        // The window now owns the dialog and deletes it; `browser` is only a borrowed pointer.
        window.setContentOwned (browser, true);
    }

    PluginFixtures::TemporaryFolder temp;
    PluginManager manager;
    // Declared after `manager`, so it is destroyed first and the dialog it owns never outlives the
    // manager it refers to.
    RecordingDialogWindow window;
    PluginBrowserDialog* browser = nullptr;
    juce::StringArray results;
};

/** The browser in a suite of its own: it opens alert windows. */
struct GuiBrowser : Browser
{
};

// Returns the first open alert window, or null when there is none, so it serves to wait both for
// an alert to appear and for it to go. Look the alert up afresh once it has been dismissed, as the
// old pointer may dangle.
juce::AlertWindow* findAlert()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return alert;
    return nullptr;
}
} // namespace

TEST_F (Browser, FiltersByNameMakerOrCategorySortsByNameAndListsEveryPluginThatTakesAudio)
{
    struct Case
    {
        const char* search;
        juce::StringArray expected;
        // The note counts only left-out entries that match the search: "synth" finds Verb Synth
        // alone, giving no rows but a note, while "zeta" matches no left-out entry and the note is
        // empty and hidden.
        const char* leftOut;
    };
    const Case cases[] = {
        { "", { "A", "b", "c", "Room Reverb", "Vocoder" }, "1 instrument is not listed: it takes no audio input" },
        // maker, category, name; the instrument that takes no audio stays out
        { "VERB", { "A", "b", "Room Reverb" }, "1 instrument is not listed: it takes no audio input" },
        { "acme", { "b", "Room Reverb" }, "1 instrument is not listed: it takes no audio input" },
        { "synth", {}, "1 instrument is not listed: it takes no audio input" },
        { "instrument", { "Vocoder" }, "1 instrument is not listed: it takes no audio input" },
        { "zeta", { "c", "Vocoder" }, "" },
        { "zzz", {}, "" },
    };

    for (const auto& c : cases)
    {
        search (*browser, c.search);
        EXPECT_EQ (namesOf (*browser), c.expected) << "search '" << c.search << "'";
        EXPECT_EQ (browser->getNumRows(), c.expected.size());
        EXPECT_EQ (browser->getLeftOutNote().getText(), c.leftOut) << "search '" << c.search << "'";
        EXPECT_EQ (browser->getLeftOutNote().isVisible(), juce::String (c.leftOut).isNotEmpty());
    }

    // Below the list, which leaves it room.
    search (*browser, "");
    // The last case hid the note, so the empty search brings it back before its position is
    // measured.
    EXPECT_GE (browser->getLeftOutNote().getY(), browser->getList().getBottom());
    EXPECT_LE (browser->getLeftOutNote().getBottom(), browser->getSelectButton().getY());

    // The first number is how many were left out, the second how many of those are instruments.
    // When the two differ, as in 3 and 1, the wording falls back to "plug-ins".
    EXPECT_EQ (PluginBrowserDialog::describeLeftOut (2, 2), "2 instruments are not listed: they take no audio input");
    EXPECT_EQ (PluginBrowserDialog::describeLeftOut (3, 1), "3 plug-ins are not listed: they take no audio input");
    EXPECT_EQ (PluginBrowserDialog::describeLeftOut (0, 0), "");
}

TEST_F (Browser, ARowLostToTheFilterIsDeselectedAndSelectReportsNone)
{
    browser->getList().selectRow (1);
    EXPECT_TRUE (browser->getSelectButton().isEnabled());

    search (*browser, "zzz");
    EXPECT_EQ (browser->getList().getSelectedRow(), -1);
    EXPECT_FALSE (browser->getSelectButton().isEnabled());

    // Calling the handler directly bypasses the disabled state, so this covers what it does with
    // no row selected: it reports null and still asks the window to close.
    browser->getSelectButton().onClick();
    EXPECT_EQ (results, juce::StringArray ({ "<none>" }));
    EXPECT_EQ (window.closeRequests, 1);
}

TEST_F (Browser, DoubleClickReportsThatRowAndCancelReportsNone)
{
    // Row 2 is "c" in the sorted list. Nothing was selected beforehand, so the name must come from
    // the row number passed in.
    browser->listBoxItemDoubleClicked (2, syntheticMouseEvent (browser->getList(), {}, {}, 2));
    EXPECT_EQ (results, juce::StringArray ({ "c" }));
    EXPECT_EQ (window.closeRequests, 1);

    // The recording window only counts close requests and keeps the dialog alive, so a second
    // button can be tried on the same one.
    browser->getCancelButton().onClick();
    EXPECT_EQ (results, juce::StringArray ({ "c", "<none>" }));
    EXPECT_EQ (window.closeRequests, 2);
}

TEST_F (GuiBrowser, ARowWhoseFileIsGoneIsRefusedWithAnAlertAndTheDialogStays)
{
    const auto gone = temp.getChildFile ("c.vst3");
    // Asserted, because with the bundle still there the row would simply be accepted.
    ASSERT_TRUE (gone.deleteRecursively());
    browser->getList().selectRow (2); // "c"

    browser->getSelectButton().onClick();
    EXPECT_TRUE (results.isEmpty()) << results.joinIntoString (",");
    EXPECT_EQ (window.closeRequests, 0);
    // The alert is waited for with messages running, and asserted because the next lines
    // dereference it.
    ASSERT_TRUE (pumpMessagesUntil ([] { return findAlert() != nullptr; }, 5000));
    auto* alert = findAlert();
    EXPECT_EQ (alert->getName(), "Plugin Not Found");
    EXPECT_TRUE (alert->getDescription().contains ("\"c\" is gone:\n" + gone.getFullPathName())) << alert->getDescription();
    alert->exitModalState (0);
    // Waits for the alert to go, so that it can't be found by a later `findAlert`.
    EXPECT_TRUE (pumpMessagesUntil ([] { return findAlert() == nullptr; }, 5000));

    // The others are chosen as ever.
    browser->listBoxItemDoubleClicked (0, syntheticMouseEvent (browser->getList(), {}, {}, 2));
    EXPECT_EQ (results, juce::StringArray ({ "A" }));
}

TEST_F (Browser, TheSamePluginInTwoFoldersShowsEachFolderAndItsFile)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // Drops the fixture's entries. The two that replace them share a name but not a file, so the
    // known list keeps both instead of taking one as an update of the other.
    manager.getKnownPluginList().clear();
    const auto system = madeUp (temp.getChildFile ("system"), "Echo", "Acme", "Fx");
    auto own = madeUp (temp.getChildFile ("own"), "Echo", "Acme", "Fx");
    own.fileOrIdentifier = home.getChildFile (".vst3/Echo.vst3").getFullPathName(); // need not exist to be shown
    for (const auto& d : { system, own })
        manager.getKnownPluginList().addType (d);
    search (*browser, "echo");
    ASSERT_EQ (browser->getNumRows(), 2);

    // In the order of their files, each with its folder and, as its tooltip, its file.
    const auto first = own.fileOrIdentifier < system.fileOrIdentifier ? own : system;
    // Which file sorts first depends on where the home and temporary folders are, so the expected
    // order is computed. With /home/user/.vst3/Echo.vst3 and a folder under /tmp, `own` comes
    // first.
    const auto second = own.fileOrIdentifier < system.fileOrIdentifier ? system : own;
    EXPECT_EQ (browser->getTooltipForRow (0), first.fileOrIdentifier);
    EXPECT_EQ (browser->getTooltipForRow (1), second.fileOrIdentifier);
    // The folder shown is the one that holds the bundle, with the home directory shortened to "~".
    EXPECT_EQ (PluginBrowserDialog::detailsOf (own), "Acme  |  VST3  |  2 in, 2 out  |  ~/.vst3");
    EXPECT_EQ (PluginBrowserDialog::detailsOf (system),
               "Acme  |  VST3  |  2 in, 2 out  |  " + temp.getChildFile ("system").getFullPathName());

    // And the two rows look different (both painted selected, so on the same background).
    juce::Image rows[2];
    for (int row = 0; row < 2; ++row)
    {
        rows[row] = juce::Image (juce::Image::ARGB, 500, 28, true);
        juce::Graphics g (rows[row]);
        browser->paintListBoxItem (row, g, 500, 28, true);
    }
    int differing = 0;
    for (int x = 0; x < 500; ++x)
        for (int y = 0; y < 28; ++y)
            differing += rows[0].getPixelAt (x, y) != rows[1].getPixelAt (x, y) ? 1 : 0;
    // Out of 500 x 28 = 14000 pixels. Name, maker and channels are the same in both rows, so the
    // folder text has to make the difference.
    EXPECT_GT (differing, 50);

    // Pictures are written only when this variable names a folder; otherwise the test leaves
    // nothing behind.
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        const auto shot = juce::File (dir).getChildFile ("browser-two-folders.png");
        // A `FileOutputStream` appends to an existing file, so an old picture has to go first.
        shot.deleteFile();
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (browser->createComponentSnapshot (browser->getLocalBounds()), out);
    }
}

TEST (BrowserScan, ShowsTheScanWhileItRunsAndListsWhatItFound)
{
    PluginFixtures::TemporaryFolder temp;
    const auto folder = temp.getChildFile ("plugins");
    folder.createDirectory();
    PluginFixtures::linkBundles (folder, { PluginFixtures::gain });

    // The search path holds just this folder, which is why the final list can be compared exactly.
    PluginManager manager (juce::FileSearchPath (folder.getFullPathName()), PluginFixtures::app);

    RecordingDialogWindow window;
    // No callback is needed, as nothing is chosen here.
    auto* browser = new PluginBrowserDialog (manager, nullptr);
    window.setContentOwned (browser, true);
    EXPECT_EQ (browser->getNumRows(), 0);

    browser->getScanButton().onClick();
    // These checks run before any message is pumped, so the handler itself must switch the dialog
    // to its scanning state.
    EXPECT_TRUE (browser->isScanning());
    EXPECT_FALSE (browser->getScanButton().isEnabled());
    EXPECT_EQ (browser->getScanButton().getButtonText(), "Scanning...");
    EXPECT_TRUE (browser->getProgressBar().isVisible());
    EXPECT_TRUE (browser->getStopButton().isVisible());
    EXPECT_LT (browser->getStopButton().getBottom(), browser->getList().getY());

    juce::String nameSeen;
    // Stops at the first status text or at the end of the scan, whichever comes first. A quick
    // scan may finish without a name being seen, so the result is ignored and the name is checked
    // only if there was one.
    pumpMessagesUntil ([&] {
        nameSeen = browser->getStatusLabel().getText();
        return nameSeen.isNotEmpty() || ! browser->isScanning();
    },
                       20000);
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        const auto image = browser->createComponentSnapshot (browser->getLocalBounds());
        juce::File (dir).getChildFile ("browser-scanning.png").deleteFile();
        juce::FileOutputStream out (juce::File (dir).getChildFile ("browser-scanning.png"));
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    if (nameSeen.isNotEmpty())
    {
        EXPECT_TRUE (nameSeen.contains ("TolvoTestGain")) << nameSeen;
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! browser->isScanning(); }, 30000));
    EXPECT_TRUE (browser->getScanButton().isEnabled());
    EXPECT_EQ (browser->getScanButton().getButtonText(), "Scan for Plugins");
    EXPECT_FALSE (browser->getProgressBar().isVisible());
    // Read once scanning has ended, without a search, so the dialog must have refreshed its rows
    // by itself.
    EXPECT_EQ (namesOf (*browser), juce::StringArray ({ "TolvoTestGain" }));
}

TEST_F (Browser, ARowNamesThePluginsChannels)
{
    // A band splitter's three stereo outputs; a side-chain a host must turn on is not counted.
    const struct
    {
        const juce::File& bundle;
        const char* channels;
    } cases[] = {
        { PluginFixtures::splitter, "2 in, 6 out" },
        { PluginFixtures::sideChain, "2 in, 2 out" },
        { PluginFixtures::mono, "1 in, 1 out" },
    };

    manager.getKnownPluginList().clear();
    for (const auto& c : cases)
        manager.getKnownPluginList().addType (PluginFixtures::describe (c.bundle));
    // Matches the maker shared by the three bundles, and lets pending messages run after the list
    // was changed.
    search (*browser, "tolvo");
    ASSERT_EQ (browser->getNumRows(), 3);

    for (const auto& c : cases)
    {
        const auto type = PluginFixtures::describe (c.bundle);
        // Only the start is compared, because the folder that follows depends on where the bundles
        // lie.
        EXPECT_TRUE (PluginBrowserDialog::detailsOf (type).startsWith ("Tolvo  |  VST3  |  " + juce::String (c.channels) + "  |  "))
            << PluginBrowserDialog::detailsOf (type);
    }
}
