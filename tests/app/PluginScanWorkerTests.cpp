/*
 * Runs the application as a plug-in scan worker in a temporary folder and judges it from outside:
 * by its exit code, by the number of entries it leaves there and by the XML it writes to the path
 * after --output. A readable plug-in, or a file that holds none, gives exit code 0 and a PLUGINS
 * list. A command line that lacks an argument or names an unknown format gives 1 and no file. How
 * the mode is selected is checked separately, by a direct call.
 */
#include <gtest/gtest.h>

#include "app/QuendoApplication.h"
#include "support/PluginFixtures.h"

using namespace PluginFixtures;

namespace
{
/** A worker run in a folder of its own, which is also its home folder. */
struct WorkerRun
{
    int run (const juce::StringArray& arguments) { return runTolvo (arguments, temp.get()); }

    /** Everything the run left in the folder besides what the test put there. */
    int numFilesLeft() const { return temp.get().getNumberOfChildFiles (juce::File::findFilesAndDirectories); }

    // Declared before output, whose initialiser asks it for a path: members are initialised in the
    // order of their declaration.
    TemporaryFolder temp;
    juce::File output = temp.getChildFile ("result.pluginscan");
};
} // namespace

TEST (PluginScanWorker, OnlyTheExactSwitchSelectsWorkerMode)
{
    EXPECT_TRUE (QuendoApplication::isScanWorkerCommandLine ({ "--scan-plugin" }));
    EXPECT_TRUE (QuendoApplication::isScanWorkerCommandLine ({ "--format", "VST3", "--scan-plugin", "--id", "x" }));
    EXPECT_FALSE (QuendoApplication::isScanWorkerCommandLine ({}));
    EXPECT_FALSE (QuendoApplication::isScanWorkerCommandLine ({ "--Scan-Plugin" }));
    EXPECT_FALSE (QuendoApplication::isScanWorkerCommandLine ({ "--scan-plugins" }));
    EXPECT_FALSE (QuendoApplication::isScanWorkerCommandLine ({ "--scan-plugin=1" }));
}

TEST (PluginScanWorker, WritesThePluginsFileOfAGoodPlugInAndNothingElse)
{
    WorkerRun worker;

    // "--scan-plugin" need not come first.
    EXPECT_EQ (worker.run ({ "--format", "VST3", "--scan-plugin", "--id", gain.getFullPathName(),
                             "--output", worker.output.getFullPathName() }),
               0);
    // Only direct children are counted, but a folder counts as one too, so a total of 1 leaves
    // room for nothing beside the result file.
    EXPECT_EQ (worker.numFilesLeft(), 1) << "no settings file or folder in its home, no stray files";

    // Read as raw bytes because JUCE's own text loading drops a byte-order mark, which the header
    // check below would then miss.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (worker.output.loadFileAsData (bytes));
    const auto text = bytes.toString();

    EXPECT_TRUE (text.startsWith ("<?xml")) << "no byte-order mark, JUCE's default header";
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs taken out, a lone LF stays visible: "a\r\nb\n" becomes "ab\n" and
    // fails.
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
    WorkerRun worker;
    const auto notAPlugIn = worker.temp.getChildFile ("notes.txt");
    notAPlugIn.replaceWithText ("hello");

    EXPECT_EQ (worker.run ({ "--scan-plugin", "--format", "VST3", "--id", notAPlugIn.getFullPathName(),
                             "--output", worker.output.getFullPathName() }),
               0);

    // A missing result file would parse to nullptr, so this tells an empty list from no list at
    // all.
    const auto xml = juce::parseXML (worker.output);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PLUGINS"));
    EXPECT_EQ (xml->getNumChildElements(), 0);
}

TEST (PluginScanWorker, IncompleteOrWrongCommandLinesExitWithOneAndWriteNothing)
{
    WorkerRun worker;
    const auto output = worker.output.getFullPathName();
    const auto id = gain.getFullPathName();

    // The plug-in path and the output path are good ones wherever they appear, so the exit code
    // can only come from the fault that the case names.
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
        EXPECT_EQ (worker.run (c.arguments), 1) << c.what;
        // The cases share one folder, so a file left by one of them fails the later ones as well.
        EXPECT_EQ (worker.numFilesLeft(), 0) << c.what;
    }
}
