/*
 * Moves the composition between memory and session folders, and guards unsaved changes on the way.
 * New, open and load requests first pass checkDirtyAndProceed; a folder is then parsed and checked
 * in full before replaceDocument swaps it in. Saving captures plug-in states, works on a copy of
 * the tree, brings outside media into the audio folder and writes the session file last. The dirty
 * flag, the remembered saved tree and the current folder change together once a load or save
 * succeeds. Dialog callbacks hold a weak token, because they may answer after the manager is gone.
 */
#include "model/SessionManager.h"

#include "audio/AudioEngine.h"
#include "audio/AudioFileLoader.h"
#include "model/Composition.h"
#include "model/FileKind.h"
#include "model/IDs.h"
#include "model/ImageDecoder.h"
#include "model/JsonReader.h"
#include "model/ProjectSerializer.h"
#include "model/RegularFile.h"
#include "model/UniqueIds.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Builds the message boxes that need nothing from the manager. The two choosers are added in the
// constructor, as they go through its fileChooser.
SessionManager::Dialogs makeDefaultDialogs()
{
    SessionManager::Dialogs d;

    d.askToSave = [] (std::function<void (int)> onResult) {
        // JUCE 7 answers a three-button box with 1, 2 and 0 for the first, second and third
        // button; hand on the button's position instead.
        juce::NativeMessageBox::showAsync (juce::MessageBoxOptions()
                                               .withIconType (juce::MessageBoxIconType::NoIcon)
                                               .withTitle ("Save Session?")
                                               .withMessage ("The current session has unsaved changes. Do you want to save before continuing?")
                                               .withButton ("Save")
                                               .withButton ("Don't Save")
                                               .withButton ("Cancel"),
                                           [onResult] (int result) { onResult (result == 1 ? 0 : result == 2 ? 1
                                                                                                             : 2); });
    };

    d.showOpenFailed = [] (const juce::File& folder, const juce::String& reason) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Open Failed",
                                                "Could not load session from:\n" + folder.getFullPathName() + "\n\n" + reason);
    };

    d.showSaveFailed = [] (const juce::File& folder, const juce::String& reason) {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Failed",
                                                "Could not save the session to:\n" + folder.getFullPathName() + "\n\n" + reason);
    };

    d.showMissingFiles = [] (const juce::StringArray& paths) {
        // Whole in the log, which a launcher keeps after the box is gone.
        juce::Logger::writeToLog ("Missing Files: " + paths.joinIntoString ("; "));
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Missing Files",
                                                SessionManager::describeUnavailable (paths));
    };

    // The box answers 0 for Cancel, so any other value counts as consent to replace.
    d.confirmReplace = [] (const juce::File& folder, std::function<void (bool)> onResult) {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace Session?",
                                            "A session named \"" + folder.getFileName()
                                                + "\" already exists. Do you want to replace it?",
                                            "Replace", "Cancel", nullptr,
                                            juce::ModalCallbackFunction::create ([onResult] (int r) { onResult (r != 0); }));
    };
    return d;
}
} // namespace

// Joins the manager to a composition and an engine that must both outlive it, since the destructor
// still unregisters from the composition. The document as it stands at this point becomes the
// saved one, so a fresh manager starts from a clean comparison.
SessionManager::SessionManager (Composition& c, AudioEngine& engine, juce::PropertiesFile* s, ChooseFile chooseFile)
    : composition (c), audioEngine (engine), dialogs (makeDefaultDialogs()), fileChooser (std::move (chooseFile)), settings (s)
{
    // The dialogs own the chooser they open, so it goes with the manager.
    if (fileChooser == nullptr)
        fileChooser = [] (const juce::String&, const juce::File&, const juce::String&, int, std::function<void (const juce::File&)> onResult) {
            // With no chooser given, the answer is an empty file, which the open and save paths
            // take as a cancelled dialog.
            onResult ({});
        };
    dialogs.chooseSessionToOpen = [this] (const juce::File& start, std::function<void (const juce::File&)> onResult) {
        // A session is a folder, so opening has to allow directories to be selected.
        fileChooser ("Open Session...", start, "*.quendo",
                     juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories, std::move (onResult));
    };
    dialogs.chooseSessionToSave = [this] (const juce::File& preset, std::function<void (const juce::File&)> onResult) {
        // Saving asks for a name as if for a file; saveSessionAs turns that name into the session
        // folder.
        fileChooser ("Save Session As...", preset, "*.quendo",
                     juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles, std::move (onResult));
    };

    composition.getState().addListener (this);
    composition.getUndoManager().addChangeListener (this);
    rememberSavedDocument();
}

SessionManager::~SessionManager()
{
    *alive = false;
    composition.getUndoManager().removeChangeListener (this);
    composition.getState().removeListener (this);
}

