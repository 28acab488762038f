#include "model/FileKind.h"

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
    if (! isRegularFile (file) || file.getSize() > maxBytes)
        return {};

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return {};

    // The file may have grown since it was measured: read no more than the limit allows.
    juce::MemoryBlock data;
    if (stream.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1) > (size_t) maxBytes)
        return {};

    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}
