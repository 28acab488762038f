#include "DesktopComponents.h"

#include "audio/MidiEngine.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/SpaceObject.h"
#include "support/MessagePump.h"
#include "ui/inspector/MidiCCMappingPopover.h"
#include "ui/shell/QuendoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** With TOLVO_SHOTS_DIR set, the popover as drawn, to be looked at. */
void writeShot (juce::Component& c, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TOLVO_SHOTS_DIR", {});
    if (folder.isEmpty())
        return;
    const auto file = juce::File (folder).getChildFile (name + ".png");
    // An output stream appends to a file that exists, so an earlier picture is removed first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (c.createComponentSnapshot (c.getLocalBounds(), true, 2.0f), out);
}

/** No MIDI outputs: the popover only learns and maps controllers of the inputs. */
struct NoOutputs final : MidiOutputDevices
{
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() const override { return {}; }
    std::unique_ptr<Port> openDevice (const juce::String&) override { return nullptr; }
};

// Member order matters: the engine takes the composition and the composition the undo manager, so
// they are built in that order and destroyed in reverse. uuid is read from object, which therefore
// comes before it.
struct MidiPopoverFixture : ::testing::Test
{
    juce::UndoManager undo { 30000, 30 };
    Composition composition { undo };
    MidiEngine engine { composition, std::make_unique<NoOutputs>() };
    juce::ValueTree object = SpaceObject::createDefault ("A", SpaceObjectType::WaveLooper);
    juce::String uuid = object[IDs::uuid].toString();

    MidiPopoverFixture()
    {
        // An input is open, as when a controller is plugged in; whatever this machine has is not asked.
        engine.lookForInputs = [] { return true; };
        deliver(); // nothing left over from earlier tests
        // Added without the undo manager, so a test's undo cannot remove the object itself. The
        // engine is given the space once the object is in it.
        composition.getActiveSpaceState().getChildWithName (IDs::objects).appendChild (object, nullptr);
        engine.observeSpace (composition.getActiveSpaceState());
    }

    /** A controller turned on some input: arrives on the MIDI input thread's callback. */
    void turnController (int channel, int controller)
    {
        // Called on the test's own thread, with no input as the source. Running the message loop
        // afterwards lets the outcome reach the popover before a test looks at it.
        engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (channel, controller, 64));
        deliver();
    }

    // Runs the message loop for 20 ms, in which whatever was posted to the message thread gets its
    // turn.
    static void deliver() { pumpMessagesFor (20); }

    // Calls the handler at once, whereas triggerClick() would post it for later. The button needs
    // an onClick, as calling an empty std::function throws.
    static void press (juce::TextButton& button) { button.onClick(); }

    // setText() with false sends no change message and does not pass through the field's input
    // filter, so text that could not be typed, such as blanks, still gets to applyManualCC().
    static void type (MidiCCMappingPopover& popover, const juce::String& text)
    {
        popover.getCCField().setText (text, false);
        popover.applyManualCC();
    }
};
} // namespace

TEST_F (MidiPopoverFixture, ShowsTheNumberItWasOpenedWith)
{
    // The engine has no mapping at this point: the 74 shown comes from the constructor's argument,
    // and -1 stands for none.
    MidiCCMappingPopover mapped (engine, uuid, IDs::gain, 74);
    EXPECT_EQ (mapped.getTitleLabel().getText(), "MIDI CC: gain");
    EXPECT_EQ (mapped.getStatusLabel().getText(), "CC 74");
    EXPECT_EQ (mapped.getCCField().getText(), "74");

    MidiCCMappingPopover unmapped (engine, uuid, IDs::gain, -1);
    EXPECT_EQ (unmapped.getStatusLabel().getText(), "Not mapped");
    EXPECT_EQ (unmapped.getCCField().getText(), "");

    // Buttons share the row: (184 / 2 - 3) and the rest after a gap of 6, as high as the other rows
    // so that their text is as large as the rest.
    EXPECT_EQ (mapped.getLearnButton().getBounds(), juce::Rectangle<int> (8, 98, 89, 24));
    // Starts at 8 + 89 + 6 = 103 and ends at 192, the same right edge as the number field above it
    // (8 + 184).
    EXPECT_EQ (mapped.getClearButton().getBounds(), juce::Rectangle<int> (103, 98, 89, 24));
    EXPECT_EQ (mapped.getCCField().getBounds(), juce::Rectangle<int> (8, 68, 184, 24));
    // The button row ends at 98 + 24 = 122, with a margin of 8 below it.
    EXPECT_EQ (mapped.getHeight(), 130);
    EXPECT_FALSE (mapped.getInputNote().isVisible());

    QuendoLookAndFeel lookAndFeel;
    for (auto* button : { &mapped.getLearnButton(), &mapped.getClearButton() })
        EXPECT_GE (lookAndFeel.getTextButtonFont (*button, button->getHeight()).getHeight(), 14.0f) << button->getButtonText();
}