// Replaces the whole set, including the two choosers made by the constructor. The failure and
// missing-file notices may be left empty, but askToSave, both choosers and confirmReplace are
// called without a check and must be filled in.
void SessionManager::setDialogs (Dialogs d)
{
    dialogs = std::move (d);
}

//==============================================================================================
void SessionManager::changed()
{
    // Tracking is off while replaceDocument rebuilds the tree, so a load does not count as an
    // edit. Once dirty, further edits cost no more than this test.
    if (trackChanges && ! dirty)
        setDirty (true);
}

void SessionManager::rememberSavedDocument()
{
    // A deep copy, because the live tree goes on changing and a shared handle would always compare
    // equal to itself.
    savedDocument = composition.getState().createCopy();
}

void SessionManager::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The history moved (an edit, an undo or a redo): back at the document last saved, nothing
    // is unsaved. A change made outside the history keeps the document apart from it.
    if (dirty && trackChanges && composition.getState().isEquivalentTo (savedDocument))
        setDirty (false);
}

// The only place that changes the flag, so listeners hear of transitions and not of repeated
// edits.
void SessionManager::setDirty (bool shouldBeDirty)
{
    if (dirty == shouldBeDirty)
        return;

    dirty = shouldBeDirty;
    listeners.call ([shouldBeDirty] (Listener& l) { l.sessionDirtyStateChanged (shouldBeDirty); });
}

juce::String SessionManager::getSessionName() const
{
    // A session folder that has been deleted or moved away is named like one never saved. A folder
    // Song.quendo gives Song.
    return currentSession.isDirectory() ? currentSession.getFileNameWithoutExtension() : juce::String ("Untitled");
}

//==============================================================================================
void SessionManager::checkDirtyAndProceed (Completion completion)
{
    // The completion receives true when the current document may be given up: it was clean, it was
    // saved, or the user chose not to save. It receives false on Cancel, on a failed or cancelled
    // save, and while another prompt is open.
    JUCE_ASSERT_MESSAGE_THREAD
    auto finish = [completion] (bool result) {
        if (completion)
            completion (result);
    };

    // A change just made in a plug-in's own window counts before the question is asked.
    audioEngine.capturePluginChanges();

    if (! dirty)
        return finish (true);

    // One question at a time: a request that arrives while the prompt shows is turned down.
    if (promptShowing)
        return finish (false);

    // Set before the dialog is asked, so that a dialog that answers at once still finds the flag
    // set and clears it.
    promptShowing = true;
    dialogs.askToSave ([this, finish, token = std::weak_ptr<bool> (alive)] (int button) {
        // The token is tested before anything of the manager is touched. If the manager has gone,
        // the answer is dropped.
        if (token.expired())
            return;
        // Cleared before the answer is acted on, so that a completion which starts another request
        // is not turned down.
        promptShowing = false;
        // Buttons count 0 for Save, 1 for Don't Save and 2 for Cancel. With Save, the result of
        // the save itself decides whether the caller goes on, so backing out of the chooser keeps
        // the document.
        if (button == 0)
            saveSession (finish);
        else
            finish (button == 1);
    });
}

void SessionManager::newSession (Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    checkDirtyAndProceed ([this, completion, token = std::weak_ptr<bool> (alive)] (bool proceed) {
        // The new document is in place before the completion runs, so the completion can already
        // work with it.
        if (! token.expired() && proceed)
            doNew();
        if (completion)
            completion (proceed);
    });
}

void SessionManager::openSession (Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    checkDirtyAndProceed ([this, completion, token = std::weak_ptr<bool> (alive)] (bool proceed) {
        if (token.expired() || ! proceed)
        {
            if (completion)
                completion (false);
            return;
        }

        // The chooser comes after the question about unsaved changes, and nothing is replaced
        // until a folder has been chosen and read.
        dialogs.chooseSessionToOpen (getLastSessionDirectory(),
                                     [this, completion, token] (const juce::File& folder) {
                                         // An empty file means the chooser was cancelled. The same
                                         // token serves both dialogs, since the manager may go
                                         // away during either.
                                         if (token.expired() || folder == juce::File())
                                         {
                                             if (completion)
                                                 completion (false);
                                             return;
                                         }
                                         openFolder (folder, completion);
                                     });
    });
}

void SessionManager::loadSession (const juce::File& folder, Completion completion)
{
    // The same path as openSession without the chooser: unsaved changes are still asked about
    // before the folder is read.
    JUCE_ASSERT_MESSAGE_THREAD
    checkDirtyAndProceed ([this, folder, completion, token = std::weak_ptr<bool> (alive)] (bool proceed) {
        if (! token.expired() && proceed)
            return openFolder (folder, completion);
        if (completion)
            completion (false);
    });
}

