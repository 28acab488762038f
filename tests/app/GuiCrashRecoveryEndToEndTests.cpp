// A plug-in that crashes inside its process call in the real application: the unsaved edit made
// before it is offered at the next start, with the plug-in named, and comes back unsaved, its
// session's folder still the place Save writes to, with the plug-in's slot switched off.

#include <gtest/gtest.h>

#include "MainWindowLayout.h"
#include "PluginEffectNode.h"
#include "model/Composition.h"
#include "model/IDs.h"
#include "model/ProjectSerializer.h"
#include "model/SpaceObject.h"
#include "support/PluginFixtures.h"
#include "support/RunningApp.h"
#include "support/X11Windows.h"

#include <csignal>

namespace
{
void user (juce::StringArray args)
{
    RunningApp::xdotool (args);
    juce::Thread::sleep (200);
}

/** A home whose settings know the fault plug-in, and that holds the session folder
    "Plugins.quendo": one object whose chain is that plug-in. */
bool prepareHome (const juce::File& home)
{
    const auto description = PluginFixtures::describe (PluginFixtures::fault);
    juce::PropertiesFile settings (home.getChildFile (".Tolvo/Tolvo.settings"), juce::PropertiesFile::Options());
    juce::KnownPluginList known;
    known.addType (description);
    settings.setValue ("pluginList", known.createXml().get());

    auto document = Composition::createDefault();
    auto object = SpaceObject::createDefault ("Drums", SpaceObjectType::WaveLooper);
    object.setProperty (IDs::posX, 0.5, nullptr).setProperty (IDs::posY, 0.5, nullptr);
    juce::ValueTree fx (IDs::fxChain);
    fx.appendChild (pluginEffectNode (PluginFixtures::fault), nullptr);
    object.appendChild (fx, nullptr);
    document.getChildWithName (IDs::spaces).getChild (0).getChildWithName (IDs::objects).appendChild (object, nullptr);

    const auto session = home.getChildFile ("Plugins.quendo");
    return description.name == "TolvoTestFault" && settings.saveIfNeeded() && session.getChildFile ("audio").createDirectory()
           && session.getChildFile ("session.json").replaceWithText (ProjectSerializer::toJSON (document));
}

bool waitForWindow (const juce::String& title, int timeoutMs = 15000)
{
    return x11test::waitFor ([&] { return x11test::findWindowsNamed (title).size() == 1; }, timeoutMs);
}

/** There is no window manager to give a window the keyboard: do what one would, then press. */
void keyIn (const juce::String& window, const juce::String& keys)
{
    user ({ "windowfocus", "--sync", window });
    user ({ "key", keys });
}
} // namespace

TEST (GuiCrashRecoveryEndToEnd, APluginCrashLosesNoUnsavedEditAndTheNextStartNamesThePlugin)
{
    if (const auto why = RunningApp::whyItCannotRun(); why.isNotEmpty())
        GTEST_SKIP() << why;

    juce::TemporaryFile cue; // the plug-in faults once this exists
    RunningApp app ("Plugins.quendo", { .withAudioOutput = true,
                                        .prepareHome = prepareHome,
                                        .environment = { "TOLVO_TEST_FAULT_FILE=" + cue.getFile().getFullPathName() } });
    ASSERT_TRUE (app.isStarted());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    const apptest::WindowLayout layout (app.width, app.height);
    const auto recoveryCopy = app.getHome().getChildFile (".Tolvo/Recovery/recovery.json");

    keyIn (app.window, "ctrl+o");
    ASSERT_TRUE (waitForWindow ("Plugins - Tolvo")) << app.getLog();

    // The unsaved edit: a wave looper from the toolbar.
    app.clickAt (24, layout.canvas.getY() - 20);
    ASSERT_TRUE (waitForWindow ("Plugins * - Tolvo")) << app.getLog();
    ASSERT_TRUE (x11test::waitFor ([&] { return recoveryCopy.existsAsFile(); }, 15000)) << "a copy a moment after the edit\n"
                                                                                        << app.getLog();

    // Play, and the plug-in faults in its next block.
    ASSERT_TRUE (cue.getFile().create().wasOk());
    const apptest::TransportButtons transport (layout);
    app.clickAt (transport.play.x, transport.play.y);
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 128u + SIGSEGV) << app.howItEnded();
    EXPECT_TRUE (recoveryCopy.existsAsFile());

    // The next start offers the edit, naming the session and the plug-in.
    ASSERT_TRUE (app.startAgain());
    ASSERT_TRUE (app.waitForMainWindow()) << app.getLog();
    ASSERT_TRUE (waitForWindow ("Recover Unsaved Changes?")) << app.getLog();
    EXPECT_TRUE (app.getLog().contains ("\"TolvoTestFault\" on \"Drums\"")) << app.getLog();
    EXPECT_TRUE (app.getLog().contains ("The session \"Plugins\"")) << app.getLog();

    // Recovered with the plug-in off: the edit is there, unsaved, and the session is still its own.
    const auto offer = x11test::findWindowsNamed ("Recover Unsaved Changes?");
    ASSERT_EQ (offer.size(), 1u);
    keyIn (juce::String (offer[0]), "o");
    ASSERT_TRUE (waitForWindow ("Plugins * - Tolvo")) << app.getLog();

    // Playing no longer ends it.
    app.clickAt (transport.play.x, transport.play.y);
    EXPECT_FALSE (app.waitForExit (3000)) << app.getLog();

    app.sessionFile.deleteFile();
    keyIn (app.window, "ctrl+s");
    ASSERT_TRUE (x11test::waitFor ([&] { return app.sessionFile.existsAsFile() && app.sessionFile.getSize() > 0; }, 15000)) << app.getLog();
    ASSERT_TRUE (waitForWindow ("Plugins - Tolvo")) << app.getLog();
    EXPECT_EQ (RunningApp::savedNodes (app.sessionFile, "spaceObject").size(), 2) << "the edit is in the session";
    const auto effects = RunningApp::savedNodes (app.sessionFile, "effect");
    ASSERT_EQ (effects.size(), 1);
    EXPECT_FALSE ((bool) effects[0]["enabled"]) << "its slot is off";
    EXPECT_FALSE (recoveryCopy.exists()) << "saved: the copy has gone";

    keyIn (app.window, "ctrl+q");
    ASSERT_TRUE (app.waitForExit (20000)) << app.getLog();
    EXPECT_EQ (app.getExitCode(), 0u);
    EXPECT_FALSE (app.getHome().getChildFile (".Tolvo/Recovery/running").exists()) << "a clean end";
}
