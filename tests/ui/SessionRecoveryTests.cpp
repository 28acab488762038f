/*
 * Plays a run of the program that edits a session and the later start that finds what was left
 * behind. A session manager and its recovery share one composition, and the recovery's store keeps
 * the copy, the running mark and the crash file in a temporary folder. Tests either edit and let
 * the recovery write the copy, or put one there first and then call start, which makes an offer or
 * tells a message. An offer stays open until the test calls the stored answer, so what happens in
 * between can be checked too.
 */
#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"
#include "ui/shell/SessionRecovery.h"

#include <csignal>

namespace
{
/** A session with its recovery, whose dialogs note what they were shown and answer as told. */
struct SessionRecoveryTest : ::testing::Test
{
    juce::TemporaryFile temp;
    // The temporary file's name is used as a folder, which the constructor creates.
    const juce::File home = temp.getFile();
    const juce::File storeFolder = home.getChildFile (".Tolvo/Recovery");
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    AudioEngine engine { composition };
    SessionManager manager { composition, engine };
    std::unique_ptr<juce::PropertiesFile> settings;
    std::unique_ptr<SessionRecovery> recovery;

    std::vector<SessionRecovery::Offer> offers;
    // Holds the callback of the latest offer; the recovery gets no answer until a test calls this.
    std::function<void (int)> pendingAnswer;
    std::vector<std::pair<juce::String, juce::String>> told; // title, message
    std::vector<int> saveAnswers;                            // to "Save Session?"
    std::vector<juce::File> saveAsAnswers;

    SessionRecoveryTest()
    {
        home.createDirectory();
        settings = std::make_unique<juce::PropertiesFile> (home.getChildFile ("test.settings"), juce::PropertiesFile::Options());
        manager.setSettingsForTesting (settings.get());

        SessionManager::Dialogs d;
        // Takes the next queued answer, or 2 when the queue is empty. The answer is removed before
        // the callback runs, so a question asked from within it gets the next one.
        d.askToSave = [this] (std::function<void (int)> answer) {
            const int a = saveAnswers.empty() ? 2 : saveAnswers.front();
            if (! saveAnswers.empty())
                saveAnswers.erase (saveAnswers.begin());
            answer (a);
        };
        // An empty queue answers with an empty file, so a test that expects a save to a new place
        // must queue one first.
        d.chooseSessionToSave = [this] (const juce::File&, std::function<void (const juce::File&)> answer) {
            auto f = saveAsAnswers.empty() ? juce::File() : saveAsAnswers.front();
            if (! saveAsAnswers.empty())
                saveAsAnswers.erase (saveAsAnswers.begin());
            answer (f);
        };
        d.showMissingFiles = [] (const juce::StringArray&) {};
        d.showSaveFailed = [] (const juce::File&, const juce::String&) {};
        manager.setDialogs (d);
        makeRecovery();
    }

    // The recovery's dialogs write into offers, pendingAnswer and told, which are declared after
    // it and would be destroyed before it. Ending it here keeps them alive for as long as it
    // lives.
    ~SessionRecoveryTest() override { recovery.reset(); }

    // Builds a recovery on the same store folder, which stands for the next start of the program.
    // Dialogs are set before any test calls start, since start may ask at once.
    void makeRecovery()
    {
        recovery = std::make_unique<SessionRecovery> (composition, manager, storeFolder);
        SessionRecovery::Dialogs d;
        d.askToRecover = [this] (const SessionRecovery::Offer& offer, std::function<void (int)> answer) {
            offers.push_back (offer);
            pendingAnswer = answer;
        };
        d.tell = [this] (const juce::String& title, const juce::String& message) { told.emplace_back (title, message); };
        recovery->setDialogs (d);
    }

    // The store belongs to the current recovery, so it is fetched on each use; a reference kept
    // across makeRecovery would dangle.
    const RecoveryStore& store() const { return recovery->getStore(); }

    juce::ValueTree objects() { return composition.getActiveSpaceState().getChildWithName (IDs::objects); }

