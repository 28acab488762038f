/*
 * Prepares what plug-in scanning tests need on disk and looks at what their processes did. The
 * scripts written here take the place of the worker executable and append each "--id" value to a
 * log, which readLog returns as lines. One script passes its arguments on to the real executable,
 * the other ends after logging. runTolvo starts the executable directly, and childProcesses reads
 * /proc to find children that are left.
 */
#include "support/PluginFixtures.h"

#include <fstream>
#include <string>

#include <unistd.h>

namespace PluginFixtures
{
juce::PluginDescription describe (const juce::File& bundle)
{
    juce::OwnedArray<juce::PluginDescription> found;
    juce::VST3PluginFormat().findAllTypesForFile (found, bundle.getFullPathName());
    // Returned as a copy, because found deletes its descriptions when it goes out of scope.
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::createTempFile ("tolvotest"))
{
    // createTempFile only picks an unused name; nothing exists on disk until this call.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

juce::PluginDescription listedType (const juce::String& name, const juce::File& file)
{
    juce::PluginDescription type;
    type.name = name;
    type.pluginFormatName = "VST3";
    type.fileOrIdentifier = file.getFullPathName();
    // Taken from the name alone, so two types listed under one name share their ids even when
    // their files differ.
    type.uniqueId = type.deprecatedUid = name.hashCode();
    type.numInputChannels = type.numOutputChannels = 2; // an effect, as a scan finds one
    return type;
}

void linkBundles (const juce::File& folder, std::initializer_list<juce::File> bundles)
{
    for (const auto& bundle : bundles)
        bundle.createSymbolicLink (folder.getChildFile (bundle.getFileName()), true);
}

juce::File writeRecordingWorker (const juce::File& folder,
                                 const juce::File& log,
                                 const juce::String& afterwards)
{
    const auto script = folder.getChildFile ("worker.sh");
    // exec lets the worker take over the shell's process, so its process id and exit code are the
    // script's own. With a line to run afterwards the shell has to stay, and that line decides the
    // exit code.
    const auto run = afterwards.isEmpty() ? juce::String ("exec ") : juce::String();

    // The loop remembers the argument before the current one and leaves "$@" whole for the worker:
    // with "--id X", X is logged when previous holds "--id". The "\n" at the end replaces JUCE's
    // default CR LF, which the shell would read as part of its commands.
    script.replaceWithText ("#!/bin/sh\n"
                            "previous=\n"
                            "for argument in \"$@\"; do\n"
                            "    [ \"$previous\" = --id ] && printf '%s\\n' \"$argument\" >> "
                                + log.getFullPathName().quoted ('\'')
                                + "\n"
                                  "    previous=\"$argument\"\n"
                                  "done\n"
                                + run + app.getFullPathName().quoted ('\'') + " \"$@\"\n" + afterwards + "\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

juce::File writeLoggingWorker (const juce::File& folder, const juce::File& log)
{
    const auto script = folder.getChildFile ("logging-worker.sh");
    script.replaceWithText ("#!/bin/sh\n"
                            "while [ $# -gt 0 ]; do\n"
                            "    [ \"$1\" = --id ] && printf '%s\\n' \"$2\" >> "
                                + log.getFullPathName().quoted ('\'') + "\n"
                                                                        "    shift\n"
                                                                        "done\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

juce::StringArray readLog (const juce::File& log)
{
    juce::StringArray lines;

    if (log.existsAsFile())
        log.readLines (lines);

    lines.removeEmptyStrings();
    return lines;
}

int runTolvo (const juce::StringArray& arguments, const juce::File& home)
{
    juce::StringArray command;
    // env sets HOME for the child alone, so this process keeps its own.
    command.add ("/usr/bin/env");
    command.add ("HOME=" + home.getFullPathName());
    command.add (app.getFullPathName());
    command.addArray (arguments);

    juce::ChildProcess child;

    if (! child.start (command))
        return -1;

    // Read to the end before waiting: a child that fills the pipe would otherwise block on its
    // output while this process waits for it without limit.
    child.readAllProcessOutput();
    child.waitForProcessToFinish (-1);
    return (int) child.getExitCode();
}

std::vector<int> childProcesses()
{
    std::vector<int> children;
    const auto self = (int) ::getpid();

    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // Files under /proc report a size of 0, so read them as a stream to the end.
        std::ifstream in (entry.getFile().getChildFile ("stat").getFullPathName().toStdString());
        // Stays empty when the folder is no process or the process has gone since it was listed;
        // the check on the number of fields then skips it.
        std::string line;
        std::getline (in, line);
        const auto stat = juce::String (line);

        // "pid (name) state ppid ...": the name may hold spaces and brackets, so read after the last ')'.
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), true);
        // For "4321 (my (app)) S 1200" this gives "my (app)", while fields starts with "S" and
        // "1200", which puts the parent's id at index 1.
        const auto name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);

        // JUCE's desktop, when it is first made, asks /usr/bin/gsettings for the theme and lets go
        // of the child after 200 ms without waiting for it: on a loaded machine the query outlives
        // that and stays a zombie of this process for good. Nothing the tested code started.
        if (fields.size() > 1 && fields[1].getIntValue() == self && name != "gsettings")
            children.push_back (entry.getFile().getFileName().getIntValue());
    }

    return children;
}
} // namespace PluginFixtures
