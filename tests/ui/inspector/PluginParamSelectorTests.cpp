/*
 * Drives the parameter selector without putting it on screen: build it over a processor with a
 * list of already exposed parameters, toggle rows, confirm, and look at what the callback got. The
 * fixtures are a fake processor with a ranged, an unnamed and a named plain parameter, and a real
 * VST3 plug-in. Toggling takes a row number but the infos carry a parameter index; the two agree
 * for the fake and part where a parameter gets no row.
 */
#include <gtest/gtest.h>

#include "audio/EngineProcessorBase.h"
#include "support/PluginFixtures.h"
#include "ui/inspector/PluginParamSelector.h"
#include "ui/inspector/RecordingDialogWindow.h"

namespace
{
/** A parameter that is not ranged, with its own default and name. */
struct PlainParameter : juce::AudioProcessorParameter
{
    // `value` starts at 0 whatever `d` is, so a default of 0.25 or 0.75 seen by a test can't have
    // come from getValue().
    PlainParameter (juce::String n, float d) : name (std::move (n)), def (d) {}
    float getValue() const override { return value; }
    void setValue (float v) override { value = v; }
    float getDefaultValue() const override { return def; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }
    juce::String name;
    float def = 0.0f, value = 0.0f;
};

struct FakePlugin : EngineProcessorBase
{
    explicit FakePlugin (int extraPlainParameters = 0) : EngineProcessorBase (stereoInOut())
    {
        // addParameter takes ownership, and the order of these calls fixes the indices 0, 1 and 2
        // that the tests name; extras follow from 3, so "P0" has index 3. The default 10010 is the
        // middle of the range, 0.5 when normalised.
        addParameter (new juce::AudioParameterFloat ({ "cutoff", 1 }, "Cutoff", { 20.0f, 20000.0f }, 10010.0f));
        addParameter (new PlainParameter ({}, 0.25f));
        addParameter (new PlainParameter ("Drive", 0.75f));
        for (int i = 0; i < extraPlainParameters; ++i)
            addParameter (new PlainParameter ("P" + juce::String (i), 0.0f));
    }
    const juce::String getName() const override { return "Fake"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
};

ExposedParamInfo exposed (int index)
{
    ExposedParamInfo info;
    info.index = index;
    return info;
}

std::vector<int> indicesOf (const juce::Array<ExposedParamInfo>& infos)
{
    std::vector<int> out;
    for (const auto& info : infos)
        out.push_back (info.index);
    return out;
}
} // namespace

TEST (PluginParamSelector, RowsDescribeEveryParameterAndConfirmHandsBackTheTickedOnes)
{
    FakePlugin plugin;
    juce::Array<juce::Array<ExposedParamInfo>> results;
    // Index 1 comes twice and 99 is beyond the three parameters: row 1 has to stay ticked, not be
    // toggled back by the second entry, and 99 must be dropped.
    PluginParamSelector selector (&plugin, [&] (const auto& chosen) { results.add (chosen); },
                                  { exposed (1), exposed (1), exposed (99) });

    ASSERT_EQ (selector.getNumRows(), 3);
    const auto& rows = selector.getRows();
    EXPECT_EQ (rows[0].info.name, "Cutoff");
    EXPECT_FLOAT_EQ (rows[0].info.min, 20.0f);
    EXPECT_FLOAT_EQ (rows[0].info.max, 20000.0f);
    EXPECT_NEAR (rows[0].info.defaultValue, 10010.0f, 0.01f);
    EXPECT_EQ (rows[1].info.name, "Parameter 1");
    EXPECT_FLOAT_EQ (rows[1].info.min, 0.0f);
    EXPECT_FLOAT_EQ (rows[1].info.max, 1.0f);
    EXPECT_FLOAT_EQ (rows[1].info.defaultValue, 0.25f);
    EXPECT_EQ (std::vector<bool> ({ rows[0].selected, rows[1].selected, rows[2].selected }),
               std::vector<bool> ({ false, true, false }));

    // Ticked in reverse order, handed back in parameter order.
    selector.toggleRow (2);
    selector.toggleRow (0);
    selector.confirmSelection();
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (indicesOf (results[0]), std::vector<int> ({ 0, 1, 2 }));
    EXPECT_EQ (results[0][2].name, "Drive");
    EXPECT_FLOAT_EQ (results[0][2].defaultValue, 0.75f);
}

TEST (PluginParamSelector, NoProcessorGivesNoRowsAndAnEmptyResult)
{
    int calls = 0;
    // Adds 1 for the call and 1 for each info in it, so a total of 1 can only mean one call with
    // an empty list.
    PluginParamSelector selector (nullptr, [&] (const auto& chosen) { calls += 1 + chosen.size(); }, { exposed (0) });
    EXPECT_EQ (selector.getNumRows(), 0);
    selector.toggleRow (0);
    selector.confirmSelection();
    EXPECT_EQ (calls, 1);
}

TEST (PluginParamSelector, AtMostTwentyFourRowsAreTicked)
{
    FakePlugin plugin (30); // 33 parameters
    juce::Array<ExposedParamInfo> current;
    for (int i = 30; i >= 0; --i) // a document naming 31, the last parameters first
        current.add (exposed (i));

    juce::Array<ExposedParamInfo> result;
    PluginParamSelector selector (
        &plugin, [&] (const auto& chosen) { result = chosen; }, current);

    auto ticked = [&] {
        std::vector<int> out;
        for (int i = 0; i < selector.getNumRows(); ++i)
            if (selector.getRows()[i].selected)
                out.push_back (i);
        return out;
    };

    // The first 24 the document names: 30 down to 7.
    ASSERT_EQ (ticked().size(), 24u);
    // With 24 distinct rows, 7 and 30 as the ends leave no gap, since 30 - 7 + 1 = 24.
    EXPECT_EQ (ticked().front(), 7);
    EXPECT_EQ (ticked().back(), 30);

    selector.toggleRow (0); // a 25th: ignored
    EXPECT_FALSE (selector.getRows()[0].selected);
    selector.toggleRow (7); // untick one, then the other fits
    selector.toggleRow (0);
    EXPECT_TRUE (selector.getRows()[0].selected);
    EXPECT_FALSE (selector.getRows()[7].selected);

    selector.confirmSelection();
    EXPECT_EQ (result.size(), 24);
}

TEST (PluginParamSelector, ConfirmAndCancelCloseTheWindowButOnlyConfirmReports)
{
    FakePlugin plugin;
    int calls = 0;
    RecordingDialogWindow window;
    // The window owns the selector from setContentOwned on, so it is not deleted here. `window` is
    // declared after `plugin` and `calls`, and so is destroyed first, while what the selector
    // refers to still exists.
    auto* selector = new PluginParamSelector (&plugin, [&] (const auto&) { ++calls; }, {});
    window.setContentOwned (selector, true);

    // Calling onClick directly runs the handler at once, with no message loop. The recording
    // window stays open after Cancel, so the same selector can still be confirmed.
    selector->getCancelButton().onClick();
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (window.closeRequests, 1);

    selector->getConfirmButton().onClick();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (window.closeRequests, 2);
}

TEST (PluginParamSelector, OffersOnlyWhatAHostMayAutomateWithItsRangeInThePluginsOwnText)
{
    // The mono test plug-in: 0 "Gain" in dB, 1 "Ratio" written "4.0:1", 2 "Level", a meter no
    // host may automate, and 3 the "Bypass" its VST3 wrapper adds.
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat format;
    format.findAllTypesForFile (found, PluginFixtures::mono.getFullPathName());
    ASSERT_EQ (found.size(), 1);
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 44100.0, 512, error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::Array<ExposedParamInfo> result;
    // Index 2, the meter, is named as exposed but gets no row, so just Ratio starts ticked.
    PluginParamSelector selector (plugin.get(), [&] (const auto& chosen) { result = chosen; }, { exposed (2), exposed (1) });
    // The plug-in goes before a row is read: names, range texts and infos have to be the
    // selector's own copies by now, and confirming must not reach for the processor.
    plugin.reset();

    ASSERT_EQ (selector.getNumRows(), 3);
    const auto& rows = selector.getRows();
    EXPECT_EQ (rows[0].info.name, "Gain");
    EXPECT_EQ (rows[0].rangeText, "-60.0 dB .. 12.0 dB");
    EXPECT_EQ (rows[1].info.name, "Ratio");
    EXPECT_EQ (rows[1].rangeText, "1.0:1 .. 20.0:1");
    EXPECT_EQ (rows[2].info.index, 3);
    EXPECT_EQ (rows[2].rangeText, "Off .. On");
    EXPECT_EQ (std::vector<bool> ({ rows[0].selected, rows[1].selected, rows[2].selected }),
               std::vector<bool> ({ false, true, false }));

    // What is stored stays as it was: a hosted parameter's range is its normalised 0..1.
    selector.confirmSelection();
    ASSERT_EQ (result.size(), 1);
    EXPECT_EQ (result[0].index, 1);
    EXPECT_FLOAT_EQ (result[0].min, 0.0f);
    EXPECT_FLOAT_EQ (result[0].max, 1.0f);
}