    /** An edit through the undo manager, as the views make one. */
    juce::ValueTree addObject (const juce::String& name)
    {
        auto node = SpaceObject::createDefault (name, SpaceObjectType::WaveLooper);
        // Begins a step of its own, so one undo takes back one added object.
        undo.beginNewTransaction ("Add Object");
        objects().appendChild (node, &undo);
        return node;
    }

    /** A copy left by an earlier run: a saved session's document with a plug-in slot on its object,
        and one unsaved change. */
    struct Left
    {
        juce::File session;
        juce::ValueTree document;
        juce::String objectUuid, slotUuid;
    };
    // Writes through the store and leaves the running composition untouched, so a later match with
    // left.document can come only from recovering. The session folder is named but not created; a
    // test that saves into it must create it.
    Left leaveCopy()
    {
        Left left;
        left.session = home.getChildFile ("Song.quendo");
        left.document = Composition::createDefault();
        auto object = SpaceObject::createDefault ("Drums", SpaceObjectType::WaveLooper);
        object.setProperty (IDs::audioFile, "/outside/kick.wav", nullptr);
        left.objectUuid = object[IDs::uuid].toString();
        left.slotUuid = juce::Uuid().toString();
        juce::ValueTree fx (IDs::fxChain), effect (IDs::effect);
        effect.setProperty (IDs::fxSlotUuid, left.slotUuid, nullptr)
            .setProperty (IDs::effectType, 100, nullptr)
            .setProperty (IDs::enabled, true, nullptr)
            .setProperty (IDs::pluginName, "Faulty", nullptr);
        fx.appendChild (effect, nullptr);
        object.appendChild (fx, nullptr);
        left.document.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects).appendChild (object, nullptr);
        // A fixed time for the last change lets tests compare it exactly after it has been written
        // and read back.
        EXPECT_TRUE (store().writeCopy ({ left.document, left.session, juce::Time (juce::int64 (1797000000000)) }).wasOk());
        return left;
    }

    // Builds a report whose slot and owner are those in the left copy, so that the recovery can
    // find the plug-in's slot in the document.
    CrashReport::Report crashIn (const Left& left) const
    {
        CrashReport::Report report;
        report.exists = true;
        report.signal = SIGSEGV;
        report.slotUuid = left.slotUuid;
        report.ownerUuid = left.objectUuid;
        report.pluginName = "Faulty";
        report.ownerName = "Drums";
        return report;
    }

    // Searches the objects of the active space. An object without an effect chain gives an invalid
    // tree, whose lookup is invalid as well, so it is passed over; an invalid tree is also the
    // result when no slot matches.
    juce::ValueTree slotIn (const juce::String& slotUuid)
    {
        for (const auto& object : objects())
            if (auto slot = object.getChildWithName (IDs::fxChain).getChildWithProperty (IDs::fxSlotUuid, slotUuid); slot.isValid())
                return slot;
        return {};
    }
};
} // namespace

TEST_F (SessionRecoveryTest, UnsavedChangesAreCopiedAMomentAfterAnEditAndTheCopyGoesWithThem)
{
    recovery->start (false, {});
    EXPECT_TRUE (offers.empty() && told.empty()) << "nothing was left to offer";

    addObject ("First");
    ASSERT_TRUE (manager.isDirty());
    EXPECT_FALSE (store().getCopyFile().exists()) << "not at once: a drag would write on every step";
    // The wait is bounded by the recovery's own longest delay plus two seconds for a slow machine.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return store().getCopyFile().exists(); }, SessionRecovery::longestWaitMs + 2000));

    const auto read = store().readCopy();
    ASSERT_EQ (read.found, RecoveryStore::Found::readable) << read.problem;
    EXPECT_TRUE (read.copy.document.isEquivalentTo (composition.getState()));
    EXPECT_EQ (read.copy.session, juce::File()) << "never saved";

    // Saved: nothing unsaved is left to keep.
    saveAsAnswers = { home.getChildFile ("Kept.quendo") };
    manager.saveSession ({});
    ASSERT_FALSE (manager.isDirty());
    EXPECT_FALSE (store().getCopyFile().exists());

    // Edited again, the copy names the folder Save now writes to.
    addObject ("Second");
    // flush writes what is pending now, which spares the test the delay.
    recovery->flush();
    EXPECT_EQ (store().readCopy().copy.session, home.getChildFile ("Kept.quendo"));

    // Discarded: "Don't Save" before a new session.
    saveAnswers = { 1 };
    manager.newSession ({});
    EXPECT_FALSE (store().getCopyFile().exists());

    // Undone back to the saved document: nothing unsaved.
    addObject ("Third");
    recovery->flush();
    ASSERT_TRUE (store().getCopyFile().exists());
    undo.undo();
    // The dirty state is polled here because it need not clear within the undo call itself.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! manager.isDirty(); }, 5000));
    EXPECT_FALSE (store().getCopyFile().exists());

    // A clean end takes the copy and the running mark with it.
    ASSERT_TRUE (store().markRunning());
    addObject ("Fourth");
    recovery->flush();
    recovery->endCleanly();
    EXPECT_FALSE (store().getCopyFile().exists());
    EXPECT_FALSE (store().wasRunning());
}