TEST_F (MidiPopoverFixture, WithoutAMidiInputLearnSaysSoAndHowToGetOne)
{
    // Captured by reference, so changing it later acts as a controller being plugged in while the
    // popover is open.
    bool inputFound = false;
    engine.lookForInputs = [&] { return inputFound; };

    QuendoLookAndFeel lookAndFeel;
    MidiCCMappingPopover popover (engine, uuid, IDs::gain, -1);
    popover.setLookAndFeel (&lookAndFeel);
    const auto& note = popover.getInputNote();
    EXPECT_TRUE (note.isVisible()) << "said as soon as it opens";
    EXPECT_EQ (note.getText(), "No MIDI input. Connect a MIDI controller, then press Learn.");
    // Distances, not fixed positions: the note's own height is left open, while the gap of 6 and
    // the margin of 8 must match the layout without a note.
    EXPECT_EQ (note.getBottom() + 6, popover.getLearnButton().getY());
    EXPECT_EQ (popover.getLearnButton().getBottom() + 8, popover.getHeight());

    // Learn waits for nothing that cannot come.
    press (popover.getLearnButton());
    EXPECT_FALSE (popover.isLearning());
    EXPECT_EQ (popover.getLearnButton().getButtonText(), "Learn");
    EXPECT_TRUE (note.isVisible());
    // If the press had armed a learn in the engine despite the button's text, this message would
    // create a mapping.
    turnController (1, 20);
    EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), -1);

    writeShot (popover, "midi-learn-no-input");

    // A controller plugged in: the next Learn finds it and waits for it.
    inputFound = true;
    // The press looks for inputs again, so the popover need not be closed and reopened.
    press (popover.getLearnButton());
    EXPECT_TRUE (popover.isLearning());
    EXPECT_EQ (popover.getLearnButton().getButtonText(), "Waiting...");
    EXPECT_FALSE (note.isVisible());
    // With the note gone the popover is back at the height it has when an input is there from the
    // start.
    EXPECT_EQ (popover.getHeight(), 130);
    turnController (1, 20);
    EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), 20);
    popover.setLookAndFeel (nullptr);
}

TEST_F (MidiPopoverFixture, LearnTakesTheNextControllerOnAnyChannelAsOneUndoableEdit)
{
    MidiCCMappingPopover popover (engine, uuid, IDs::gain, -1);

    // Begun before the press, so the mapping, which is made later when the message arrives, lands
    // in it and one undo takes it back.
    undo.beginNewTransaction ("MIDI Learn");
    press (popover.getLearnButton());
    EXPECT_EQ (popover.getLearnButton().getButtonText(), "Waiting...");

    turnController (5, 20);

    EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), 20);
    // The mapping is a child node of the object, found by the parameter's name, so it is part of
    // the document and subject to undo.
    const auto mapping = object.getChildWithProperty (IDs::midiParam, "gain");
    EXPECT_EQ ((int) mapping[IDs::midiChannel], -1) << "any channel, whichever one taught it";
    EXPECT_EQ (popover.getLearnButton().getButtonText(), "Learn");
    EXPECT_EQ (popover.getStatusLabel().getText(), "CC 20");
    EXPECT_EQ (popover.getCCField().getText(), "20");
    EXPECT_FALSE (popover.isLearning());

    ASSERT_TRUE (undo.undo());
    // The engine's answer follows the undone document without any further call to it.
    EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), -1);
}

// Every way of ending is followed by a controller message, which would be taken as the answer if
// the engine were still waiting. So -1 shows that the learn has ended in the engine and not just
// on the button.
TEST_F (MidiPopoverFixture, ALearnEndsWithoutMappingWhenCancelled)
{
    struct Case
    {
        const char* how;
        // Gets the owning pointer by reference, so a case can also destroy the popover, which
        // stands for closing it.
        std::function<void (std::unique_ptr<MidiCCMappingPopover>&)> end;
    };
    const Case cases[] = {
        { "Learn pressed twice", [] (auto& p) { press (p->getLearnButton()); } },
        { "Clear", [] (auto& p) { press (p->getClearButton()); } },
        { "Clear, then closed", [] (auto& p) { press (p->getClearButton()); p.reset(); } },
        { "closed while waiting", [] (auto& p) { p.reset(); } },
    };

    for (const auto& c : cases)
    {
        auto popover = std::make_unique<MidiCCMappingPopover> (engine, uuid, IDs::gain, -1);
        press (popover->getLearnButton());
        c.end (popover);

        // Asked of the engine, as the popover may be gone by now.
        EXPECT_FALSE (engine.isLearning (uuid, IDs::gain)) << c.how;
        turnController (1, 33);
        EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), -1) << c.how;
        // Null in the two cases that close the popover; there are no labels left to check then.
        if (popover != nullptr)
        {
            EXPECT_EQ (popover->getLearnButton().getButtonText(), "Learn") << c.how;
            EXPECT_EQ (popover->getStatusLabel().getText(), "Not mapped") << c.how;
        }
    }
}

