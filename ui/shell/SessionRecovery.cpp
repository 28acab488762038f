/*
 * Offers the unsaved work an abnormal end left behind, and keeps a copy of this run's own. start
 * reads the store once: with no readable copy following begins at once, otherwise it waits until
 * answer has handled the user's choice. From then on tree edits and the session's dirty notices
 * lead to noteChange, and its timer to writeCopy. Until following is set, edits of this run cannot
 * touch the stored copy, so the one on offer stays intact.
 */
#include "ui/shell/SessionRecovery.h"

#include "model/Composition.h"
#include "model/IDs.h"
#include "ui/shell/DialogLauncher.h"

namespace
{
SessionRecovery::Dialogs makeDefaultDialogs()
{
    SessionRecovery::Dialogs d;
    d.askToRecover = [] (const SessionRecovery::Offer& offer, std::function<void (int)> onResult) {
        auto* box = new juce::AlertWindow (SessionRecovery::offerTitle, SessionRecovery::offerMessage (offer),
                                           juce::MessageBoxIconType::QuestionIcon);
        // The button ids are Choice values, so the modal result goes to onResult without
        // translation.
        box->addButton ("Recover", SessionRecovery::recover, juce::KeyPress (juce::KeyPress::returnKey));
        if (offer.canSwitchPluginOff)
            box->addButton ("Recover with Plug-in Off", SessionRecovery::recoverWithPluginOff, juce::KeyPress ('o'));
        box->addButton ("Don't Recover", SessionRecovery::dontRecover, juce::KeyPress (juce::KeyPress::escapeKey));
        DialogLauncher::placeAlert (*box);
        // The box is shown asynchronously and outlives this call; the last argument makes JUCE
        // delete it once dismissed, so nothing here holds it.
        box->enterModalState (true, juce::ModalCallbackFunction::create ([onResult] (int result) { onResult (result); }), true);
    };
    d.tell = DialogLauncher::showWarning;
    return d;
}

// A default File stands for a session never saved.
juce::String nameOf (const juce::File& session)
{
    return session == juce::File() ? juce::String ("Untitled") : session.getFileNameWithoutExtension();
}

/** The "effect" node the crash report names in the document: the slot's id on the chain of the
    object named (or of a space, when none is). */
juce::ValueTree findCrashedSlot (const juce::ValueTree& root, const CrashReport::Report& crash)
{
    if (! crash.namesPlugin())
        return {};

    juce::ValueTree found;
    // Depth first, ending at the first match: once `found` is valid, the calls still to come
    // return at once.
    const std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node) {
        if (found.isValid())
            return;
        if (node.hasType (IDs::effect) && node[IDs::fxSlotUuid].toString() == crash.slotUuid)
        {
            // The owner is two levels up, past the chain. With an owner id in the report, only a
            // spaceObject of that id matches; with none, only a space does. An effect too near the
            // root gives an invalid owner, which has neither type.
            const auto owner = node.getParent().getParent();
            const bool sameOwner = crash.ownerUuid.isEmpty() ? owner.hasType (IDs::space)
                                                             : owner.hasType (IDs::spaceObject) && owner[IDs::uuid].toString() == crash.ownerUuid;
            if (sameOwner)
                found = node;
        }
        for (const auto& child : node)
            visit (child);
    };
    visit (root);
    return found;
}

// Starts in lower case because callers put it mid-sentence: the plug-in "Echo" on "Drums", or just
// the plug-in "Echo" when the owner is unknown.
juce::String describePlugin (const juce::String& pluginName, const juce::String& ownerName)
{
    auto text = "the plug-in \"" + pluginName + "\"";
    if (ownerName.isNotEmpty())
        text << " on \"" << ownerName << "\"";
    return text;
}
} // namespace

SessionRecovery::SessionRecovery (Composition& c, SessionManager& s, const juce::File& storeFolder)
    : composition (c), sessionManager (s), store (storeFolder), dialogs (makeDefaultDialogs())
{
}

// Only detaches: a change still pending is not written here, and the stored copy is left as it is.
SessionRecovery::~SessionRecovery()
{
    *alive = false;
    stopTimer();
    if (following)
    {
        composition.getState().removeListener (this);
        sessionManager.removeListener (this);
    }
}

void SessionRecovery::setDialogs (Dialogs d)
{
    dialogs = std::move (d);
}

juce::String SessionRecovery::offerMessage (const Offer& offer)
{
    juce::String message;
    // A known plug-in takes precedence over the plain notice of an abnormal end, so only one of
    // the two is given.
    if (offer.pluginName.isNotEmpty())
        message << "Tolvo quit unexpectedly while " << describePlugin (offer.pluginName, offer.ownerName) << " was running.\n\n";
    else if (offer.endedAbnormally)
        message << "Tolvo did not quit normally last time.\n\n";

    message << "The session \"" << offer.sessionName << "\" has changes that were not saved, last changed "
            << offer.lastChange.formatted ("%Y-%m-%d at %H:%M:%S") << ". Do you want to recover them?";
    if (offer.canSwitchPluginOff)
        message << "\n\nRecovered with the plug-in off, its slot is switched off so that playing does not end Tolvo again.";
    // Left without a full stop: the session's path may follow, and the last piece closes the
    // sentence.
    message << "\n\nRecovered, the session opens with its changes unsaved";
    if (offer.session != juce::File())
        message << ", and Save writes them to \"" << offer.session.getFullPathName() << "\"";
    message << ". Not recovered, the copy is kept in \"" << offer.keptIn.getFullPathName() << "\".";
    return message;
}

