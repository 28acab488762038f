#include <gtest/gtest.h>

#include "model/AtomicFileWriter.h"

#include <algorithm>
#include <cerrno>

namespace
{
/** Writes as a slow pipe or a signal-interrupted disk does: a few bytes at a time, and now and
    then not at all with EINTR. */
struct StutteringCalls : AtomicFileWriter::SystemCalls
{
    int calls = 0;

    ssize_t write (int fd, const void* data, size_t size) override
    {
        if (++calls % 3 == 0)
        {
            errno = EINTR;
            return -1;
        }
        return SystemCalls::write (fd, data, std::min<size_t> (size, 7));
    }
};
} // namespace

TEST (AtomicFileWriter, ShortAndInterruptedWritesStillWriteEverything)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("session.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    auto source = folder.getChildFile ("source.bin");
    juce::MemoryBlock bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.append (&i, 1);
    ASSERT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));

    StutteringCalls calls;
    const AtomicFileWriter writer (calls);
    const auto text = juce::String::repeatedString ("{\"name\": \"stutter\"}", 300);
    ASSERT_TRUE (writer.writeText (target, text).wasOk());
    EXPECT_EQ (target.loadFileAsString(), text);

    const auto copy = folder.getChildFile ("copy.bin");
    ASSERT_TRUE (writer.copy (source, copy).wasOk());
    EXPECT_TRUE (copy.hasIdenticalContentTo (source));

    // Only the three files: no temporary one stays behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*"), 3);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

namespace
{
/** Cleans the folder of leftovers in the middle of each write, as a save of another instance of
    the program might. */
struct CleanedMidWrite : AtomicFileWriter::SystemCalls
{
    juce::File folder;
    int removed = 0, writes = 0;

    ssize_t write (int fd, const void* data, size_t size) override
    {
        ++writes;
        removed += AtomicFileWriter::removeLeftovers (folder);
        return SystemCalls::write (fd, data, size);
    }
};
} // namespace

TEST (AtomicFileWriter, AWriteInProgressIsNoLeftover)
{
    juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("session.json");
    const auto leftover = folder.getChildFile (AtomicFileWriter::temporaryName ("session.json", 0xabcdef));
    ASSERT_TRUE (leftover.replaceWithText ("from a write that was killed"));

    CleanedMidWrite calls;
    calls.folder = folder;
    const AtomicFileWriter writer (calls);
    ASSERT_TRUE (writer.writeText (target, "{\"_type\": \"composition\"}").wasOk());
    EXPECT_GT (calls.writes, 0);
    EXPECT_EQ (calls.removed, 1); // the leftover, not the file being written
    EXPECT_FALSE (leftover.exists());
    EXPECT_EQ (target.loadFileAsString(), "{\"_type\": \"composition\"}");
}
