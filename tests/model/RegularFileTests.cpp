/*
 * Checks that the readers of session, image and sound files cope when the path turns into a FIFO
 * just before they open it. A table pairs each reader with a function that makes a file it
 * accepts. The loop first shows that the reader takes a good file, then runs it on a second one
 * under FifoAtOpen, where it must reach the open, must not wait, and must report failure. The
 * cases share one folder, engine and session manager.
 */
#include <gtest/gtest.h>

#include "audio/AudioEngine.h"
#include "audio/AudioFileLoader.h"
#include "model/AtomicFileWriter.h"
#include "model/Composition.h"
#include "model/FileKind.h"
#include "model/IDs.h"
#include "model/ImageDecoder.h"
#include "model/ProjectSerializer.h"
#include "model/SessionManager.h"
#include "support/EncodedImages.h"
#include "support/FifoAtOpen.h"
#include "support/TestAudioFiles.h"

TEST (RegularFile, AFifoPutInTheFilesPlaceJustBeforeTheOpenIsNeitherWaitedOnNorRead)
{
    TestAudioFiles audio;
    const auto folder = audio.getFolder();
    const auto picture = encodedimages::png (encodedimages::quarters (16, 16));
    const auto sessionText = ProjectSerializer::toJSON (Composition::createDefault());
    juce::UndoManager undo;
    Composition composition { undo };
    AudioEngine engine { composition };
    SessionManager manager { composition, engine };
    // Takes the place of the default dialogs, as an open that fails on purpose must not put a box
    // on the screen.
    manager.setDialogs ({});

    struct Case
    {
        const char* reader;
        // Returns the file that will be swapped, which accepts then gets.
        std::function<juce::File (const juce::String& name)> make; // a good file for the reader
        std::function<bool (const juce::File&)> accepts;
    };
    const auto png = [&] (const juce::String& name) { return encodedimages::write (folder, name + ".png", picture); };
    const auto sessionFolder = [&] (const juce::String& name) {
        const auto session = folder.getChildFile (name + ".quendo");
        // The result is the "session.json" inside, not the session folder, because that is the
        // file to be swapped; the session open goes back to the parent.
        session.createDirectory();
        session.getChildFile ("session.json").replaceWithText (sessionText);
        return session.getChildFile ("session.json");
    };
    const Case cases[] {
        { "the session text", sessionFolder,
          [] (const juce::File& f) { return FileKind::loadTextWithin (f, ProjectSerializer::maxFileBytes).isNotEmpty(); } },
        { "the session open", sessionFolder,
          [&] (const juce::File& f) {
              // Read straight after the call, so this relies on loadSession giving its answer
              // before it returns.
              bool loaded = false;
              manager.loadSession (f.getParentDirectory(), [&] (bool r) { loaded = r; });
              return loaded;
          } },
        { "the image header", png, [] (const juce::File& f) { return ImageDecoder::readFileHeader (f).isDecodable(); } },
        { "the image decode", png, [] (const juce::File& f) { return ImageDecoder::decodeFile (f, 64).isValid(); } },
        { "the missing-files check", png,
          [] (const juce::File& f) {
              juce::ValueTree space (IDs::space);
              space.setProperty (IDs::backgroundImage, f.getFullPathName(), nullptr);
              // The check returns the paths it could not read, so an empty list means the file was
              // accepted.
              return SessionManager::findUnreadableFiles (space).isEmpty();
          } },
        { "the audio check", [&] (const juce::String& name) { return audio.write (name, "wav", TestAudioFiles::constant (2, 500, 0.5f)); },
          [] (const juce::File& f) { return AudioFileLoader::canRead (f); } },
        { "the audio decode", [&] (const juce::String& name) { return audio.write (name, "flac", TestAudioFiles::constant (2, 500, 0.5f)); },
          [] (const juce::File& f) { return AudioFileLoader::load (f, false) != nullptr; } },
        { "the copy into a session", [&] (const juce::String& name) { return audio.write (name, "ogg", TestAudioFiles::constant (1, 500, 0.5f)); },
          [&] (const juce::File& f) { return AtomicFileWriter().copy (f, folder.getChildFile ("copy-of-" + f.getFileName())).wasOk(); } },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reader);
        // A reader that refused everything would pass the second half, so it has to accept an
        // ordinary file first.
        ASSERT_TRUE (c.accepts (c.make ("good" + juce::String (++n)))) << "the file itself is fine";

        // A fresh file, so nothing remembered from the good run can answer in its place.
        const auto file = c.make ("raced" + juce::String (n));
        FifoAtOpen trap (file);
        // Starts as true, so a reader that never gave its answer fails the last check.
        bool accepted = true;
        EXPECT_TRUE (trap.run ([&] { accepted = c.accepts (file); })) << "waited on the FIFO";
        EXPECT_TRUE (trap.fired()) << "never opened the path";
        EXPECT_FALSE (accepted);
    }
}
