/*
 * Checks what an effect slot tells about its plug-in: why it cannot be created, which file it
 * comes from, its latency, and the inputs or outputs that stay unheard. Each test lists plug-in
 * types in a PluginManager, builds an effect chain as value trees under the scene's object, lets
 * the tab show it and reads the slots' labels, tooltips and buttons. The types go into the list
 * before the chain is shown. Latency is brought up to date by the tab's timer callback, which the
 * test calls itself.
 */
#include <gtest/gtest.h>

#include "ui/inspector/EffectsTabTestScene.h"

TEST (EffectsTabPluginSlot, ASlotWhosePluginCannotBeCreatedSaysWhyAndOnlyItsPluginButtonsAreDisabled)
{
    const PluginFixtures::TemporaryFolder temp;
    PluginManager plugins;
    // The types are entered by hand, not scanned: a scan could not list a plug-in whose file is
    // not there.
    auto& list = plugins.getKnownPluginList();
    const auto gone = PluginFixtures::listedType ("Gone", temp.getChildFile ("removed/Gone.vst3"));
    const auto brokenBundle = temp.getChildFile ("Broken.vst3"); // a bundle without its library
    brokenBundle.createDirectory();
    const auto broken = PluginFixtures::listedType ("Broken", brokenBundle);
    const auto good = enginetest::gainFixtureDescription();
    for (const auto& type : { gone, broken, good })
        list.addType (type);

    EffectsTabScene s (&plugins);
    // The chain node has to be there before effects are appended, as s.chain() is where they go.
    s.object.appendChild (juce::ValueTree (IDs::fxChain), nullptr);
    for (const auto& [uuid, type] : { std::pair { "a", gone }, { "b", broken }, { "c", good } })
        s.chain().appendChild (enginetest::makePluginEffect (uuid, type, { enginetest::makeExposedParam (0, 0.0, 1.0, 0.5) }),
                               nullptr);
    // The object is handed over once its chain is complete, so the slots stand in the order of the
    // effects: gone, broken, good.
    s.tab.setFXChain (s.object);
    ASSERT_EQ (s.tab.getNumSlots(), 3);

    const struct
    {
        const char* text;
        // Compared as the start of the tooltip. The missing file's reason is known in full, the
        // failed load's only up to the bracket, as the text after it is not fixed here.
        juce::String why;
    } expected[] {
        { "Plugin not found: Gone", "file not found (" + gone.fileOrIdentifier + ")" },
        { "Plugin failed to load: Broken", "failed to load (" },
    };
    for (int i = 0; i < 2; ++i)
    {
        auto& slot = s.slot (i);
        SCOPED_TRACE (expected[i].text);
        ASSERT_NE (slot.missingLabel, nullptr);
        EXPECT_EQ (slot.missingLabel->getText(), expected[i].text);
        EXPECT_TRUE (slot.missingLabel->getTooltip().startsWith (expected[i].why)) << slot.missingLabel->getTooltip();

        // Nothing for the editor or the parameter choice to work on; the node itself can still
        // be switched, moved, removed and its values set for when the plug-in is back.
        EXPECT_FALSE (slot.editorButton->isEnabled());
        EXPECT_FALSE (slot.paramsButton->isEnabled());
        // The casts give the list one element type; the three members are of different component
        // classes.
        for (juce::Component* c : { (juce::Component*) &slot.onToggle, (juce::Component*) &slot.deleteButton,
                                    (juce::Component*) slot.sliders[0] })
            EXPECT_TRUE (c->isEnabled());
    }

    EXPECT_EQ (s.slot (2).missingLabel, nullptr);
    EXPECT_TRUE (s.slot (2).editorButton->isEnabled());

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        const auto shot = juce::File (dir).getChildFile ("effects-tab-missing-plugins.png");
        // A FileOutputStream opened on an existing file writes at its end, so an older picture has
        // to go first.
        shot.deleteFile();
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (s.tab.createComponentSnapshot (s.tab.getLocalBounds()), out);
    }
}

TEST (EffectsTabPluginSlot, TheSamePluginFromTwoFoldersTellsWhichFileEachSlotUses)
{
    const PluginFixtures::TemporaryFolder temp;
    PluginManager plugins;
    juce::Array<juce::PluginDescription> types;
    // One bundle linked into two folders gives two types with the same name that differ in their
    // path. The title alone cannot tell the slots apart, so the tooltip has to.
    for (const auto* folderName : { "system", "own" })
    {
        const auto folder = temp.getChildFile (folderName);
        folder.createDirectory();
        PluginFixtures::linkBundles (folder, { PluginFixtures::gain });
        auto type = enginetest::gainFixtureDescription();
        type.fileOrIdentifier = folder.getChildFile (PluginFixtures::gain.getFileName()).getFullPathName();
        plugins.getKnownPluginList().addType (type);
        types.add (type);
    }

    EffectsTabScene s (&plugins);
    s.object.appendChild (juce::ValueTree (IDs::fxChain), nullptr);
    s.chain().appendChild (enginetest::makePluginEffect ("a", types[0], {}), nullptr);
    s.chain().appendChild (enginetest::makePluginEffect ("b", types[1], {}), nullptr);
    s.tab.setFXChain (s.object);
    ASSERT_EQ (s.tab.getNumSlots(), 2);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (s.slot (i).missingLabel, nullptr);
        EXPECT_EQ (s.slot (i).title.getText(), types[i].name);
        EXPECT_EQ (s.slot (i).title.getTooltip(), types[i].fileOrIdentifier);
    }
}

