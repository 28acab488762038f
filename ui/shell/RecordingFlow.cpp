#include "ui/shell/RecordingFlow.h"

#include "audio/AudioEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/SessionManager.h"
#include "ui/shell/DialogLauncher.h"
#include "ui/shell/OutputStatus.h"
#include "ui/shell/TransportBar.h"

//==============================================================================================
/** A quit that waits until the files of every take that stopped are complete and what they lost
    is read. It looks at the disk's progress four times a second: while the disk takes nothing of
    the files for `RecordingManager::noProgressMs`, the user chooses to wait on or to quit anyway,
    and is asked again after as long a stall once more. */
class RecordingFlow::QuitWait : private juce::Timer
{
public:
    QuitWait (RecordingFlow& f, std::function<void (bool)> done) : flow (f), onDone (std::move (done))
    {
        noteProgress (flow.recordingManager.getUnfinishedTakes());
        startTimer (250);
    }

    ~QuitWait() override { withdraw(); }

    /** A take's losses are shown: the quit goes on once the user has read them. */
    std::function<void()> lossToBeRead()
    {
        ++alertsOpen;
        return [self = juce::WeakReference<QuitWait> (this)] {
            if (self != nullptr)
                --self->alertsOpen;
        };
    }

    /** Asked to quit again while it waits: the choice comes at once. */
    void askNow()
    {
        if (! asking)
            ask (flow.recordingManager.getUnfinishedTakes());
    }

private:
    void timerCallback() override
    {
        // A take begun while the quit waits ends too.
        if (flow.transportBar.isRecording)
            flow.endTakeForQuit();

        const auto left = flow.recordingManager.getUnfinishedTakes();
        if (left.folders.isEmpty())
        {
            if (alertsOpen == 0)
                finish();
            return;
        }

        if (left.bytesWritten != written || left.folders.size() != takes)
            noteProgress (left);
        else if (! asking && juce::Time::getMillisecondCounter() - progressAt >= RecordingManager::noProgressMs)
            ask (left);
    }

    void noteProgress (const RecordingManager::UnfinishedTakes& left)
    {
        written = left.bytesWritten;
        takes = left.folders.size();
        progressAt = juce::Time::getMillisecondCounter();
    }

    void ask (const RecordingManager::UnfinishedTakes& left)
    {
        if (left.folders.isEmpty() || flow.alerts.unwrittenTakes == nullptr)
            return;

        asking = true;
        withdrawQuestion = flow.alerts.unwrittenTakes (unwrittenTakesMessage (left, juce::Time::getMillisecondCounter() - progressAt),
                                                       [self = juce::WeakReference<QuitWait> (this)] (bool quitAnyway) {
                                                           if (self != nullptr)
                                                               self->answered (quitAnyway);
                                                       });
    }

    void answered (bool quitAnyway)
    {
        asking = false;
        withdrawQuestion = nullptr;
        if (! quitAnyway)
        {
            progressAt = juce::Time::getMillisecondCounter(); // asked again after as long a stall
            return;
        }

        flow.recordingManager.abandonUnfinishedTakes();
        finish();
    }

    void withdraw()
    {
        asking = false;
        if (auto question = std::exchange (withdrawQuestion, nullptr))
            question();
    }

    void finish()
    {
        withdraw();
        auto done = std::move (onDone);
        auto& sessions = flow.sessionManager;
        flow.quitWait.reset(); // this goes
        // The window stayed usable while the quit waited: an edit made meanwhile is asked about.
        sessions.checkDirtyAndProceed (std::move (done));
    }

    RecordingFlow& flow;
    std::function<void (bool)> onDone;
    std::function<void()> withdrawQuestion;
    bool asking = false;
    int alertsOpen = 0;
    juce::int64 written = 0;
    int takes = 0;
    juce::uint32 progressAt = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QuitWait)
};

RecordingFlow::RecordingFlow (RecordingManager& recorder, AudioEngine& engine, TransportBar& bar, const Composition& c, SessionManager& sessions,
                              OutputStatus& o, Alerts a)
    : recordingManager (recorder), audioEngine (engine), transportBar (bar), composition (c), sessionManager (sessions), output (o), alerts (a)
{
    transportBar.onRecordStart = [this] { startRecording(); };
    transportBar.onRecordStop = [this] { stopRecording(); };
    recordingManager.onTakeFinished = [this] (const RecordingManager::FinishedTake& take) { takeFinished (take); };
    recordingManager.onDiskNotice = [this] (const juce::String& notice) {
        if (alerts.diskNotice != nullptr)
            alerts.diskNotice (notice);
    };
}

RecordingFlow::~RecordingFlow()
{
    recordingManager.onTakeFinished = nullptr;
    recordingManager.onDiskNotice = nullptr;
}

