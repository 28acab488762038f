#include <gtest/gtest.h>

#include "support/MessagePump.h"
#include "support/PluginFixtures.h"
#include "ui/inspector/PluginBrowserDialog.h"
#include "ui/inspector/RecordingDialogWindow.h"
#include "ui/inspector/SyntheticMouse.h"

namespace
{
juce::PluginDescription madeUp (const juce::String& name, const juce::String& maker, const juce::String& category,
                                bool instrument = false)
{
    juce::PluginDescription d;
    d.name = name;
    d.manufacturerName = maker;
    d.category = category;
    d.isInstrument = instrument;
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = "/plugins/" + name + ".vst3";
    d.uniqueId = d.deprecatedUid = name.hashCode();
    return d;
}

/** Types into the search field; the field reports the change through the message loop. */
void search (PluginBrowserDialog& browser, const juce::String& text)
{
    browser.getSearchField().setText (text, true);
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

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
        for (const auto& d : { madeUp ("c", "Zeta", "Fx"), madeUp ("Room Reverb", "Acme", "Fx"),
                               madeUp ("A", "VerbWorks", "Fx"), madeUp ("b", "Acme", "Spatial|Reverb"),
                               madeUp ("Verb Synth", "Acme", "Instrument", true) })
            manager.getKnownPluginList().addType (d);

        browser = new PluginBrowserDialog (manager, [this] (const juce::PluginDescription* d) {
            results.add (d != nullptr ? d->name : juce::String ("<none>"));
        });
        window.setContentOwned (browser, true);
    }

    PluginManager manager;
    RecordingDialogWindow window;
    PluginBrowserDialog* browser = nullptr;
    juce::StringArray results;
};
} // namespace

TEST_F (Browser, FiltersByNameMakerOrCategorySortsByNameAndNeverListsInstruments)
{
    struct Case
    {
        const char* search;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { "", { "A", "b", "c", "Room Reverb" } },
        { "VERB", { "A", "b", "Room Reverb" } }, // maker, category, name; the instrument stays out
        { "acme", { "b", "Room Reverb" } },
        { "synth", {} },
        { "zzz", {} },
    };

    for (const auto& c : cases)
    {
        search (*browser, c.search);
        EXPECT_EQ (namesOf (*browser), c.expected) << "search '" << c.search << "'";
        EXPECT_EQ (browser->getNumRows(), c.expected.size());
    }
}

TEST_F (Browser, ARowLostToTheFilterIsDeselectedAndSelectReportsNone)
{
    browser->getList().selectRow (1);
    EXPECT_TRUE (browser->getSelectButton().isEnabled());

    search (*browser, "zzz");
    EXPECT_EQ (browser->getList().getSelectedRow(), -1);
    EXPECT_FALSE (browser->getSelectButton().isEnabled());

    browser->getSelectButton().onClick();
    EXPECT_EQ (results, juce::StringArray ({ "<none>" }));
    EXPECT_EQ (window.closeRequests, 1);
}

TEST_F (Browser, DoubleClickReportsThatRowAndCancelReportsNone)
{
    browser->listBoxItemDoubleClicked (2, syntheticMouseEvent (browser->getList(), {}, {}, 2));
    EXPECT_EQ (results, juce::StringArray ({ "c" }));
    EXPECT_EQ (window.closeRequests, 1);

    browser->getCancelButton().onClick();
    EXPECT_EQ (results, juce::StringArray ({ "c", "<none>" }));
    EXPECT_EQ (window.closeRequests, 2);
}

TEST (BrowserScan, ShowsTheScanWhileItRunsAndListsWhatItFound)
{
    PluginFixtures::TemporaryFolder temp;
    const auto folder = temp.getChildFile ("plugins");
    folder.createDirectory();
    PluginFixtures::linkBundles (folder, { PluginFixtures::gain });

    PluginManager manager (juce::FileSearchPath (folder.getFullPathName()), PluginFixtures::app);

    RecordingDialogWindow window;
    auto* browser = new PluginBrowserDialog (manager, nullptr);
    window.setContentOwned (browser, true);
    EXPECT_EQ (browser->getNumRows(), 0);

    browser->getScanButton().onClick();
    EXPECT_TRUE (browser->isScanning());
    EXPECT_FALSE (browser->getScanButton().isEnabled());
    EXPECT_EQ (browser->getScanButton().getButtonText(), "Scanning...");
    EXPECT_TRUE (browser->getProgressBar().isVisible());
    EXPECT_TRUE (browser->getStopButton().isVisible());
    EXPECT_LT (browser->getStopButton().getBottom(), browser->getList().getY());

    juce::String nameSeen;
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
    EXPECT_EQ (namesOf (*browser), juce::StringArray ({ "TolvoTestGain" }));
}