void SessionRecovery::start (bool endedAbnormally, const CrashReport::Report& crash)
{
    const auto read = store.readCopy();

    if (read.found == RecoveryStore::Found::unreadable)
    {
        // Moved aside before the message is built, since the message names the new place. An empty
        // result means there is none, and the copy's own path is told instead.
        const auto kept = store.keepCopyAside (true);
        if (dialogs.tell)
            dialogs.tell (unreadableTitle, "The copy of unsaved changes that Tolvo kept, \"" + store.getCopyFile().getFullPathName()
                                               + "\", cannot be recovered: " + read.problem + "\n\nIt is kept as \""
                                               + (kept != juce::File() ? kept : store.getCopyFile()).getFullPathName() + "\".");
    }

    if (read.found != RecoveryStore::Found::readable)
    {
        // Told once, now.
        store.getCrashFile().deleteFile();
        if (crash.namesPlugin() && dialogs.tell)
        {
            const auto message = "Tolvo quit unexpectedly while " + describePlugin (crash.pluginName, crash.ownerName)
                                 + " was running. No unsaved changes were lost.";
            juce::Logger::writeToLog (crashedTitle + " " + message);
            dialogs.tell (crashedTitle, message);
        }
        follow();
        return;
    }

    Offer offer;
    offer.session = read.copy.session;
    offer.sessionName = nameOf (read.copy.session);
    offer.lastChange = read.copy.lastChange;
    offer.endedAbnormally = endedAbnormally;
    offer.pluginName = crash.pluginName;
    offer.ownerName = crash.ownerName;
    // Looked up in the copy, not in the open document: switching off is offered only if answer can
    // find the same slot again.
    offer.canSwitchPluginOff = findCrashedSlot (read.copy.document, crash).isValid();
    offer.keptIn = store.getFolder();

    // Whole in the log too, which a launcher keeps after the box is gone.
    juce::Logger::writeToLog (offerTitle + " " + offerMessage (offer).replace ("\n\n", " "));
    // The answer may come after start has returned, or after this object is gone. The copy and the
    // report are therefore captured by value, and the weak token expires together with `alive`, so
    // a late answer is dropped. The crash file stays until then.
    dialogs.askToRecover (offer, [this, copy = read.copy, crash, token = std::weak_ptr<bool> (alive)] (int choice) {
        if (! token.expired())
            answer (choice, copy, crash);
    });
}

void SessionRecovery::answer (int choice, RecoveryStore::Copy copy, const CrashReport::Report& crash)
{
    // Answered: an offer left open at a quit is made again at the next start, this is not.
    store.getCrashFile().deleteFile();

    if (choice == recover || choice == recoverWithPluginOff)
    {
        // A ValueTree is a shared reference; the deep copy lets the slot be switched off without
        // altering the tree that was read.
        auto document = copy.document.createCopy();
        if (choice == recoverWithPluginOff)
            if (auto slot = findCrashedSlot (document, crash); slot.isValid())
                slot.setProperty (IDs::enabled, false, nullptr);

        // Runs before follow, so no listener here hears the document being replaced; that is why
        // the dirty state is asked for directly below.
        sessionManager.recoverDocument (document, copy.session);
    }
    else
    {
        store.keepCopyAside (false);
    }

    follow();
    // The recovered document is the unsaved work of this run now: its copy is written anew, with
    // the time of its last change.
    if (sessionManager.isDirty())
    {
        noteChange();
        // Set after noteChange, which has just put the current time there. The millisecond
        // counters keep their new values, so the copy is still written after the usual wait.
        lastChange = copy.lastChange;
    }
}

void SessionRecovery::follow()
{
    if (following)
        return;
    following = true;
    composition.getState().addListener (this);
    sessionManager.addListener (this);
}

void SessionRecovery::noteChange()
{
    if (! following || ! sessionManager.isDirty())
        return;

    lastChange = juce::Time::getCurrentTime();
    lastChangeMs = juce::Time::getMillisecondCounter();
    // Only the first change of a batch starts the timer. Restarting it on each edit would reset
    // its countdown, and steady typing could hold back every tick and with it the longest wait.
    if (! pending)
    {
        pending = true;
        firstPendingMs = lastChangeMs;
        startTimer (quietMs / 4);
    }
}

void SessionRecovery::sessionDirtyStateChanged (bool isDirty)
{
    if (isDirty)
        return noteChange();

    // Saved, or discarded for another document: the copy has nothing left to give back.
    pending = false;
    stopTimer();
    store.removeCopy();
}

void SessionRecovery::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounter();
    // Checked every 250 ms. After a single edit the copy is written about 1000 ms later; with an
    // edit every 200 ms the quiet time is never reached, and the second test writes it about 3000
    // ms after the first. Unsigned subtraction stays right when the counter wraps: 704 -
    // 4294967000 gives 1000.
    if (now - lastChangeMs >= (juce::uint32) quietMs || now - firstPendingMs >= (juce::uint32) longestWaitMs)
        writeCopy();
}

void SessionRecovery::flush()
{
    if (pending)
        writeCopy();
}

void SessionRecovery::writeCopy()
{
    // Cleared before the write, so a failed one is logged and not repeated until another change
    // makes a copy due.
    pending = false;
    stopTimer();
    if (! sessionManager.isDirty())
        return;

    if (const auto written = store.writeCopy ({ composition.getState(), sessionManager.getCurrentSession(), lastChange }); written.failed())
        juce::Logger::writeToLog ("The copy of unsaved changes could not be written: " + written.getErrorMessage());
}

void SessionRecovery::endCleanly()
{
    // Both are reset first, so that neither a tick nor a later flush can write the copy back after
    // its removal.
    stopTimer();
    pending = false;
    // A copy still on offer was neither recovered nor declined: the next start offers it again.
    if (following)
        store.removeCopy();
    store.markEnded();
}