// Callers have already dealt with unsaved changes. On failure the document on screen stays as it
// was, because doLoad replaces it only after its last check.
void SessionManager::openFolder (const juce::File& folder, Completion completion)
{
    const auto loaded = doLoad (folder);
    if (loaded.wasOk())
    {
        // Done only once the folder has proved to be a session, so a wrongly chosen folder is not
        // touched.
        removeLeftoverTemporaryFiles (folder);
        setLastSessionDirectory (folder);
        tellUnreadableFiles();
    }
    else if (dialogs.showOpenFailed)
    {
        dialogs.showOpenFailed (folder, loaded.getErrorMessage());
    }

    if (completion)
        completion (loaded.wasOk());
}

// Gathers what the document names but cannot use and shows it in one notice. Plug-in problems and
// file headers are checked at once; background images are also decoded in full through imageCheck,
// and the notice waits for that result.
void SessionManager::tellUnreadableFiles()
{
    const auto root = composition.getState();
    // What the engine met while it built the opened space: told now, whatever changes later.
    const auto show = [this, plugins = describeMissingPlugins (root, audioEngine)] (juce::StringArray paths) {
        // Plug-in lines travel in the same list as the paths; describeUnavailable separates them
        // again by how they begin.
        paths.addArray (plugins);
        if (! paths.isEmpty() && dialogs.showMissingFiles)
            dialogs.showMissingFiles (paths);
    };

    juce::Array<std::pair<juce::ValueTree, juce::Identifier>> references;
    collectFilePaths (root, references);
    juce::StringArray named, images;
    for (const auto& [node, key] : references)
    {
        named.addIfNotAlreadyThere (node[key].toString());
        if (key == IDs::backgroundImage)
            images.addIfNotAlreadyThere (node[key].toString());
    }

    auto unreadable = findUnreadableFiles (root);
    // Without images there is nothing to wait for, so the notice can be shown straight away.
    if (images.isEmpty())
        return show (unreadable);

    // A good header does not make a whole image: the notice waits for the decodes.
    imageCheck.check (images, [show, named, unreadable, placed = documentsPlaced, this, token = std::weak_ptr<bool> (alive)] (const juce::StringArray& damaged) {
        // The counter tells whether the document is still the one the check began with. If it was
        // 3 at the start and another load has made it 4, the result belongs to a document no
        // longer open and is dropped.
        if (token.expired() || placed != documentsPlaced)
            return;

        juce::StringArray all;
        // Walking the full list merges both findings without repeats: a path that fails the header
        // check and the decode is listed once.
        for (const auto& path : named) // in the order the document names them
            if (unreadable.contains (path) || damaged.contains (path))
                all.add (path);
        show (all);
    });
}

void SessionManager::saveSession (Completion completion)
{
    // A current folder that is no longer there is handled like a session without a name, so the
    // user is asked where to save instead of having the old path made again.
    JUCE_ASSERT_MESSAGE_THREAD
    if (currentSession.isDirectory())
        doSave (currentSession, std::move (completion));
    else
        saveSessionAs (std::move (completion));
}

void SessionManager::saveSessionAs (Completion completion)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The desktop chooser starts inside the proposed name when it is a folder already, where a
    // name typed would make a session inside another: propose a name not yet taken.
    const auto preset = firstFreeSessionName (getLastSessionDirectory());
    dialogs.chooseSessionToSave (preset, [this, completion, token = std::weak_ptr<bool> (alive)] (const juce::File& chosen) {
        if (token.expired() || chosen == juce::File())
        {
            if (completion)
                completion (false);
            return;
        }

        auto folder = chosen;
        // The checks below must see the name that will be written, so the extension is settled
        // first.
        if (! folder.hasFileExtension (sessionExtension))
            folder = folder.withFileExtension (sessionExtension);

        // Captures the local folder and completion by reference, so it may be called only within
        // this callback and must not be kept for later.
        const auto refuse = [this, &folder, &completion] (const juce::String& reason) {
            if (dialogs.showSaveFailed)
                dialogs.showSaveFailed (folder, reason);
            if (completion)
                completion (false);
        };

        // The chooser lets the user walk into a session folder and save there.
        if (const auto outer = enclosingSession (folder.getParentDirectory()); outer != juce::File())
            return refuse ("It lies inside the session folder \"" + outer.getFullPathName()
                           + "\", and a session cannot hold another. Choose a place outside it.");

        // A file is no session to replace: it is kept, and said at once.
        if (folder.exists() && ! folder.isDirectory())
            return refuse ("A file named \"" + folder.getFileName()
                           + "\" stands where the session folder should be. It is a file, not a session, and is kept: choose another name.");

        // Saving over the current session needs no question; the user is already working in it.
        if (! folder.exists() || folder == currentSession)
            return doSave (folder, completion);

        // Replacing does not empty the folder. The new session file takes the old one's place, and
        // media already in the audio folder stays there and can be matched by content.
        dialogs.confirmReplace (folder, [this, folder, completion, token] (bool replace) {
            if (! token.expired() && replace)
                return doSave (folder, completion);
            if (completion)
                completion (false);
        });
    });
}

