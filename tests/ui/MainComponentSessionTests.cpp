/*
 * Drives a whole main component through its session manager, MIDI engine and inspector, then reads
 * back what a user would see: the window title, the reopened objects, the image label and the
 * notices. The session dialogs are replaced by functions that take scripted answers from the
 * fixture's vectors, so a test queues its answers before the call that will ask for them. Those
 * dialogs answer at once, while controller messages and image checks need the message loop pumped
 * before their results are read.
 */
#include <gtest/gtest.h>

#include "audio/MidiEngine.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "support/EncodedImages.h"
#include "support/MessagePump.h"
#include "ui/inspector/ObjectInspector.h"
#include "ui/shell/MainComponent.h"

namespace
{
/** The main component in a window that never reaches the desktop, so no display is needed. */
struct MainComponentFixture : ::testing::Test
{
    juce::TemporaryFile tempRoot;
    // Declared before main, whose initialiser takes it by reference, so it is built first and
    // destroyed last of the two.
    juce::AudioDeviceManager deviceManager;
    std::unique_ptr<MainComponent> main = std::make_unique<MainComponent> (deviceManager);
    juce::DocumentWindow window { "Tolvo", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    // Scripted answers are used up front to back, one per question. With none left, the save
    // chooser returns an empty file, the unsaved-changes prompt returns 2 and the replace question
    // returns false, so an unplanned question never discards or overwrites anything.
    std::vector<juce::File> saveAnswers;
    std::vector<int> promptAnswers;
    std::vector<bool> replaceAnswers;
    std::vector<juce::StringArray> missingFiles;

    MainComponentFixture()
    {
        tempRoot.getFile().createDirectory();
        // The window only refers to the component; the unique_ptr remains its owner.
        window.setContentNonOwned (main.get(), false);

        SessionManager::Dialogs dialogs;
        dialogs.askToSave = [this] (std::function<void (int)> answer) {
            const int a = promptAnswers.empty() ? 2 : promptAnswers.front();
            // The answer is removed before it is delivered, because delivering it may lead
            // straight to another question, which must get the next entry.
            if (! promptAnswers.empty())
                promptAnswers.erase (promptAnswers.begin());
            answer (a);
        };
        dialogs.chooseSessionToSave = [this] (const juce::File&, std::function<void (const juce::File&)> answer) {
            auto f = saveAnswers.empty() ? juce::File() : saveAnswers.front();
            if (! saveAnswers.empty())
                saveAnswers.erase (saveAnswers.begin());
            answer (f);
        };
        dialogs.chooseSessionToOpen = [] (const juce::File&, std::function<void (const juce::File&)> answer) { answer ({}); };
        dialogs.confirmReplace = [this] (const juce::File&, std::function<void (bool)> answer) {
            const bool a = ! replaceAnswers.empty() && replaceAnswers.front();
            if (! replaceAnswers.empty())
                replaceAnswers.erase (replaceAnswers.begin());
            answer (a);
        };
        dialogs.showOpenFailed = [] (const juce::File&, const juce::String&) {};
        dialogs.showMissingFiles = [this] (const juce::StringArray& paths) { missingFiles.push_back (paths); };
        main->getSessionManager().setDialogs (dialogs);
    }

    ~MainComponentFixture() override
    {
        // The window is still alive when main is reset, so it has to let go of its content first.
        // Resetting main here, rather than leaving it to member destruction, also means it goes
        // while the vectors used by its dialogs still exist; they are declared after it and would
        // otherwise be destroyed before it.
        window.clearContentComponent();
        main.reset();
    }

    // Adds the object in an undo transaction of its own, the kind of edit that the title tests
    // expect to mark the session as unsaved. The returned tree refers to the same node that was
    // appended, not to a copy.
    juce::ValueTree addObject()
    {
        auto node = SpaceObject::createDefault ("Obj", SpaceObjectType::WaveLooper);
        auto& undo = main->getComposition().getUndoManager();
        undo.beginNewTransaction();
        main->getComposition().getActiveSpaceState().getChildWithName (IDs::objects).appendChild (node, &undo);
        return node;
    }

    // Sends a controller change on channel 1 with no source device, then pumps messages so that
    // work posted to the message thread is done before the caller checks it.
    static void sendCC (MidiEngine& midi, int cc, int value)
    {
        midi.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, cc, value));
        pumpMessagesFor (50);
    }
};
} // namespace