TEST_F (SessionRecoveryTest, TheNextStartOffersTheCopyAndRecoversItUnsavedWithItsFolder)
{
    const auto left = leaveCopy();
    recovery->start (true, {});
    ASSERT_EQ (offers.size(), 1u);
    EXPECT_EQ (offers[0].sessionName, "Song");
    EXPECT_EQ (offers[0].lastChange, juce::Time (juce::int64 (1797000000000)));
    EXPECT_FALSE (offers[0].canSwitchPluginOff) << "no crash report named a plug-in";
    const auto message = SessionRecovery::offerMessage (offers[0]);
    EXPECT_TRUE (message.contains ("\"Song\"")) << message;
    EXPECT_TRUE (message.contains (offers[0].lastChange.formatted ("%H:%M:%S"))) << message;

    // Nothing of this run is written while the question is open.
    const auto before = store().getCopyFile().loadFileAsString();
    addObject ("Meanwhile");
    recovery->flush();
    EXPECT_EQ (store().getCopyFile().loadFileAsString(), before);

    pendingAnswer (SessionRecovery::recover);
    // "Meanwhile" is gone as well: recovering replaces the whole document and does not merge the
    // two.
    EXPECT_TRUE (composition.getState().isEquivalentTo (left.document));
    EXPECT_EQ (objects().getChild (0)[IDs::audioFile].toString(), "/outside/kick.wav") << "paths stay whole";
    EXPECT_TRUE (manager.isDirty());
    EXPECT_EQ (manager.getCurrentSession(), left.session) << "Save writes to its own folder";
    // Steps recorded against the replaced document must not be applied to the recovered one.
    EXPECT_FALSE (undo.canUndo());

    // Kept as this run's unsaved work, and saved where it belongs.
    recovery->flush();
    EXPECT_TRUE (store().readCopy().copy.document.isEquivalentTo (left.document));
    EXPECT_EQ (store().readCopy().copy.lastChange, offers[0].lastChange) << "its last change is still the one it had";
    // leaveCopy only named this folder. No "Save As" answer is queued either, so the save has to
    // go to the session named in the copy.
    ASSERT_TRUE (left.session.createDirectory().wasOk());
    manager.saveSession ({});
    EXPECT_FALSE (manager.isDirty());
    EXPECT_TRUE (left.session.getChildFile ("session.json").existsAsFile());
    EXPECT_FALSE (store().getCopyFile().exists());
}