void SessionManager::recoverDocument (const juce::ValueTree& root, const juce::File& folder)
{
    JUCE_ASSERT_MESSAGE_THREAD
    replaceDocument (root.createCopy(), folder);
    // What is on disk is not this document: no undo makes it one without unsaved changes.
    savedDocument = {};
    // Must come after replaceDocument, which marks its document clean and remembers it as saved.
    // Clearing the saved tree and setting the flag undo both of those.
    setDirty (true);
    tellUnreadableFiles();
}

//==============================================================================================
void SessionManager::doNew()
{
    // An empty folder makes the session unnamed, so its first save goes through saveSessionAs.
    replaceDocument (Composition::createDefault(), {});
}

// Accepts a tree with the right root type and at least one space that has an objects node. That
// node may be empty, so a session without objects still counts; one without a space does not.
bool SessionManager::isComposition (const juce::ValueTree& root)
{
    if (! root.hasType (IDs::composition))
        return false;

    for (const auto& space : root.getChildWithName (IDs::spaces))
        if (space.hasType (IDs::space) && space.getChildWithName (IDs::objects).isValid())
            return true;

    return false;
}

// Reads and checks the session file, and reports the first problem as a sentence for the user. All
// work happens on a separate tree until the final replaceDocument, so each early return leaves the
// open session alone.
juce::Result SessionManager::doLoad (const juce::File& folder)
{
    const auto fail = [] (const juce::String& reason) { return juce::Result::fail (reason); };
    const auto quoted = "\"" + sessionFileName + "\"";

    // The file is opened once, and its size and content both come from that opening.
    const RegularFile file (folder.getChildFile (sessionFileName));
    // Nothing to open can have three causes. They are tested from the outside in, so the message
    // names the outermost one.
    if (file.isMissing())
        return fail (! folder.exists()        ? "The folder does not exist."
                     : ! folder.isDirectory() ? "This is a file, not a session folder."
                                              : "There is no " + quoted + " in this folder.");
    if (! file.isOpen())
        return fail (quoted + " cannot be read: " + file.getError() + ".");
    // Tested apart from the read so that the size gets its own message; a failure of readWhole
    // below then means the read itself. Shifting right by 20 turns bytes into MiB: 8388608 gives
    // 8.
    if (file.getSize() > ProjectSerializer::maxFileBytes)
        return fail (quoted + " cannot be read: it is larger than " + juce::String (ProjectSerializer::maxFileBytes >> 20) + " MiB.");

    juce::MemoryBlock data;
    if (! file.readWhole (data, ProjectSerializer::maxFileBytes))
        return fail (quoted + " cannot be read: reading it failed part way.");
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    if (text.trim().isEmpty())
        return fail (quoted + " is empty.");

    JsonReader::Error error;
    const auto tree = ProjectSerializer::fromJSON (text, &error);
    // Built before the kind is known, and used only in the cases that have a position to report.
    const auto where = "line " + juce::String (error.line) + ", column " + juce::String (error.column);
    switch (error.kind)
    {
        case JsonReader::Error::Kind::endsEarly:
            return fail (quoted + " is not valid JSON: it ends too early, at " + where + ". The file may have been cut short.");
        case JsonReader::Error::Kind::unexpected:
            return fail (quoted + " is not valid JSON: unexpected text at " + where + ".");
        case JsonReader::Error::Kind::tooDeep:
            return fail (quoted + " cannot be read: its values nest deeper than " + juce::String (ProjectSerializer::maxNestingDepth)
                         + " levels, at " + where + ".");
        // Neither kind returns here. The structure check after the switch decides whether the tree
        // is a session.
        case JsonReader::Error::Kind::notObjectOrArray:
        case JsonReader::Error::Kind::none: break;
    }
    if (! isComposition (tree))
        return fail (quoted + " is valid JSON but not a session of Tolvo.");

    // Objects and effect slots that share a uuid would be silent or edit each other.
    UniqueIds::renewDuplicates (tree);

    juce::Array<std::pair<juce::ValueTree, juce::Identifier>> references;
    collectFilePaths (tree, references);
    // Saved sessions name their own files relative to the folder, so they still work after it is
    // moved. In /music/Song.quendo, audio/kick.wav becomes /music/Song.quendo/audio/kick.wav. This
    // is done before the tree is placed, so the change is neither undoable nor seen as an edit.
    for (auto& [node, key] : references)
    {
        const auto path = node[key].toString();
        if (! path.startsWithChar ('/') && ! path.startsWithChar ('~'))
            node.setProperty (key, folder.getChildFile (path).getFullPathName(), nullptr);
    }

    replaceDocument (tree, folder);
    return juce::Result::ok();
}

