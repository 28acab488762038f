/*
 * Asks the file system what a path names through stat, which follows links, and loads text through
 * RegularFile under a size limit.
 */
#include "model/FileKind.h"

#include "model/RegularFile.h"

#include <sys/stat.h>

bool FileKind::isRegularFile (const juce::File& file)
{
    // clang-format off
    struct stat info {};
    // clang-format on
    return file.getFullPathName().isNotEmpty()
           && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}

juce::String FileKind::loadTextWithin (const juce::File& file, juce::int64 maxBytes)
{
    juce::MemoryBlock data;
    // A failed read gives the same empty text as an empty file.
    if (! RegularFile (file).readWhole (data, maxBytes))
        return {};

    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}
