#include <gtest/gtest.h>

#include "support/PluginFixtures.h"

using namespace PluginFixtures;

TEST (PluginScanWorker, WritesThePluginsFileOfAGoodPlugIn)
{
    const TemporaryFolder temp;
    const auto output = temp.getChildFile ("result.pluginscan");

    // "--scan-plugin" need not come first.
    EXPECT_EQ (runTolvo ({ "--format", "VST3", "--scan-plugin", "--id", gain.getFullPathName(), "--output", output.getFullPathName() }), 0);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (output.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml")) << "no byte-order mark, JUCE's default header";
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    ASSERT_TRUE (xml->hasTagName ("PLUGINS"));
    ASSERT_EQ (xml->getNumChildElements(), 1);

    juce::PluginDescription description;
    ASSERT_TRUE (description.loadFromXml (*xml->getChildElement (0)));
    EXPECT_EQ (description.name, "TolvoTestGain");
    EXPECT_EQ (description.pluginFormatName, "VST3");
    EXPECT_EQ (description.fileOrIdentifier, gain.getFullPathName());
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
    EXPECT_FALSE (description.isInstrument);
}

TEST (PluginScanWorker, FileThatHoldsNoPlugInGivesAnEmptyList)
{
    const TemporaryFolder temp;
    const auto notAPlugIn = temp.getChildFile ("notes.txt");
    notAPlugIn.replaceWithText ("hello");
    const auto output = temp.getChildFile ("result.pluginscan");

    EXPECT_EQ (runTolvo ({ "--scan-plugin", "--format", "VST3", "--id", notAPlugIn.getFullPathName(), "--output", output.getFullPathName() }), 0);

    const auto xml = juce::parseXML (output);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PLUGINS"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST (PluginScanWorker, IncompleteOrWrongCommandLinesExitWithOneAndWriteNothing)
{
    const TemporaryFolder temp;
    const auto output = temp.getChildFile ("result.pluginscan").getFullPathName();
    const auto id = gain.getFullPathName();

    const struct
    {
        const char* what;
        juce::StringArray arguments;
    } cases[] {
        { "unknown format", { "--scan-plugin", "--format", "VST", "--id", id, "--output", output } },
        { "format differs in case", { "--scan-plugin", "--format", "vst3", "--id", id, "--output", output } },
        { "no format", { "--scan-plugin", "--id", id, "--output", output } },
        { "no id", { "--scan-plugin", "--format", "VST3", "--output", output } },
        { "no output", { "--scan-plugin", "--format", "VST3", "--id", id } },
        { "--output last", { "--scan-plugin", "--format", "VST3", "--id", id, "--output" } },
        { "--format last", { "--scan-plugin", "--id", id, "--output", output, "--format" } },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (runTolvo (c.arguments), 1) << c.what;
        EXPECT_EQ (temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.what;
    }
}
