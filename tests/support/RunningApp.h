#pragma once

#include "support/AppHome.h"
#include "support/AppProcess.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The real Tolvo executable, started for one test on the current X display with a fresh home
    and a desktop file chooser (a program found on PATH) that answers at once with the session
    folder `sessionName` in that home. The desktop opener on its PATH only notes what it was asked
    to show. It runs as an AppProcess, killed when it goes out of scope. */
class RunningApp
{
public:
    /** With `withAudioOutput`, the home's ALSA configuration gives the application a default
        output device that needs no sound card and consumes samples at about the real-time rate.
        With `alsaFromHomeOnly`, ALSA reads the home's configuration and nothing else: the
        outputs listed are those the home's configuration gives, in its order, whatever the
        machine has installed. Without `withDesktopChooser`, the application finds no desktop
        file chooser program (whatever this machine has installed) and shows JUCE's own chooser
        box. `prepareHome`, when given, writes into the home (settings, sessions) before the
        application starts; the application is not started when it returns false. `environment`
        ("NAME=value" entries) is given to every run beside what the home sets. */
    struct Options
    {
        bool withAudioOutput = false;
        bool alsaFromHomeOnly = false;
        bool withDesktopChooser = true;
        juce::String jackServer; // the JACK server its clients use; none: a name no server has
        bool start = true;       // false: startAgain starts it, once the test has set its home up
        std::function<bool (const juce::File& home)> prepareHome;
        juce::StringArray environment;
    };

    explicit RunningApp (const juce::String& sessionName, bool withAudioOutput = false, bool alsaFromHomeOnly = false);
    RunningApp (const juce::String& sessionName, Options options);
    ~RunningApp();

    const juce::File& getHome() const noexcept { return appHome.home; }

    /** A value of the settings file in its home, written while the application is not running
        or read once it has ended. */
    bool setSetting (const juce::String& key, const juce::String& value) const;
    juce::String getSetting (const juce::String& key) const;

    bool isStarted() const noexcept { return started; }

    /** Starts the application again in the same home, once the last run has ended; its log
        starts afresh. */
    bool startAgain();

    /** From now on the desktop file chooser answers with `answer`; it notes in `record` the
        folder it was started in and then each argument it was given, one a line. */
    bool answerChooserWith (const juce::File& answer, const juce::File& record) const;

    /** Gives the home the ALSA configuration of a start with an audio output, as plugging in a
        sound card would; the running application sees it when it next looks for devices. */
    bool provideAudioOutput();

    /** As provideAudioOutput, but the output can be pulled out: its pipe's reader reads only
        while the home holds the file `unplugAudioOutput` removes. A device opened while the file
        is there runs as provideAudioOutput's does, after a first burst of four seconds that its
        pipe holds; calling this again plugs it back in. With `readerLingers`, the reader stays
        once unplugged, reading nothing, until `releaseStuckAudioOutput` (or for a minute): the
        application's writes then wait instead of failing, as on a sound server that was
        suspended. A second output, "Second test output without a sound card", is listed after
        it and never stops. */
    bool provideUnpluggableAudioOutput (bool readerLingers = false);
    /** As provideAudioOutput, but what the application plays at 48 kHz is appended to `take`,
        as 32-bit float stereo frames. Listed as "Test output recorded to a file". */
    bool provideRecordedAudioOutput (const juce::File& take);

    /** Pulls that output out: its reader ends (or stops reading) within a few tenths of a
        second, and the application's next writes to the device fail for good, as a USB
        interface's do when it is pulled out (or never return). */
    bool unplugAudioOutput();
    /** The lingering reader gives up and ends: a write that waited on it fails at last. */
    bool releaseStuckAudioOutput();

    /** Waits until the main window is shown at its full size, the only one of its title, and has
        stayed where it is between two looks; remembers where it lies. An application that found
        no audio output says so in an alert over the window: it is waited for and dismissed, as a
        user would. */
    bool waitForMainWindow (int timeoutMs = 30000);

    bool waitForExit (int timeoutMs);
    /** As AppProcess::howItEnded says it: "exit status 0" for a run that ended well. A run
        that ended otherwise fails the test when this goes out of scope. */
    juce::String howItEnded();
    /** The exit status, or 128 plus the signal that ended it, as a shell gives it. */
    juce::uint32 getExitCode();
    juce::String getLog() const { return log.loadFileAsString(); }

    /** The ALSA configuration provideAudioOutput gives the home: a default output device that
        needs no sound card and takes samples at about the real-time rate. */
    static juce::String audioOutputConfiguration();

    /** Why the application cannot be driven here (no X display, no xdotool); empty when it can. */
    static juce::String whyItCannotRun();

    /** Runs a program to its end; its output, empty when it failed. */
    static juce::String run (const juce::StringArray& args);

    /** One xdotool command, as a user's input. */
    static void xdotool (juce::StringArray args);

    /** Moves the pointer to a point of the window's client area and clicks `button` there,
        `clicks` times in quick succession. */
    void clickAt (int x, int y, int button = 1, int clicks = 1) const;

    /** Waits until a mix recording in the home's recordings folder holds at least `seconds` of
        stereo 24-bit audio at 48 kHz on disk: blocks were rendered and written, however slowly
        the machine runs. */
    bool waitForRecordedAudio (double seconds, int timeoutMs) const;

    /** Waits until the desktop opener has been asked to show something and its note of it is
        written whole; the targets it was handed, empty when none came within `timeoutMs`. */
    juce::StringArray waitForRevealed (int timeoutMs) const;

    /** Every node of the given type ("space", "spaceObject", ...) of a saved session, in document order. */
    static juce::Array<juce::var> savedNodes (const juce::File& sessionFile, const juce::String& type);

    juce::String window;
    juce::File sessionFile; // the "session.json" of the chosen session folder
    juce::File revealedLog; // one line per target handed to xdg-open
    int left = 0, top = 0, width = 0, height = 0;

private:
    bool waitForFullSizeWindow (int timeoutMs);
    juce::File audioOutputPlug() const;
    juce::File audioOutputRelease() const;

    // Before the first window opens: see x11test::internWindowManagerAtoms.
    std::shared_ptr<void> atoms;
    AppHome appHome;
    juce::File bin, log;
    std::unique_ptr<AppProcess> process;
    bool started = false;
    bool ownAlsaOnly = false;
    juce::String jackServer;
    juce::StringArray extraEnvironment;
};
