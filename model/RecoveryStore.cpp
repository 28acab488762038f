/*
 * Keeps the unsaved document, its session folder and the time of its last change together in one
 * JSON object, beside a mark file for the run in progress. writeCopy and readCopy are the two ends
 * of that format and share its keys and the tree conversion of ProjectSerializer. At a start,
 * wasRunning must be asked before markRunning, or it finds the mark of the current run.
 */
#include "model/RecoveryStore.h"

#include "model/JsonReader.h"
#include "model/ProjectSerializer.h"
#include "model/RegularFile.h"
#include "model/SessionManager.h"

namespace
{
const juce::Identifier documentKey { "document" }, sessionKey { "session" }, lastChangeKey { "lastChange" };

juce::String stamp()
{
    return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H-%M-%S");
}
} // namespace

RecoveryStore::RecoveryStore (const juce::File& f, AtomicFileWriter w) : folder (f), writer (w) {}

juce::Result RecoveryStore::writeCopy (const Copy& copy) const
{
    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    auto* wrapper = new juce::DynamicObject();
    // No session is stored as empty text, which is not an absolute path, so readCopy gives back no
    // folder.
    wrapper->setProperty (sessionKey, copy.session == juce::File() ? juce::String() : copy.session.getFullPathName());
    wrapper->setProperty (lastChangeKey, copy.lastChange.toMilliseconds());
    wrapper->setProperty (documentKey, ProjectSerializer::valueTreeToVar (copy.document));
    return writer.writeText (getCopyFile(), ProjectSerializer::formatJSON (juce::var (wrapper)));
}

RecoveryStore::ReadCopy RecoveryStore::readCopy() const
{
    ReadCopy result;
    const auto file = getCopyFile();
    if (! file.exists())
        return result;

    // From here the result counts as unreadable until every check has passed; fail only adds the
    // reason.
    result.found = Found::unreadable;
    const auto fail = [&result] (const juce::String& why) {
        result.problem = why;
        return result;
    };

    const RegularFile opened (file);
    if (! opened.isOpen())
        return fail ("it cannot be read: " + opened.getError() + ".");
    // Asked before readWhole, which refuses the same sizes but would have them reported as a
    // failed read. The limit also keeps the size within the int used below.
    if (opened.getSize() > ProjectSerializer::maxFileBytes)
        return fail ("it is larger than " + juce::String (ProjectSerializer::maxFileBytes >> 20) + " MiB.");

    juce::MemoryBlock data;
    if (! opened.readWhole (data, ProjectSerializer::maxFileBytes))
        return fail ("reading it failed part way.");

    JsonReader::Error error;
    // The wrapper puts the document one level deeper than a session file does, so 200 levels there
    // need 201 here.
    const auto parsed = JsonReader::parse (juce::String::createStringFromData (data.getData(), (int) data.getSize()),
                                           ProjectSerializer::maxNestingDepth + 1, &error);
    if (error.kind != JsonReader::Error::Kind::none)
        return fail ("it is not valid JSON (line " + juce::String (error.line) + ", column " + juce::String (error.column) + ").");

    const auto document = ProjectSerializer::varToValueTree (parsed[documentKey]);
    // Text that is valid JSON but not an object gives a void document above and is refused here.
    if (! parsed.isObject() || ! SessionManager::isComposition (document))
        return fail ("it holds no session of Tolvo.");

    const auto session = parsed[sessionKey].toString();
    result.found = Found::readable;
    result.copy.document = document;
    result.copy.session = juce::File::isAbsolutePath (session) ? juce::File (session) : juce::File();
    result.copy.lastChange = juce::Time ((juce::int64) parsed[lastChangeKey]);
    return result;
}

bool RecoveryStore::removeCopy() const
{
    const auto file = getCopyFile();
    return ! file.exists() || file.deleteFile();
}

juce::File RecoveryStore::keepCopyAside (bool unreadable) const
{
    const auto file = getCopyFile();
    if (! file.exists())
        return {};

    // moveFileTo replaces a file that already has the target name, so a second copy set aside
    // within the same second needs a free name.
    const auto aside = folder.getChildFile ((unreadable ? "Unreadable recovery " : "Recovery ") + stamp() + ".json").getNonexistentSibling();
    return file.moveFileTo (aside) ? aside : juce::File();
}

// The folder may not exist before the first copy is written. The time is content only: wasRunning
// asks whether the file exists.
bool RecoveryStore::markRunning() const
{
    return folder.createDirectory().wasOk() && folder.getChildFile (runningFileName).replaceWithText (juce::String (juce::Time::currentTimeMillis()));
}

void RecoveryStore::markEnded() const
{
    folder.getChildFile (runningFileName).deleteFile();
}
