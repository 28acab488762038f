#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "model/AtomicFileWriter.h"
#include "model/ImageFileCheck.h"
#include "model/RegularFile.h"

#include <functional>
#include <map>
#include <memory>

class AudioEngine;
class Composition;

/** The document's life on disk: new, open, save and save as of session folders (".quendo"
    folders holding "session.json" and an "audio" folder of copied media), and the
    unsaved-changes tracking and prompt. Message thread only. */
class SessionManager : private juce::ValueTree::Listener,
                       private juce::ChangeListener
{
public:
    using Completion = std::function<void (bool)>;

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sessionLoaded() {}
        virtual void sessionDirtyStateChanged (bool /*isDirty*/) {}
        /** A save succeeded: the session may have a new folder and name, whether or not it had
            unsaved changes. */
        virtual void sessionSaved() {}
    };

    /** Every dialog the manager shows. The defaults open JUCE's asynchronous dialogs; tests
        replace them to answer without a display. Each answer may come later. */
    struct Dialogs
    {
        /** "Save Session?": answers 0 Save, 1 Don't Save, anything else Cancel. */
        std::function<void (std::function<void (int)>)> askToSave;
        /** "Open Session...": answers the chosen folder, or an empty file when cancelled. */
        std::function<void (const juce::File& startFolder, std::function<void (const juce::File&)>)> chooseSessionToOpen;
        /** "Save Session As...": answers the chosen name, or an empty file when cancelled. */
        std::function<void (const juce::File& preset, std::function<void (const juce::File&)>)> chooseSessionToSave;
        /** Asks before an existing session folder is replaced; answers true to replace it. */
        std::function<void (const juce::File& folder, std::function<void (bool)>)> confirmReplace;
        /** "Open Failed": the folder that was not opened and what is wrong with it, in words. */
        std::function<void (const juce::File& folder, const juce::String& reason)> showOpenFailed;
        /** "Save Failed": the folder that was not saved and the reason, in words. */
        std::function<void (const juce::File& folder, const juce::String& reason)> showSaveFailed;
        /** After an open: the files the session names that could not be found or read, then a
            line for each plug-in it uses that cannot be created, with the reason. */
        std::function<void (const juce::StringArray& paths)> showMissingFiles;
    };

    /** Opens a file dialog titled `title`, starting at `start`, offering the files that match
        `patterns`, with juce::FileBrowserComponent's `flags`; answers once, on the message
        thread, with the file or folder chosen or an empty file when it was cancelled. A dialog
        opened next takes the place of the one before, and none answers once the function's
        last copy is gone. */
    using ChooseFile = std::function<void (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                           int flags, std::function<void (const juce::File&)> onResult)>;

    /** `settings`: the user settings that keep `lastSessionDirectory` (null: none are kept).
        `chooseFile`: the file dialogs of "Open Session..." and "Save Session As..." (none: they
        answer as cancelled). */
    SessionManager (Composition&, AudioEngine&, juce::PropertiesFile* settings = nullptr, ChooseFile chooseFile = {});
    ~SessionManager() override;

    void newSession (Completion);
    void openSession (Completion);
    void loadSession (const juce::File& folder, Completion);
    void saveSession (Completion);
    void saveSessionAs (Completion);
    void checkDirtyAndProceed (Completion);

    /** Puts a recovered document in place, with unsaved changes and `folder` (none for a session
        never saved) as where Save writes; the files it names that cannot be read are told as
        after an open. */
    void recoverDocument (const juce::ValueTree& root, const juce::File& folder);

    juce::String getSessionName() const;
    bool isDirty() const noexcept { return dirty; }
    juce::File getCurrentSession() const { return currentSession; }

    void addListener (Listener* l) { listeners.add (l); }
    void removeListener (Listener* l) { listeners.remove (l); }

    /** Replaces the dialogs (tests). */
    void setDialogs (Dialogs);
    /** Uses these settings instead of those it was given (tests). */
    void setSettingsForTesting (juce::PropertiesFile* newSettings) { settings = newSettings; }
    /** Writes files through these system calls (tests make them fail as a full disk would). */
    void setSystemCallsForTesting (AtomicFileWriter::SystemCalls& calls) { writer = AtomicFileWriter (calls); }

    static inline const juce::String lastSessionDirectoryKey { "lastSessionDirectory" };
    static inline const juce::String sessionFileName { "session.json" };
    static inline const juce::String audioFolderName { "audio" };
    static inline const juce::String sessionExtension { ".quendo" };

    /** Every (node, key) of the subtree holding a non-empty `audioFile` or `backgroundImage`,
        parents before children. */
    static void collectFilePaths (const juce::ValueTree&, juce::Array<std::pair<juce::ValueTree, juce::Identifier>>&);

    /** True when the tree has the shape of a composition: a root "composition" whose "spaces"
        holds at least one "space" with "objects". */
    static bool isComposition (const juce::ValueTree&);

    /** The files the tree names that cannot be found or read (audio the engine would not
        decode, images the canvas would not show), each once, in the order met. */
    static juce::StringArray findUnreadableFiles (const juce::ValueTree&);

    /** One line per plug-in of the tree's effect chains that cannot be created, with the
        reason, as the engine tells it ('Plug-in "Echo": file not found (/usr/lib/vst3/Echo.vst3)');
        a plug-in used more than once is named once. */
    static juce::StringArray describeMissingPlugins (const juce::ValueTree& root, const AudioEngine& engine);

    /** The text of the notice after an open for what showMissingFiles is given: the files under
        a heading of their own, the plug-ins under theirs, each list cut short past `shown`. */
    static juce::String describeUnavailable (const juce::StringArray& lines, int shown = 12);

    /** Decodes the background images of an opened session (and any other image it is asked
        about) off the message thread, and keeps what it found. */
    ImageFileCheck& getImageCheck() noexcept { return imageCheck; }

