#include "support/RunningApp.h"

#include <gtest/gtest.h>

#include "support/X11Windows.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace
{
bool writeScript (const juce::File& file, const juce::String& body)
{
    return file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n") && file.setExecutePermission (true);
}

/** The default PCM: whatever JUCE opens is converted to 48 kHz 16-bit stereo (192000 bytes a
    second) and piped to a reader that takes a tenth of a second's worth about every tenth of a
    second, so the audio thread is paced as by a sound card. A plain null PCM takes samples as
    fast as they come: the engine would spin and a recording would run far ahead of the clock. */
const char* const pacedAlsaOutput = R"(pcm.!default {
    type plug
    slave {
        pcm "tolvo_paced"
        format S16_LE
        rate 48000
        channels 2
    }
    hint.description "Test output without a sound card"
}
pcm.tolvo_paced {
    type file
    slave.pcm "tolvo_sink"
    format "raw"
    file "|exec sh -c 'while [ \"$(dd bs=19200 count=1 iflag=fullblock status=none | wc -c)\" -gt 0 ]; do sleep 0.07; done'"
}
pcm.tolvo_sink {
    type null
}
)";

/** As the paced output, but its reader reads only while the file PLUG exists, and it holds four
    seconds in its pipe (8 kHz mono 16-bit), so that a reader held up on a busy machine does
    not look like an output that stopped; only the reader's end does. Once it stops reading it
    lingers until the file RELEASE exists (LINGER, or for at most a minute, or until the home
    HOMEDIR is gone) before it ends.
    Beside it comes the paced output, listed second. */
const char* const unpluggableAlsaOutput = R"(pcm.!default {
    type plug
    slave {
        pcm "tolvo_unpluggable"
        format S16_LE
        rate 8000
        channels 1
    }
    hint.description "Test output without a sound card"
}
pcm.tolvo_unpluggable {
    type file
    slave.pcm "tolvo_sink"
    format "raw"
    file "|exec sh -c 'while [ -e \"PLUG\" ] && [ \"$(dd bs=1600 count=1 iflag=fullblock status=none | wc -c)\" -gt 0 ]; do sleep 0.07; done; i=0; while LINGER && [ ! -e \"RELEASE\" ] && [ -e \"HOMEDIR\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done'"
}
)";
} // namespace

RunningApp::RunningApp (const juce::String& sessionName, bool withAudioOutput, bool alsaFromHomeOnly)
    : RunningApp (sessionName, Options { .withAudioOutput = withAudioOutput, .alsaFromHomeOnly = alsaFromHomeOnly })
{
}

RunningApp::RunningApp (const juce::String& sessionName, Options options)
    : atoms (x11test::internWindowManagerAtoms()), log (appHome.home.getChildFile ("app.log")),
      ownAlsaOnly (options.alsaFromHomeOnly), jackServer (options.jackServer), extraEnvironment (options.environment)
{
    const auto session = appHome.home.getChildFile (sessionName);
    sessionFile = session.getChildFile ("session.json");
    revealedLog = appHome.home.getChildFile ("revealed.txt");
    if (! appHome.isReady())
        return;

    bin = appHome.home.getChildFile ("bin");
    if (! bin.createDirectory() || ! writeScript (bin.getChildFile ("xdg-open"), "printf '%s\\n' \"$1\" >>'" + revealedLog.getFullPathName() + "'"))
        return;
    // JUCE asks `which` whether zenity or kdialog is there; without a desktop chooser neither is.
    const auto chooser = options.withDesktopChooser
                             ? writeScript (bin.getChildFile ("zenity"), "printf '%s\\n' '" + session.getFullPathName() + "'")
                             : writeScript (bin.getChildFile ("which"), "case \"$1\" in zenity|kdialog) exit 1 ;; esac\ncommand -v \"$@\"");
    if (! chooser)
        return;

    if (options.withAudioOutput && ! provideAudioOutput())
        return;

    if (options.prepareHome && ! options.prepareHome (appHome.home))
        return;

    if (options.start)
        startAgain();
}