TEST_F (MainComponentFixture, TitleFollowsTheSession)
{
    // The window keeps the application's name until the session first speaks.
    EXPECT_EQ (window.getName(), "Tolvo");
    addObject();
    EXPECT_EQ (window.getName(), "Untitled * - Tolvo");

    saveAnswers = { tempRoot.getFile().getChildFile ("Demo") };
    bool saved = false;
    main->getSessionManager().saveSession ([&] (bool ok) { saved = ok; });
    ASSERT_TRUE (saved);
    EXPECT_EQ (window.getName(), "Demo - Tolvo");

    // Quitting asks only while there are unsaved changes; "Cancel" keeps everything.
    bool mayQuit = false;
    // The session has just been saved, so no question is expected. If one were asked, the empty
    // queue would answer 2 and mayQuit would stay false.
    main->tryToQuit ([&] (bool r) { mayQuit = r; });
    EXPECT_TRUE (mayQuit);
    addObject();
    promptAnswers = { 2 };
    main->tryToQuit ([&] (bool r) { mayQuit = r; });
    EXPECT_FALSE (mayQuit);
    EXPECT_EQ (window.getName(), "Demo * - Tolvo");

    promptAnswers = { 1 }; // "Don't Save"
    main->getSessionManager().newSession ({});
    EXPECT_EQ (window.getName(), "Untitled - Tolvo");
}

TEST_F (MainComponentFixture, TitleNamesTheSessionAsSoonAsASaveSucceeds)
{
    // No change is waiting in any of these saves: the title still follows the folder.
    auto& sessions = main->getSessionManager();
    saveAnswers = { tempRoot.getFile().getChildFile ("First") };
    sessions.saveSession ({});
    EXPECT_EQ (window.getName(), "First - Tolvo");

    saveAnswers = { tempRoot.getFile().getChildFile ("Second") };
    sessions.saveSessionAs ({});
    EXPECT_EQ (window.getName(), "Second - Tolvo");

    // The "Second" answer was used by the save before, so the chooser now returns an empty file,
    // which counts as cancelling.
    sessions.saveSessionAs ({}); // cancelled
    EXPECT_EQ (window.getName(), "Second - Tolvo");

    // Replacing an existing session: the title takes its name once the save is done.
    addObject();
    saveAnswers = { tempRoot.getFile().getChildFile ("First") };
    // "First" is already on disk from the first save, so the replace question comes up, and
    // without this entry it would be refused.
    replaceAnswers = { true };
    sessions.saveSessionAs ({});
    EXPECT_EQ (window.getName(), "First - Tolvo");
}

TEST_F (MainComponentFixture, ReopenedSessionKeepsItsLearnedController)
{
    auto object = addObject();
    // Kept as text because the learned controller is looked up by this id, and the reopened object
    // must carry the same one.
    const auto uuid = object[IDs::uuid].toString();
    auto& midi = main->getMidiEngine();

    midi.startLearn (uuid, IDs::gain);
    sendCC (midi, 21, 64);
    ASSERT_EQ (midi.getCCForParam (uuid, IDs::gain), 21);

    const auto folder = tempRoot.getFile().getChildFile ("Learned.quendo");
    saveAnswers = { folder };
    main->getSessionManager().saveSession ({});
    ASSERT_TRUE (folder.getChildFile ("session.json").existsAsFile());

    // Emptying the composition first proves that the object found later was read from the folder.
    main->getSessionManager().newSession ({});
    EXPECT_EQ (main->getComposition().getActiveSpaceState().getChildWithName (IDs::objects).getNumChildren(), 0);

    bool loaded = false;
    main->getSessionManager().loadSession (folder, [&] (bool ok) { loaded = ok; });
    ASSERT_TRUE (loaded);
    EXPECT_EQ (window.getName(), "Learned - Tolvo");

    // 127 is the top of the controller range and differs from the 64 sent while learning, so a
    // gain of 2.0 can only come from this message reaching the restored mapping.
    sendCC (midi, 21, 127);
    // Fetched afresh, since the tree held in object belongs to the session that was closed.
    const auto reopened = main->getComposition().getActiveSpaceState().getChildWithName (IDs::objects).getChild (0);
    ASSERT_EQ (reopened[IDs::uuid].toString(), uuid);
    EXPECT_FLOAT_EQ (static_cast<float> (reopened[IDs::gain]), 2.0f);
}