private:
    void setDirty (bool);
    void doNew();
    /** Loads the folder's session; when it cannot, says why in words and changes nothing. */
    juce::Result doLoad (const juce::File& folder);
    void doSave (const juce::File& folder, Completion);
    /** Writes the document into the folder: its media copied into "audio", then
        "session.json" replaced whole. The reason in words when it fails, and then nothing this
        save made is left: no folder it created, no copy it made. */
    juce::Result writeSession (const juce::File& folder);
    /** What a save has made so far: folders it created, outermost first, and copies. */
    struct MadeBySave
    {
        juce::Array<juce::File> folders, files;
    };
    juce::Result writeSessionInto (const juce::File& folder, MadeBySave&);
    void removeMade (const MadeBySave&);
    void openFolder (const juce::File& folder, Completion);
    /** The "Missing Files" notice of an opened document: the files that cannot be found or
        read, among them background images whose data proves damaged when decoded, which is
        found out off the message thread, then the plug-ins that cannot be created; the notice
        comes once that is done, unless another document has been put in place by then. */
    void tellUnreadableFiles();
    void replaceDocument (const juce::ValueTree& newRoot, const juce::File& folder);
    /** Removes what saves into the folder that were killed part way left behind. */
    static void removeLeftoverTemporaryFiles (const juce::File& folder);

    struct BundleFiles;
    /** The file of the session's "audio" folder that holds the source's content: one already
        there with the same bytes, whatever its name (the source's own name first), or else a new
        copy under the first free one of the source's name, then kick_1.wav, kick_2.wav ... */
    juce::Result copyFileIntoBundle (const juce::File& source, BundleFiles& bundle, juce::File& copy, MadeBySave&);
    /** A digest of the file's content (SHA-256), empty when it cannot be read whole. */
    juce::String contentDigest (const juce::File&);
    static bool isMediaFile (const juce::File&);

    juce::PropertiesFile* getSettings() const;
    /** The folder the dialogs start in: the one that holds the last session folder, never a
        session folder or a folder inside one. */
    juce::File getLastSessionDirectory() const;
    /** "Untitled.quendo" in the folder, or else the first of "Untitled 2.quendo", "Untitled
        3.quendo" ... that names nothing there yet. */
    static juce::File firstFreeSessionName (const juce::File& folder);
    /** Whether the folder is a session: it holds "session.json", whatever its name. */
    static bool isSessionFolder (const juce::File& folder);
    /** The outermost session folder that is the folder or holds it, symbolic links resolved
        (the folder need not exist yet); empty when there is none. Save As refuses a place
        inside one, and the dialogs never start inside one. */
    static juce::File enclosingSession (const juce::File& folder);
    void setLastSessionDirectory (const juce::File& sessionFolder);

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { changed(); }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { changed(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { changed(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { changed(); }
    void valueTreeParentChanged (juce::ValueTree&) override {}
    void changed();
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    /** The document as last saved, loaded or made new: an undo that comes back to it leaves no
        unsaved changes. */
    void rememberSavedDocument();

    Composition& composition;
    AudioEngine& audioEngine;
    juce::File currentSession;
    bool dirty = false;
    juce::ValueTree savedDocument; // a copy, compared when the history moves
    bool trackChanges = true;
    bool promptShowing = false;
    juce::ListenerList<Listener> listeners;
    Dialogs dialogs;
    /** The file dialogs; the one in progress goes with the last copy of this (see ChooseFile). */
    ChooseFile fileChooser;
    juce::PropertiesFile* settings = nullptr;
    AtomicFileWriter writer;

    /** Digests of the files compared by content, with each file's stamp when it was read:
        while the stamp holds, a later save does not read the file again. */
    struct KnownDigest
    {
        RegularFile::Stamp stamp {};
        juce::String digest;
    };
    std::map<juce::String, KnownDigest> knownDigests; // by full path

    // Answers that arrive after the manager is gone are dropped.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    ImageFileCheck imageCheck;
    juce::uint32 documentsPlaced = 0; // a check's notice is for the document of its open only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SessionManager)
};
