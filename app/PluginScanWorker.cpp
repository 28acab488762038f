/*
 * Runs the application as a scan worker: it takes a format name, a plug-in identifier and an
 * output path from the command line, and saves the descriptions that format finds as XML.
 * Arguments are checked at once, while the scan waits in a queued callback that uses
 * scanFormatManager, so that member must outlive this call. The return value becomes 1 on a
 * missing argument, an unknown format or a failed write.
 */
#include "app/QuendoApplication.h"

#include "audio/PluginManager.h"

void QuendoApplication::runPluginScanWorker (const juce::StringArray& args)
{
    juce::String formatName, identifier, outputPath;

    // Taking option and value together keeps a value from being read as an option: "--format --id
    // x" sets formatName to "--id" and leaves identifier empty.
    for (int j = 0; j < args.size();)
    {
        const auto hasValue = j + 1 < args.size();

        if (args[j] == "--format" && hasValue)
        {
            formatName = args[j + 1];
            j += 2;
        }
        else if (args[j] == "--id" && hasValue)
        {
            identifier = args[j + 1];
            j += 2;
        }
        else if (args[j] == "--output")
        {
            if (! hasValue)
                break;

            outputPath = args[j + 1];
            j += 2;
        }
        else
        {
            ++j;
        }
    }

    if (formatName.isEmpty() || identifier.isEmpty() || outputPath.isEmpty())
    {
        setApplicationReturnValue (1);
        quit();
        return;
    }

    scanFormatManager = std::make_unique<juce::AudioPluginFormatManager>();
    PluginManager::addDefaultFormatsToManager (*scanFormatManager);

    // A relative path is resolved here, before any plug-in code runs.
    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);

    // Loading a plug-in belongs on the running event loop, which starts after initialise returns.
    juce::MessageManager::callAsync ([this, formatName, identifier, outputFile] {
        juce::AudioPluginFormat* format = nullptr;

        for (auto* candidate : scanFormatManager->getFormats())
        {
            if (candidate->getName() == formatName)
            {
                format = candidate;
                break;
            }
        }

        if (format == nullptr)
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        juce::OwnedArray<juce::PluginDescription> results;
        format->findAllTypesForFile (results, identifier);

        juce::XmlElement plugins ("PLUGINS");

        // release() hands the element to plugins, which then owns it. With no results an empty
        // PLUGINS element is still written.
        for (auto* description : results)
            plugins.addChildElement (description->createXml().release());

        // A result that could not be written is a failure, not an empty scan.
        if (! outputFile.replaceWithText (plugins.toString(), false, false, "\r\n"))
            setApplicationReturnValue (1);

        quit();
    });
}