TEST (EffectsTabPluginSlot, ASlotsTooltipTellsItsPluginsLatencyAsItReportsIt)
{
    PluginManager plugins;
    juce::OwnedArray<juce::PluginDescription> found;
    // The description is read from the bundle itself. The array owns what it finds, so found[0]
    // stays valid for the whole test.
    juce::VST3PluginFormat().findAllTypesForFile (found, PluginFixtures::latency.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    plugins.getKnownPluginList().addType (*found[0]);

    EffectsTabScene s (&plugins);
    s.object.appendChild (juce::ValueTree (IDs::fxChain), nullptr);
    s.chain().appendChild (enginetest::makePluginEffect ("lat", *found[0], { enginetest::makeExposedParam (0, 0.0, 4000.0, 1000.0) }),
                           nullptr);
    s.flush();
    ASSERT_EQ (s.tab.getNumSlots(), 1);

    // 1000 samples at 48 kHz; the file the plug-in comes from stays on the first line.
    s.tab.timerCallback();
    EXPECT_EQ (s.slot (0).title.getTooltip(), found[0]->fileOrIdentifier + "\nLatency: 20.8 ms");

    // A new latency reported on cue shows at the next tick.
    s.effect (0).getChildWithName (IDs::exposedParams).getChild (0).setProperty (IDs::paramValue, 2400.0, nullptr);
    // Rendering carries the new value from the document to the plug-in. Its changed latency is
    // then waited for with messages running, so the tick below cannot come too early.
    s.scene.device.render (2);
    auto* plugin = s.scene.engine.getPluginProcessor (enginetest::EngineScene::uuidOf (s.object), false, "lat");
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([plugin] { return plugin->getLatencySamples() == 2400; }, 5000));
    s.tab.timerCallback();
    EXPECT_EQ (s.slot (0).title.getTooltip(), found[0]->fileOrIdentifier + "\nLatency: 50.0 ms");
}

TEST (EffectsTabPluginSlot, ASlotSaysWhatOfItsPluginIsNotHeard)
{
    PluginManager plugins;
    const struct
    {
        const juce::File& bundle;
        juce::String note;
    } cases[] = {
        { PluginFixtures::sideChain, "Its side-chain input hears silence" },
        { PluginFixtures::splitter, "Only the first of 3 outputs is heard" },
        { PluginFixtures::gain, {} },
    };
    EffectsTabScene s (&plugins);
    s.object.appendChild (juce::ValueTree (IDs::fxChain), nullptr);
    int i = 0;
    for (const auto& c : cases)
    {
        // Effects are appended in the order of the cases, so slot n below belongs to cases[n].
        const auto type = PluginFixtures::describe (c.bundle);
        plugins.getKnownPluginList().addType (type);
        s.chain().appendChild (enginetest::makePluginEffect (juce::String (i++), type, {}), nullptr);
    }
    s.tab.setFXChain (s.object);
    ASSERT_EQ (s.tab.getNumSlots(), 3);

    for (int n = 0; n < 3; ++n)
    {
        SCOPED_TRACE (cases[n].bundle.getFileName());
        auto& slot = s.slot (n);
        EXPECT_EQ (slot.missingLabel, nullptr) << "it is used, as far as it can be";
        // A plug-in heard in full gets no note component at all, not an empty one that would take
        // up room.
        if (cases[n].note.isEmpty())
        {
            EXPECT_EQ (slot.unheardNote, nullptr);
            continue;
        }
        ASSERT_NE (slot.unheardNote, nullptr);
        EXPECT_EQ (slot.unheardNote->getText(), cases[n].note);
        EXPECT_TRUE (slot.unheardNote->isVisible());
        // Between the header and the plug-in buttons, inside the slot.
        EXPECT_GE (slot.unheardNote->getY(), slot.title.getBottom());
        // With the check above it this fixes the order from top to bottom: title, note, buttons.
        // The next one makes sure that the slot has grown enough to hold the buttons pushed down
        // by the note.
        EXPECT_LE (slot.unheardNote->getBottom(), slot.editorButton->getY());
        EXPECT_LE (slot.editorButton->getBottom(), slot.getHeight());
    }

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("TOLVO_SCREENSHOTS", {}); dir.isNotEmpty())
    {
        const auto shot = juce::File (dir).getChildFile ("effects-tab-unheard-parts.png");
        shot.deleteFile();
        juce::FileOutputStream out (shot);
        juce::PNGImageFormat().writeImageToStream (s.tab.createComponentSnapshot (s.tab.getLocalBounds()), out);
    }
}