TEST_F (MainComponentFixture, ABackgroundImageThatCannotBeShownIsToldAndMarked)
{
    auto& inspector = main->getInspector();
    auto& check = main->getSessionManager().getImageCheck();
    juce::StringArray alerts;
    main->showUnreadableImage = [&alerts] (const juce::String& path) { alerts.add (path); };
    // Image checks finish in the background, so every expectation on alerts or labels waits for
    // them; false means they were still running at the time limit.
    const auto waitForChecks = [&check] { return pumpMessagesUntil ([&check] { return ! check.isChecking(); }, 20000); };
    ASSERT_TRUE (inspector.isShowingCanvasOptions());

    const auto picture = encodedimages::quarters (64, 64, 64);
    const auto pictures = tempRoot.getFile().getChildFile ("pictures");
    pictures.createDirectory();

    // "Choose Image...": every damaged form is told at once and named as unreadable.
    for (const auto& damaged : encodedimages::damagedForms (picture))
    {
        const auto file = encodedimages::write (pictures, damaged.name, damaged.data);
        // Cleared each round, so the comparison below demands exactly one alert, for this file
        // alone.
        alerts.clear();
        ASSERT_TRUE (inspector.applyChosenFile (ObjectInspector::FilePurpose::backgroundImage, main->getComposition().getActiveSpaceState(), file));
        ASSERT_TRUE (waitForChecks());
        EXPECT_EQ (alerts, juce::StringArray (file.getFullPathName())) << damaged.name;
        EXPECT_EQ (inspector.canvasOptions.imageLabel.getText(), damaged.name + " (unreadable)");
    }

    // A whole image is shown without a word, and its name is plain.
    const auto whole = encodedimages::write (pictures, "whole.png", encodedimages::png (picture));
    alerts.clear();
    ASSERT_TRUE (inspector.applyChosenFile (ObjectInspector::FilePurpose::backgroundImage, main->getComposition().getActiveSpaceState(), whole));
    ASSERT_TRUE (waitForChecks());
    EXPECT_TRUE (alerts.isEmpty());
    EXPECT_EQ (inspector.canvasOptions.imageLabel.getText(), "whole.png");

    // Opened with a session: the "Missing Files" notice names it, and so does the panel.
    const auto damaged = encodedimages::write (pictures, "beach.jpg", encodedimages::cut (encodedimages::jpeg (picture), 900));
    // Set directly on the state instead of through the inspector's file choice, so no alert is
    // expected for it.
    main->getComposition().getActiveSpaceState().setProperty (IDs::backgroundImage, damaged.getFullPathName(), nullptr);
    const auto folder = tempRoot.getFile().getChildFile ("Beach.quendo");
    saveAnswers = { folder };
    main->getSessionManager().saveSession ({});
    ASSERT_TRUE (waitForChecks());
    main->getSessionManager().newSession ({});
    // With the label reset, the name seen after loading must come from the reopened session.
    EXPECT_EQ (inspector.canvasOptions.imageLabel.getText(), "No image");

    main->getSessionManager().loadSession (folder, {});
    ASSERT_TRUE (waitForChecks());
    // The notice is expected to name the copy inside the session folder, not the original under
    // "pictures".
    const auto copy = folder.getChildFile ("audio/beach.jpg").getFullPathName();
    ASSERT_EQ (missingFiles.size(), 1u);
    EXPECT_EQ (missingFiles[0], juce::StringArray (copy));
    EXPECT_TRUE (alerts.isEmpty()); // told once, by the notice
    pumpMessagesFor (50);           // the inspector's own refresh after the load
    EXPECT_EQ (inspector.canvasOptions.imageLabel.getText(), "beach.jpg (unreadable)");
}