// A popover that closes may end just its own learn. The second press replaced the engine's pending
// gain with spatialPan, so destroying the first popover must leave that one waiting.
TEST_F (MidiPopoverFixture, ClosingLeavesALearnSomeoneElseStartedArmed)
{
    auto first = std::make_unique<MidiCCMappingPopover> (engine, uuid, IDs::gain, -1);
    press (first->getLearnButton());

    // A second popover, for another parameter, takes over the engine's one learn.
    MidiCCMappingPopover second (engine, uuid, IDs::spatialPan, -1);
    press (second.getLearnButton());

    first.reset();
    EXPECT_TRUE (engine.isLearning (uuid, IDs::spatialPan));

    // Goes to the one parameter still waiting; the replaced learn for gain must not be served as
    // well.
    turnController (2, 41);
    EXPECT_EQ (engine.getCCForParam (uuid, IDs::spatialPan), 41);
    EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), -1);
    EXPECT_EQ (second.getStatusLabel().getText(), "CC 41");
}

// Numbers from 0 to 127 are accepted. Blank text has cases of its own because converting it to a
// number gives 0, which is a valid controller, yet it has to be ignored. Accepted text is written
// back in plain form, so 007 becomes 7.
TEST_F (MidiPopoverFixture, TypedNumbers)
{
    struct Case
    {
        const char* typed;
        int stored;
        const char* fieldAfter;
        const char* status;
    };
    const Case cases[] = {
        { "128", -1, "128", "Not mapped" }, // out of range: ignored, the field keeps the text
        { "", -1, "", "Not mapped" },
        { "   ", -1, "   ", "Not mapped" },
        { "0", 0, "0", "CC 0" },
        { "007", 7, "7", "CC 7" },
        { "127", 127, "127", "CC 127" },
    };

    for (const auto& c : cases)
    {
        // Removes what the previous case stored. Otherwise a case expecting -1 could see an older
        // mapping, and one expecting a number could pass thanks to it.
        engine.clearCCMapping (uuid, IDs::gain);
        MidiCCMappingPopover popover (engine, uuid, IDs::gain, -1);
        type (popover, c.typed);
        EXPECT_EQ (engine.getCCForParam (uuid, IDs::gain), c.stored) << c.typed;
        EXPECT_EQ (popover.getCCField().getText(), c.fieldAfter) << c.typed;
        EXPECT_EQ (popover.getStatusLabel().getText(), c.status) << c.typed;
    }

    // The field itself takes at most three digits.
    MidiCCMappingPopover popover (engine, uuid, IDs::gain, -1);
    // Inserting at the caret does pass through the filter: the letter is dropped, leaving 1234,
    // and the length limit then keeps 123.
    popover.getCCField().insertTextAtCaret ("12a34");
    EXPECT_EQ (popover.getCCField().getText(), "123");
}

// The callback is called directly, with the right parameter but another object's id. Comparing the
// parameter alone would end the wait and show 99.
TEST_F (MidiPopoverFixture, ACompletionForAnotherObjectChangesNothing)
{
    MidiCCMappingPopover popover (engine, uuid, IDs::gain, 12);
    press (popover.getLearnButton());

    popover.midiLearnCompleted ("another object", IDs::gain, 99);
    EXPECT_EQ (popover.getStatusLabel().getText(), "CC 12");
    EXPECT_EQ (popover.getLearnButton().getButtonText(), "Waiting...");
    EXPECT_TRUE (popover.isLearning());
}

// On the display: the popover in a real call-out, the key through the window.
using GuiMidiPopover = MidiPopoverFixture;

// The key goes to the component with the focus and from there up through its parents. The round
// with the focus in the number field shows that the field does not swallow Escape.
TEST_F (GuiMidiPopover, EscapeClosesThePopoverAlsoFromItsNumberField)
{
    // Searched anew each time: the popover cannot be found until the call-out has opened, and a
    // pointer kept from before is dangling once it has closed.
    const auto findPopover = desktoptest::findOnDesktop<MidiCCMappingPopover>;

    for (const bool fromField : { false, true })
    {
        SCOPED_TRACE (fromField ? "focus in the number field" : "focus on the popover");
        // The call-out takes ownership and appears later, from the message loop, hence the wait
        // below. With no parent given the rectangle is in screen coordinates.
        juce::CallOutBox::launchAsynchronously (std::make_unique<MidiCCMappingPopover> (engine, uuid, IDs::gain, 12),
                                                { 200, 200, 40, 20 }, nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return findPopover() != nullptr && findPopover()->isShowing(); }, 2000));
        auto* popover = findPopover();
        auto* peer = popover->getPeer();
        ASSERT_NE (peer, nullptr);

        juce::Component& target = fromField ? (juce::Component&) popover->getCCField() : (juce::Component&) *popover;
        target.setWantsKeyboardFocus (true);
        // The window takes the focus once the display has mapped it.
        ASSERT_TRUE (pumpMessagesUntil ([&] {
            // Asked for again in every round of the wait, since a request made before the window
            // can take the focus may have no effect. The false below demands the focus for the
            // component itself, not for one of its children.
            target.grabKeyboardFocus();
            return target.hasKeyboardFocus (false);
        },
                                        2000));

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        // Waits for the call-out to go, which also keeps the second round from finding the first
        // one's popover.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return findPopover() == nullptr; }, 2000));
    }
}