bool RunningApp::startAgain()
{
    if (process != nullptr && ! process->hasEnded())
        return false;

    juce::StringArray environment { "PATH=" + bin.getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", {}) };
    // ALSA reads only the home's configuration when asked to: the outputs the machine's own
    // configuration adds (its plug-ins, a sound server's) are then not listed.
    if (ownAlsaOnly)
        environment.add ("ALSA_CONFIG_PATH=" + appHome.home.getChildFile (".asoundrc").getFullPathName());
    // Otherwise it inherits this test program's, a name no server has.
    if (jackServer.isNotEmpty())
        environment.add ("JACK_DEFAULT_SERVER=" + jackServer);
    environment.addArray (extraEnvironment);

    process.reset();
    process = std::make_unique<AppProcess> (appHome.home, log, AppProcess::Options { {}, environment });
    started = process->isStarted();
    return started;
}

RunningApp::~RunningApp()
{
    // A run that ended badly fails the test whatever it checked, with what a sanitizer found.
    if (process != nullptr && process->hasEnded())
        if (const auto how = process->howItEnded(); how != "exit status 0")
            ADD_FAILURE() << "the application ended with " << how;

    // Gone before its home is removed: a process still writing there would leave files behind.
    process.reset();
}

bool RunningApp::answerChooserWith (const juce::File& answer, const juce::File& record) const
{
    return writeScript (bin.getChildFile ("zenity"), "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } >'"
                                                         + record.getFullPathName() + "'\nprintf '%s\\n' '"
                                                         + answer.getFullPathName() + "'");
}

juce::String RunningApp::audioOutputConfiguration()
{
    return pacedAlsaOutput;
}

bool RunningApp::provideAudioOutput()
{
    return appHome.home.getChildFile (".asoundrc").replaceWithText (pacedAlsaOutput);
}

bool RunningApp::provideRecordedAudioOutput (const juce::File& take)
{
    // Float samples at 48 kHz, as the application renders them at that rate: nothing converts.
    return appHome.home.getChildFile (".asoundrc")
        .replaceWithText (juce::String (pacedAlsaOutput)
                              .replace ("format S16_LE", "format FLOAT_LE")
                              .replace ("bs=19200", "bs=38400")
                              .replace ("status=none |", "status=none | tee -a \\\"" + take.getFullPathName() + "\\\" |")
                              .replace ("\"Test output without a sound card\"", "\"Test output recorded to a file\""));
}

bool RunningApp::setSetting (const juce::String& key, const juce::String& value) const
{
    juce::PropertiesFile settings (appHome.settings, juce::PropertiesFile::Options());
    settings.setValue (key, value);
    return settings.saveIfNeeded();
}

juce::String RunningApp::getSetting (const juce::String& key) const
{
    return juce::PropertiesFile (appHome.settings, juce::PropertiesFile::Options()).getValue (key);
}

juce::File RunningApp::audioOutputPlug() const
{
    return appHome.home.getChildFile ("audio-output-plugged-in");
}

bool RunningApp::provideUnpluggableAudioOutput (bool readerLingers)
{
    return audioOutputPlug().create().wasOk()
           && appHome.home.getChildFile (".asoundrc")
                  .replaceWithText (juce::String (unpluggableAlsaOutput)
                                        .replace ("PLUG", audioOutputPlug().getFullPathName())
                                        .replace ("HOMEDIR", appHome.home.getFullPathName())
                                        .replace ("RELEASE", audioOutputRelease().getFullPathName())
                                        .replace ("LINGER", readerLingers ? "true" : "false")
                                    + juce::String (pacedAlsaOutput)
                                          .replace ("pcm.!default", "pcm.tolvo_second")
                                          .replace ("\"Test output", "\"Second test output"));
}

bool RunningApp::unplugAudioOutput()
{
    return audioOutputPlug().deleteFile();
}

juce::File RunningApp::audioOutputRelease() const
{
    return appHome.home.getChildFile ("audio-output-reader-gives-up");
}

bool RunningApp::releaseStuckAudioOutput()
{
    return audioOutputRelease().create().wasOk();
}

bool RunningApp::waitForMainWindow (int timeoutMs)
{
    if (! waitForFullSizeWindow (timeoutMs))
        return false;

    if (! getLog().contains ("Audio device init error: "))
        return true;

    const juce::String alertTitle ("No Audio Output");
    if (! x11test::waitFor ([&] { return x11test::findWindowsNamed (alertTitle).size() == 1; }, 10000))
        return false;

    return x11test::closeWindowsNamed (alertTitle, 10000);
}

bool RunningApp::waitForFullSizeWindow (int timeoutMs)
{
    const auto shown = x11test::waitForSettledWindow ("Tolvo", timeoutMs, [] (const x11test::ShownWindow& w) {
        return w.bounds.getWidth() >= 1280;
    });
    if (! shown.has_value())
        return false;

    window = juce::String (shown->id);
    left = shown->bounds.getX();
    top = shown->bounds.getY();
    width = shown->bounds.getWidth();
    height = shown->bounds.getHeight();
    return true;
}

bool RunningApp::waitForExit (int timeoutMs)
{
    return process != nullptr && process->finishes (timeoutMs);
}

juce::String RunningApp::howItEnded()
{
    return process != nullptr ? process->howItEnded() : juce::String ("not started");
}

juce::uint32 RunningApp::getExitCode()
{
    const auto how = howItEnded();
    if (how.startsWith ("exit status "))
        return (juce::uint32) how.fromFirstOccurrenceOf ("exit status ", false, false).getIntValue();
    if (how.startsWith ("killed by signal "))
        return 128 + (juce::uint32) how.fromFirstOccurrenceOf ("killed by signal ", false, false).getIntValue();
    return 0xffffffffu; // still running, or never started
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

void RunningApp::clickAt (int x, int y, int button, int clicks) const
{
    xdotool ({ "mousemove", "--sync", juce::String (left + x), juce::String (top + y) });
    xdotool ({ "click", "--repeat", juce::String (clicks), "--delay", "60", juce::String (button) });
}

bool RunningApp::waitForRecordedAudio (double seconds, int timeoutMs) const
{
    // Where a home without its own documents folder setting keeps the takes.
    const auto recordings = appHome.home.getChildFile ("Documents/Tolvo Recordings");
    const auto bytes = (juce::int64) (44 + seconds * 48000.0 * 2 * 3);
    return x11test::waitFor ([&] {
        for (const auto& take : recordings.findChildFiles (juce::File::findDirectories, false, "Session_*"))
            if (take.getChildFile ("Mix.wav").getSize() >= bytes)
                return true;
        return false;
    },
                             timeoutMs);
}

juce::StringArray RunningApp::waitForRevealed (int timeoutMs) const
{
    // The stub's note may be read between its opening and its write: only a whole line counts.
    juce::String text;
    x11test::waitFor ([&] {
        text = revealedLog.loadFileAsString();
        return text.endsWithChar ('\n');
    },
                      timeoutMs);
    return juce::StringArray::fromLines (text.trimEnd());
}

juce::Array<juce::var> RunningApp::savedNodes (const juce::File& sessionFile, const juce::String& type)
{
    juce::Array<juce::var> found;
    std::function<void (const juce::var&)> collect = [&] (const juce::var& node) {
        if (node["_type"].toString() == type)
            found.add (node);
        if (auto* children = node["_children"].getArray())
            for (const auto& child : *children)
                collect (child);
    };
    collect (juce::JSON::parse (sessionFile));
    return found;
}