TEST_F (SessionRecoveryTest, ACrashInAPluginIsNamedAndItsSlotCanBeSwitchedOff)
{
    const auto left = leaveCopy();
    const auto report = crashIn (left);
    // The report is passed to start directly; this file is here so that its removal after the
    // answer can be seen.
    ASSERT_TRUE (store().getCrashFile().replaceWithText ("signal 11\n"));

    recovery->start (true, report);
    ASSERT_EQ (offers.size(), 1u);
    EXPECT_TRUE (offers[0].canSwitchPluginOff);
    const auto message = SessionRecovery::offerMessage (offers[0]);
    EXPECT_TRUE (message.contains ("\"Faulty\" on \"Drums\"")) << message;

    pendingAnswer (SessionRecovery::recoverWithPluginOff);
    EXPECT_FALSE (store().getCrashFile().exists()) << "told once";
    // Looked up in the running composition after recovery, as the trees in left belong to the
    // document that was written.
    const auto slot = slotIn (left.slotUuid);
    ASSERT_TRUE (slot.isValid());
    EXPECT_FALSE ((bool) slot[IDs::enabled]);
    EXPECT_TRUE (manager.isDirty());
}

TEST_F (SessionRecoveryTest, AQuitBeforeTheOfferIsAnsweredKeepsItForTheNextStart)
{
    leaveCopy();
    const auto before = store().getCopyFile().loadFileAsString();
    ASSERT_TRUE (store().markRunning());
    recovery->start (true, {});
    ASSERT_EQ (offers.size(), 1u);
    recovery->endCleanly();
    // Ended before the next one is made: assigning over it in makeRecovery would build the new
    // recovery while the old one still lived.
    recovery.reset();

    makeRecovery();
    EXPECT_EQ (store().getCopyFile().loadFileAsString(), before);
    EXPECT_FALSE (store().wasRunning()) << "the end itself was clean";
    // Started as after a clean end, with no report: the copy alone is enough to bring the offer
    // back. The count is 2 because offers belongs to the fixture and still holds the first.
    recovery->start (false, {});
    EXPECT_EQ (offers.size(), 2u) << "offered again";
}

TEST_F (SessionRecoveryTest, ADeclinedCopyIsKeptAsideAndANewOneStarts)
{
    leaveCopy();
    recovery->start (true, {});
    pendingAnswer (SessionRecovery::dontRecover);

    EXPECT_FALSE (manager.isDirty());
    EXPECT_FALSE (store().getCopyFile().exists());
    // The pattern needs a space after "Recovery", with the rest of the name left open; the text
    // check then shows that the file is the declined copy.
    const auto kept = storeFolder.findChildFiles (juce::File::findFiles, false, "Recovery *.json");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (kept[0].loadFileAsString().contains ("Drums"));

    addObject ("New");
    recovery->flush();
    // With the old copy out of the way, this run's edits are written under the usual name again.
    EXPECT_TRUE (store().getCopyFile().exists());
}

TEST_F (SessionRecoveryTest, AnUnreadableCopyIsToldAndKept)
{
    ASSERT_TRUE (storeFolder.createDirectory().wasOk());
    // Cut off in the middle: two braces are opened and none is closed, so parsing fails.
    ASSERT_TRUE (store().getCopyFile().replaceWithText ("{\"document\": {\"_type\": \"composition\""));

    recovery->start (true, {});
    EXPECT_TRUE (offers.empty());
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].first, SessionRecovery::unreadableTitle);
    EXPECT_TRUE (told[0].second.contains ("not valid JSON")) << told[0].second;
    // Kept under another name than a declined copy, and the message must give its full path so
    // that the user can find it.
    const auto kept = storeFolder.findChildFiles (juce::File::findFiles, false, "Unreadable recovery *.json");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_TRUE (told[0].second.contains (kept[0].getFullPathName())) << told[0].second;
}

TEST_F (SessionRecoveryTest, ACrashWithNothingUnsavedStillNamesThePlugin)
{
    // No copy exists here, so there is nothing to offer and the crash is told as a plain message.
    // The names are enough for its text; the signal and the owner's id are left out.
    CrashReport::Report report;
    report.exists = true;
    report.slotUuid = "slot";
    report.pluginName = "Faulty";
    report.ownerName = "Drums";

    recovery->start (true, report);
    EXPECT_TRUE (offers.empty());
    ASSERT_EQ (told.size(), 1u);
    EXPECT_EQ (told[0].first, SessionRecovery::crashedTitle);
    EXPECT_TRUE (told[0].second.contains ("\"Faulty\" on \"Drums\"")) << told[0].second;
}
