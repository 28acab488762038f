#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/CrashReport.h"
#include "model/RecoveryStore.h"
#include "model/SessionManager.h"

#include <functional>

class Composition;

/** Keeps the user's unsaved work safe from an abnormal end of the application. While the session
    has unsaved changes, a recovery copy of the document is written to the store (whole or not at
    all) a moment after each change; it is removed once the changes are saved or discarded. At the
    next start, what the last run left is offered: the copy, with the session it belongs to and the
    time of its last change, and the plug-in that was running when a crash ended the run, which can
    then be switched off. Message thread. */
class SessionRecovery : private juce::ValueTree::Listener,
                        private SessionManager::Listener,
                        private juce::Timer
{
public:
    SessionRecovery (Composition&, SessionManager&, const juce::File& storeFolder);
    ~SessionRecovery() override;

    /** What the start offers to recover. */
    struct Offer
    {
        juce::String sessionName; // "Untitled" for a session never saved
        juce::File session;
        juce::Time lastChange;
        bool endedAbnormally = false;
        juce::String pluginName, ownerName; // the plug-in a crash ended the run in, when known
        bool canSwitchPluginOff = false;    // its slot is in the copy
        juce::File keptIn;                  // where a declined copy is kept
    };

    enum Choice
    {
        dontRecover = 0,
        recover = 1,
        recoverWithPluginOff = 2
    };

    /** Every dialog it shows; the defaults are JUCE's asynchronous ones, tests answer without a
        display. */
    struct Dialogs
    {
        /** "Recover Unsaved Changes?": answers a Choice. */
        std::function<void (const Offer&, std::function<void (int)>)> askToRecover;
        /** A notice with a title and a message and one "OK" button. */
        std::function<void (const juce::String& title, const juce::String& message)> tell;
    };
    void setDialogs (Dialogs);

    /** At start, once the window shows: offers what the last run left (`endedAbnormally`: it
        did not end cleanly; `crash`: what its crash report said), then keeps the copy of this
        run's unsaved changes. Nothing of this run is written before the offer is answered. */
    void start (bool endedAbnormally, const CrashReport::Report& crash);

    /** A clean end: the user has saved or discarded the changes, or there were none. */
    void endCleanly();

    /** Writes the copy now when one is due (tests). */
    void flush();

    static juce::String offerMessage (const Offer&);

    static inline const juce::String offerTitle { "Recover Unsaved Changes?" };
    static inline const juce::String unreadableTitle { "Recovery Copy Unreadable" };
    static inline const juce::String crashedTitle { "Tolvo Quit Unexpectedly" };

    /** How long the document must stay unchanged before its copy is written, and the longest a
        change waits while edits go on. */
    static constexpr int quietMs = 1000, longestWaitMs = 3000;

    const RecoveryStore& getStore() const noexcept { return store; }

private:
    void answer (int choice, RecoveryStore::Copy copy, const CrashReport::Report& crash);
    void follow();
    void noteChange();
    void writeCopy();

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { noteChange(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { noteChange(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { noteChange(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { noteChange(); }
    void sessionDirtyStateChanged (bool isDirty) override;
    void timerCallback() override;

    Composition& composition;
    SessionManager& sessionManager;
    RecoveryStore store;
    Dialogs dialogs;
    bool following = false;
    bool pending = false;
    juce::uint32 firstPendingMs = 0, lastChangeMs = 0;
    juce::Time lastChange;

    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (SessionRecovery)
};