// The one way a document comes in, whether new, loaded or recovered. The order matters: the engine
// lets go of the old space, the tree is filled, the engine takes up the new space, and listeners
// hear of it last, when folder and dirty flag already match.
void SessionManager::replaceDocument (const juce::ValueTree& newRoot, const juce::File& folder)
{
    // Makes results of image checks begun for the previous document recognisable as stale.
    ++documentsPlaced;
    trackChanges = false;
    // The engine stops observing before the tree changes, so it does not follow a half-filled
    // document.
    audioEngine.observeSpace ({});
    audioEngine.removeAllObjects();

    // The content is copied into the existing root instead of swapping the root, so listeners
    // registered on it stay attached.
    composition.getState().copyPropertiesAndChildrenFrom (newRoot, nullptr);
    composition.setActiveSpaceIndex (0);
    // The old undo steps describe a document that is gone, and replaying one would alter the new
    // one.
    composition.getUndoManager().clearUndoHistory();
    audioEngine.observeSpace (composition.getActiveSpaceState());
    currentSession = folder;

    trackChanges = true;
    // Taken once the tree is complete, so that undoing later edits can bring the document back to
    // this clean state.
    rememberSavedDocument();
    setDirty (false);
    listeners.call ([] (Listener& l) { l.sessionLoaded(); });
}

void SessionManager::doSave (const juce::File& folder, Completion completion)
{
    // Comes before writeSession copies the tree, so the copy holds the plug-ins' present settings.
    audioEngine.capturePluginStates();

    const auto result = writeSession (folder);
    if (result.wasOk())
    {
        removeLeftoverTemporaryFiles (folder);
        // The session takes on the new folder only after the write succeeds. After a failure the
        // old folder and the dirty flag remain, and the user can try again.
        currentSession = folder;
        rememberSavedDocument();
        setDirty (false);
        setLastSessionDirectory (folder);
        listeners.call ([] (Listener& l) { l.sessionSaved(); });
    }
    else if (dialogs.showSaveFailed)
    {
        dialogs.showSaveFailed (folder, result.getErrorMessage());
    }

    if (completion)
        completion (result.wasOk());
}

/** The regular files of a session's "audio" folder by size, listed once a save, when the first
    outside file is to go there. */
struct SessionManager::BundleFiles
{
    explicit BundleFiles (const juce::File& audioFolder) : folder (audioFolder) {}

    const juce::File folder;
    bool listed = false;
    std::map<juce::int64, juce::Array<juce::File>> bySize;

    // Returns the list for one size, which the caller may extend. The reference stays valid while
    // other sizes are added, as a std::map does not move its entries. An unknown size gives an
    // empty list.
    juce::Array<juce::File>& withSize (juce::int64 size)
    {
        if (! listed)
        {
            // Set before the folder is opened, so a folder that cannot be read is not tried again
            // for each file; it simply offers no matches.
            listed = true;
            if (auto* dir = ::opendir (folder.getFullPathName().toRawUTF8()))
            {
                while (const auto* entry = ::readdir (dir))
                {
                    // clang-format off
                    struct stat info {};
                    // clang-format on
                    const auto name = juce::String::fromUTF8 (entry->d_name);
                    // A symbolic link is examined itself and not followed, so it is not a regular
                    // file and is left out. Temporary copies are skipped too, as they may be
                    // incomplete.
                    if (! AtomicFileWriter::isTemporaryName (name) && ::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0
                        && S_ISREG (info.st_mode))
                        bySize[(juce::int64) info.st_size].add (folder.getChildFile (name));
                }
                ::closedir (dir);
            }
            // readdir gives no fixed order. Sorting by name makes the choice among identical files
            // the same on each save.
            for (auto& [size, files] : bySize)
                std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        }
        return bySize[size];
    }
};

// Runs the save and, if it fails, takes back the files and folders recorded in made, so a failed
// save leaves no half-built session behind.
juce::Result SessionManager::writeSession (const juce::File& folder)
{
    MadeBySave made;
    const auto result = writeSessionInto (folder, made);
    if (result.failed())
        removeMade (made);
    return result;
}