std::function<void()> RecordingFlow::askInAlertWindow (const juce::String& message, std::function<void (bool)> answer)
{
    auto* alert = new juce::AlertWindow ("Recording Not Yet Written", message, juce::MessageBoxIconType::WarningIcon);
    // Waiting is the answer that loses nothing: Return and Escape give it.
    alert->addButton ("Wait", 1, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    alert->addButton ("Quit Anyway", 2, juce::KeyPress ('q'));
    DialogLauncher::placeAlert (*alert);
    alert->enterModalState (true, juce::ModalCallbackFunction::create ([answer] (int chosen) {
                                if (chosen != 0) // 0: withdrawn
                                    answer (chosen == 2);
                            }),
                            true);
    return [safe = juce::Component::SafePointer<juce::AlertWindow> (alert)] {
        if (safe != nullptr)
            safe->exitModalState (0);
    };
}

void RecordingFlow::tryToQuit (std::function<void (bool)> onDone)
{
    sessionManager.checkDirtyAndProceed ([self = juce::WeakReference<RecordingFlow> (this), onDone = std::move (onDone)] (bool mayQuit) {
        if (self != nullptr && mayQuit)
            self->quitOnceTakesAreWritten (onDone);
        else
            onDone (mayQuit);
    });
}

void RecordingFlow::quitOnceTakesAreWritten (std::function<void (bool)> onDone)
{
    // Asked again while the quit waits: it goes on as first asked, and the choice comes now.
    if (quitWait != nullptr)
    {
        quitWait->askNow();
        return;
    }

    if (transportBar.isRecording)
        endTakeForQuit();

    if (recordingManager.getUnfinishedTakes().folders.isEmpty())
        onDone (true);
    else
        quitWait = std::make_unique<QuitWait> (*this, std::move (onDone));
}

void RecordingFlow::endTakeForQuit()
{
    takeEndedByQuit = recordingManager.stopRecording();
    transportBar.isRecording = false;
}

void RecordingFlow::stopTransportAndTake()
{
    if (auto& transport = audioEngine.getTransport(); transport.getState() != TransportController::Stopped)
        transport.stop();

    // As Stop ends it: its files are completed off this thread, and their folder shows then.
    if (transportBar.isRecording)
        stopRecording();
}

void RecordingFlow::startRecording()
{
    const auto mode = transportBar.getRecordingMode() == 2 ? RecordingManager::Multitrack : RecordingManager::Mix;

    // Without a running device no block would reach the recorder: no folder, no empty take. One
    // that stopped since the last look is told as it is.
    if (output.tellIfRenderGivenUp() || output.lookAtDevice())
        return;
    if (const auto reason = output.whyNoOutput(); reason.isNotEmpty())
    {
        if (alerts.recordingError != nullptr)
            alerts.recordingError (OutputStatus::noAudioOutputMessage (reason));
        return;
    }

    juce::String error;
    if (! recordingManager.prepareRecording (mode, audioEngine.getSampleRate(), listObjectsToRecord (composition), error))
    {
        if (alerts.recordingError != nullptr)
            alerts.recordingError (error);
        return;
    }

    transportBar.isRecording = true;
    auto& transport = audioEngine.getTransport();
    if (transport.getState() == TransportController::Stopped)
        transport.play();
}

std::vector<RecordingManager::ObjectInfo> RecordingFlow::listObjectsToRecord (const Composition& composition)
{
    std::vector<RecordingManager::ObjectInfo> objects;
    for (int i = 0; i < composition.getNumSpaces(); ++i)
        for (const auto& node : composition.getSpaceState (i).getChildWithName (IDs::objects))
            if (node.hasType (IDs::spaceObject))
                objects.push_back ({ node[IDs::uuid].toString(), node[IDs::name].toString() });
    return objects;
}

void RecordingFlow::stopRecording()
{
    // Returns at once: the take's files are completed off this thread (takeFinished).
    recordingManager.stopRecording();
    transportBar.isRecording = false;
}

void RecordingFlow::takeFinished (const RecordingManager::FinishedTake& take)
{
    // The take the quit ended is not shown: the application goes.
    if (take.folder != takeEndedByQuit && alerts.openOnDesktop != nullptr)
        alerts.openOnDesktop (take.folder.getFullPathName());

    if (const auto lost = take.describeLostAudio(); lost.isNotEmpty() && alerts.recordingLoss != nullptr)
        alerts.recordingLoss (lost, quitWait != nullptr ? quitWait->lossToBeRead() : std::function<void()>());
}

juce::String RecordingFlow::unwrittenTakesMessage (const RecordingManager::UnfinishedTakes& left, juce::uint32 stalledMs)
{
    juce::StringArray quoted;
    for (const auto& folder : left.folders)
        quoted.add ("\"" + folder.getFullPathName() + "\"");
    const auto takes = quoted.size() > 1 ? quoted.joinIntoString (", ", 0, quoted.size() - 1) + " and " + quoted[quoted.size() - 1]
                                         : quoted[0];

    const bool several = quoted.size() > 1;
    auto message = juce::String ("The recording") + (several ? "s in " : " in ") + takes + (several ? " are" : " is")
                   + " not yet complete on the disk";
    // Nothing left in memory: the files' headers and their close are.
    if (left.bytesToWrite > 0)
        message << ": " << juce::File::descriptionOfSizeInBytes (left.bytesToWrite) << " of " << (several ? "them" : "it")
                << " is still to be written";
    if (const auto seconds = juce::roundToInt (stalledMs / 1000.0); seconds > 0)
        message << ", and the disk has taken nothing of " << (several ? "them" : "it") << " for " << seconds
                << (seconds == 1 ? " second" : " seconds");

    return message + ".\n\nWait, and Tolvo quits once the files are complete; or quit anyway, and the files keep only what "
                     "reached the disk.";
}
