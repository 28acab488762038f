#include "support/RunningApp.h"

#include "support/X11Windows.h"

RunningApp::RunningApp (const juce::String& sessionName)
    : atoms (x11test::internWindowManagerAtoms()), log (appHome.home.getChildFile ("app.log"))
{
    const auto session = appHome.home.getChildFile (sessionName);
    sessionFile = session.getChildFile ("session.json");
    if (! appHome.isReady())
        return;

    const auto bin = appHome.home.getChildFile ("bin");
    const auto chooser = bin.getChildFile ("zenity");
    if (! bin.createDirectory()
        || ! chooser.replaceWithText ("#!/bin/sh\nprintf '%s\\n' '" + session.getFullPathName() + "'\n", false, false, "\n")
        || ! chooser.setExecutePermission (true))
        return;

    started = process.start (juce::StringArray { "/bin/sh", "-c", "HOME=\"$1\" PATH=\"$2:$PATH\" exec \"$0\" >\"$3\" 2>&1",
                                                 TOLVO_APP_PATH, appHome.home.getFullPathName(), bin.getFullPathName(),
                                                 log.getFullPathName() },
                             0);
}

RunningApp::~RunningApp()
{
    if (process.isRunning())
        process.kill();
}

bool RunningApp::waitForMainWindow (int timeoutMs)
{
    return x11test::waitFor ([this]
                             {
                                 for (auto id : x11test::findWindowsNamed ("Tolvo"))
                                 {
                                     juce::StringPairArray geometry;
                                     for (const auto& line : juce::StringArray::fromLines (
                                              run ({ "xdotool", "getwindowgeometry", "--shell", juce::String (id) })))
                                         geometry.set (line.upToFirstOccurrenceOf ("=", false, false),
                                                       line.fromFirstOccurrenceOf ("=", false, false));

                                     if (geometry["WIDTH"].getIntValue() >= 1280)
                                     {
                                         window = juce::String (id);
                                         left = geometry["X"].getIntValue();
                                         top = geometry["Y"].getIntValue();
                                         width = geometry["WIDTH"].getIntValue();
                                         height = geometry["HEIGHT"].getIntValue();
                                         return true;
                                     }
                                 }
                                 return false;
                             },
                             timeoutMs);
}

bool RunningApp::waitForExit (int timeoutMs)
{
    return process.waitForProcessToFinish (timeoutMs);
}

juce::String RunningApp::whyItCannotRun()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "needs an X display (run under xvfb-run)";
    if (run ({ "xdotool", "version" }).isEmpty())
        return "needs xdotool";
    return {};
}

juce::String RunningApp::run (const juce::StringArray& args)
{
    juce::ChildProcess child;
    if (! child.start (args))
        return {};
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    return child.getExitCode() == 0 ? output : juce::String();
}

void RunningApp::xdotool (juce::StringArray args)
{
    args.insert (0, "xdotool");
    run (args);
}