void SessionManager::removeMade (const MadeBySave& made)
{
    for (const auto& file : made.files)
    {
        file.deleteFile();
        // The path may later hold other content, so its digest is forgotten along with the file.
        knownDigests.erase (file.getFullPathName());
    }

    // Innermost first, and only while empty: what someone else put there stays.
    for (int i = made.folders.size(); --i >= 0;)
        if (made.folders[i].isDirectory() && ! made.folders[i].isSymbolicLink())
            ::rmdir (made.folders[i].getFullPathName().toRawUTF8());
}

// Makes the folders, copies outside media and writes the session file, in that order. Whatever it
// creates is entered in made as it goes, so that writeSession can undo a failure at any step.
juce::Result SessionManager::writeSessionInto (const juce::File& folder, MadeBySave& made)
{
    const auto makeFolder = [&made] (const juce::File& f, const juce::String& what) {
        if (f.existsAsFile())
            return juce::Result::fail ("A file named \"" + f.getFileName() + "\" stands where " + what + " should be.");

        juce::Array<juce::File> missing; // the folder and the parents it needs, outermost first
        // Collected before creation, because afterwards the new folders could not be told from
        // those already there. With only /a present, /a/b/c gives /a/b, then /a/b/c.
        for (auto p = f; ! p.exists() && p.getParentDirectory() != p; p = p.getParentDirectory())
            missing.insert (0, p);

        const auto result = f.createDirectory();
        // Runs even when creation failed, since some outer folders may have been made before the
        // failure.
        for (const auto& m : missing)
            if (m.isDirectory())
                made.folders.add (m);

        if (result.failed())
            return juce::Result::fail ("The folder \"" + f.getFileName() + "\" could not be created: " + result.getErrorMessage());
        return juce::Result::ok();
    };

    if (auto made = makeFolder (folder, "the session folder"); made.failed())
        return made;
    const auto audioFolder = folder.getChildFile (audioFolderName);
    if (auto made = makeFolder (audioFolder, "the folder of copied files"); made.failed())
        return made;

    // References are rewritten in this copy only. The live document keeps its full paths, and the
    // save adds nothing to the undo history.
    auto copy = composition.getState().createCopy();
    juce::Array<std::pair<juce::ValueTree, juce::Identifier>> references;
    collectFilePaths (copy, references);

    // Each outside file goes into "audio" once, however many objects use it.
    std::map<juce::String, juce::String> copied;
    BundleFiles bundle { audioFolder };
    for (auto& [node, key] : references)
    {
        const juce::File file (node[key].toString());

        // Inside the folder the reference stays relative even while the file is missing, so
        // it is found again once the file is restored, wherever the folder moves.
        if (file.isAChildOf (folder))
        {
            // In /music/Song.quendo, the file /music/Song.quendo/audio/kick.wav is written as
            // audio/kick.wav, which doLoad turns back into a full path.
            node.setProperty (key, file.getRelativePathFrom (folder).replaceCharacter ('\\', '/'), nullptr);
            continue;
        }

        if (const auto known = copied.find (file.getFullPathName()); known != copied.end())
        {
            node.setProperty (key, known->second, nullptr);
            continue;
        }

        // A missing file, or one that is neither image nor audio, is not copied. Its reference
        // keeps the full path, and the save goes on.
        if (! file.existsAsFile() || ! isMediaFile (file))
            continue;

        // The document would name a copy that is not there: this is no save.
        juce::File target;
        if (const auto result = copyFileIntoBundle (file, bundle, target, made); result.failed())
            return juce::Result::fail ("\"" + file.getFileName() + "\" could not be copied into \"" + audioFolderName
                                       + "\": " + result.getErrorMessage());

        const auto relative = target.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
        copied[file.getFullPathName()] = relative;
        node.setProperty (key, relative, nullptr);
    }

    // Written last, so the session file names copies that are already in place. If an earlier step
    // fails, a session file that was there before has not been touched.
    if (const auto written = writer.writeText (folder.getChildFile (sessionFileName), ProjectSerializer::toJSON (copy)); written.failed())
        return juce::Result::fail ("\"" + sessionFileName + "\" could not be written: " + written.getErrorMessage());

    return juce::Result::ok();
}

namespace
{
// Shared by the method that writes plug-in lines and the one that sorts them, so both must keep
// using the same beginning.
const juce::String pluginLineStart { "Plug-in \"" };
}

// Turns the mixed list into text with one section for files and one for plug-ins. The limit counts
// for each section by itself: with shown at 3, five files give three lines and "... and 2 more".
// An empty list gives empty text.
juce::String SessionManager::describeUnavailable (const juce::StringArray& lines, int shown)
{
    juce::StringArray files, plugins;
    for (const auto& line : lines)
        (line.startsWith (pluginLineStart) ? plugins : files).add (line);

    // A long list is cut short: the box must still fit on the screen.
    juce::String text;
    const auto section = [&text, shown] (const juce::StringArray& part, const juce::String& heading) {
        if (part.isEmpty())
            return;
        if (text.isNotEmpty())
            text << "\n\n";
        text << heading << "\n";
        for (int i = 0; i < juce::jmin (shown, part.size()); ++i)
            text << "\n"
                 << part[i];
        if (part.size() > shown)
            text << "\n... and " << (part.size() - shown) << " more";
    };
    section (files, "These files of the session could not be found or read:");
    section (plugins, plugins.size() == 1 ? "This plug-in of the session cannot be used:"
                                          : "These plug-ins of the session cannot be used:");
    return text;
}

