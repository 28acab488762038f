#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "audio/RecordingManager.h"

#include <functional>
#include <memory>

class AudioEngine;
class Composition;
class OutputStatus;
class SessionManager;
class TransportBar;

/** The main window's takes and the end of its session: REC starts a take once an output runs,
    Stop ends it, a finished take's folder is shown and what it lost told; a quit ends the take
    that runs and waits until the files of every take are complete, asking the user to wait on or
    to quit anyway while the disk takes nothing of them. The window's replaceable alerts show
    what this tells. */
class RecordingFlow
{
public:
    /** The window's alerts, read each time one is due (a test may replace them at any time). */
    struct Alerts
    {
        const std::function<void (const juce::String& message)>& recordingError;
        const std::function<void (const juce::String& message, std::function<void()> read)>& recordingLoss;
        const std::function<std::function<void()> (const juce::String& message, std::function<void (bool quitAnyway)> answer)>& unwrittenTakes;
        const std::function<void (const juce::String& notice)>& diskNotice;
        const std::function<bool (const juce::String& target)>& openOnDesktop;
    };

    /** Takes over the transport bar's REC and Stop and the recorder's reports. */
    RecordingFlow (RecordingManager&, AudioEngine&, TransportBar&, const Composition&, SessionManager&, OutputStatus&, Alerts);
    ~RecordingFlow();

    /** The transport and a take that runs stop, as the Stop button stops them. */
    void stopTransportAndTake();

    /** Asks whether the session may be discarded; `onDone` gets true to go on, false to stay.
        Going on ends a take that runs, and waits until the files of every take are complete:
        while the disk takes nothing of them, the user chooses to wait on or to quit anyway. */
    void tryToQuit (std::function<void (bool)> onDone);

    /** The question of a quit that waits ("Recording Not Yet Written"), in a window of its own:
        "Wait" or "Quit Anyway"; gives what withdraws it. */
    static std::function<void()> askInAlertWindow (const juce::String& message, std::function<void (bool quitAnyway)> answer);

    static std::vector<RecordingManager::ObjectInfo> listObjectsToRecord (const Composition&);
    static juce::String unwrittenTakesMessage (const RecordingManager::UnfinishedTakes&, juce::uint32 stalledMs);

private:
    void startRecording();
    void stopRecording();
    /** A take's files are complete: its folder is shown, and what it lost told. */
    void takeFinished (const RecordingManager::FinishedTake&);
    /** The session may be discarded: a take that runs ends, and the quit goes on once the files
        of every take are complete. */
    void quitOnceTakesAreWritten (std::function<void (bool)> onDone);
    void endTakeForQuit();

    RecordingManager& recordingManager;
    AudioEngine& audioEngine;
    TransportBar& transportBar;
    const Composition& composition;
    SessionManager& sessionManager;
    OutputStatus& output;
    Alerts alerts;
    // A quit that waits for the files of takes; the take the quit itself ended is not shown.
    class QuitWait;
    std::unique_ptr<QuitWait> quitWait;
    juce::File takeEndedByQuit;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RecordingFlow)
};