juce::StringArray SessionManager::describeMissingPlugins (const juce::ValueTree& root, const AudioEngine& engine)
{
    juce::StringArray lines;
    // Held in a std::function so that the lambda can call itself for the children. The same
    // plug-in with the same problem gives one line, however often it is used.
    const std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node) {
        if (const auto problem = engine.findPluginProblem (node); problem.exists())
            lines.addIfNotAlreadyThere (pluginLineStart + node[IDs::pluginName].toString() + "\": " + problem.describe());
        for (const auto& child : node)
            visit (child);
    };
    visit (root);
    return lines;
}

// Lists in document order the paths whose file fails its check. Images are judged by their header
// alone here; tellUnreadableFiles adds the full decode.
juce::StringArray SessionManager::findUnreadableFiles (const juce::ValueTree& root)
{
    juce::Array<std::pair<juce::ValueTree, juce::Identifier>> references;
    collectFilePaths (root, references);

    juce::StringArray checked, unreadable;
    for (const auto& [node, key] : references)
    {
        const auto path = node[key].toString();
        // Each path is opened once, even when many objects share it.
        if (checked.contains (path))
            continue;
        checked.add (path);

        // juce::File expects a full path, so anything else becomes an empty file instead.
        const juce::File file (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
        const bool readable = key == IDs::backgroundImage ? ImageDecoder::readFileHeader (file).isDecodable()
                                                          : AudioFileLoader::canRead (file);
        if (! readable)
            unreadable.add (path);
    }
    return unreadable;
}

//==============================================================================================
void SessionManager::collectFilePaths (const juce::ValueTree& node, juce::Array<std::pair<juce::ValueTree, juce::Identifier>>& list)
{
    // Parents come before their children, which gives document order. The pairs hold handles to
    // the nodes themselves, so setting a property through the list changes the tree it was
    // collected from.
    static const juce::Identifier keys[] { IDs::audioFile, IDs::backgroundImage };
    for (const auto& key : keys)
        if (node.hasProperty (key) && node[key].toString().isNotEmpty())
            list.add ({ node, key });

    for (const auto& child : node)
        collectFilePaths (child, list);
}

bool SessionManager::isMediaFile (const juce::File& file)
{
    // The kind is tested first, so a folder or device is not handed to the image and audio
    // readers.
    if (! FileKind::isRegularFile (file))
        return false;

    return ImageDecoder::readFileHeader (file).format != ImageDecoder::Format::unknown || AudioFileLoader::canRead (file);
}

void SessionManager::removeLeftoverTemporaryFiles (const juce::File& folder)
{
    AtomicFileWriter::removeLeftovers (folder, sessionFileName);
    AtomicFileWriter::removeLeftoversInSubfolder (folder, audioFolderName); // copies cut short
}

// Gives the SHA-256 of a file's content, or an empty string when it cannot be read. Digests are
// kept by path and reused while the stamp is the same, so repeated saves need not read large files
// again.
juce::String SessionManager::contentDigest (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto stamp = RegularFile::stampOf (file);
    if (const auto known = knownDigests.find (path); known != knownDigests.end() && known->second.stamp == stamp)
        return known->second.digest;

    const RegularFile opened (file);
    auto in = opened.createInputStream();
    if (in == nullptr)
        return {};

    juce::BufferedInputStream buffered (*in, 1 << 20);
    const auto digest = juce::SHA256 (buffered).toHexString();
    if (! buffered.isExhausted())
        return {}; // a read failed part way

    // The stamp comes from the open file and not from the earlier lookup by name. If the path was
    // given another file in between, the digest is still stored with the version it was computed
    // from.
    knownDigests[path] = { opened.getStamp(), digest };
    return digest;
}

// Sets copy to a file in the bundle that holds the source's bytes: an existing one if its content
// matches, otherwise a new copy under a free name. An existing file is not overwritten, even when
// it has the same name.
juce::Result SessionManager::copyFileIntoBundle (const juce::File& source, BundleFiles& bundle, juce::File& copy, MadeBySave& made)
{
    // Only files of the same size can hold the same bytes: most sources have none to read.
    auto& sameSize = bundle.withSize (source.getSize());
    if (! sameSize.isEmpty())
    {
        // A source that cannot be hashed has no digest to compare, so it goes on to the copy
        // below, which reports its own failure.
        if (const auto digest = contentDigest (source); digest.isNotEmpty())
        {
            // The file with the source's own name is tried first, so among several identical files
            // the familiar name wins over the alphabetically first.
            const auto ownName = bundle.folder.getChildFile (source.getFileName());
            if (sameSize.contains (ownName) && contentDigest (ownName) == digest)
            {
                copy = ownName;
                return juce::Result::ok();
            }
            for (const auto& candidate : sameSize)
                if (contentDigest (candidate) == digest)
                {
                    copy = candidate;
                    return juce::Result::ok();
                }
        }
    }

    // kick.wav, then kick_1.wav, kick_2.wav ...; loop.final.aif gives loop.final_1.aif.
    const auto name = source.getFileName();
    const auto dot = name.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? name.substring (0, dot) : name;
    const auto extension = dot >= 0 ? name.substring (dot) : juce::String();

    for (int n = 0;; ++n)
    {
        const auto candidate = bundle.folder.getChildFile (n == 0 ? name : stem + "_" + juce::String (n) + extension);
        if (candidate.exists())
            continue;

        if (auto result = writer.copy (source, candidate); result.failed())
            return result;
        // Recorded only for files made here. A matched existing file is not entered, so undoing a
        // failed save does not delete it.
        made.files.add (candidate);
        // A later source in the same save with equal bytes under another path can then find this
        // copy instead of adding a second one.
        sameSize.add (candidate);
        copy = candidate;
        return juce::Result::ok();
    }
}

//==============================================================================================
juce::PropertiesFile* SessionManager::getSettings() const
{
    return settings;
}

// Gives the folder where the choosers start. The remembered one is used only while it still
// exists; otherwise, or without settings, it is the user's documents folder.
juce::File SessionManager::getLastSessionDirectory() const
{
    auto folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    if (auto* settings = getSettings())
    {
        const auto path = settings->getValue (lastSessionDirectoryKey);
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            folder = juce::File (path);
    }

    // A session saved inside another leaves the outer one here.
    if (const auto outer = enclosingSession (folder); outer != juce::File())
        folder = outer.getParentDirectory();
    return folder;
}

// Tries Untitled, then Untitled 2, Untitled 3 and so on, each with the session extension, until
// nothing of that name exists.
juce::File SessionManager::firstFreeSessionName (const juce::File& folder)
{
    for (int n = 1;; ++n)
        if (const auto candidate = folder.getChildFile ((n == 1 ? juce::String ("Untitled") : "Untitled " + juce::String (n)) + sessionExtension);
            ! candidate.exists())
            return candidate;
}

bool SessionManager::isSessionFolder (const juce::File& folder)
{
    // Judged by the session file inside, not by the folder's extension, so a renamed session is
    // still recognised.
    return folder.getChildFile (sessionFileName).existsAsFile();
}

// Finds the outermost session at or above a folder, or an empty file if there is none. The folder
// itself counts, so saveSessionAs passes the parent of the chosen one. The folder need not exist
// yet.
juce::File SessionManager::enclosingSession (const juce::File& folder)
{
    // The part of the path that exists is resolved, links and all; the rest holds no link.
    auto existing = folder;
    juce::StringArray rest;
    while (! existing.exists() && existing.getParentDirectory() != existing)
    {
        // Missing names are set aside in path order: for /m/x/y with only /m present, rest becomes
        // x, y.
        rest.insert (0, existing.getFileName());
        existing = existing.getParentDirectory();
    }
    auto resolved = existing;
    // realpath needs an existing path, hence the split above. Given a null buffer it allocates the
    // result, which is freed here. If it fails, the path is used unresolved.
    if (char* real = ::realpath (existing.getFullPathName().toRawUTF8(), nullptr))
    {
        resolved = juce::File (juce::String::fromUTF8 (real));
        ::free (real);
    }
    for (const auto& name : rest)
        resolved = resolved.getChildFile (name);

    juce::File outer;
    // The walk goes on after a match, and each higher one replaces it: with sessions at /m/A and
    // /m/A/B, the result is /m/A.
    for (auto f = resolved; f.getParentDirectory() != f; f = f.getParentDirectory())
        if (isSessionFolder (f))
            outer = f;
    return outer;
}

void SessionManager::setLastSessionDirectory (const juce::File& sessionFolder)
{
    if (auto* settings = getSettings())
    {
        // The parent is stored, so the next chooser opens beside the session and not inside it. It
        // is saved at once and does not wait for the program to close.
        settings->setValue (lastSessionDirectoryKey, sessionFolder.getParentDirectory().getFullPathName());
        settings->saveIfNeeded();
    }
}
