#pragma once

#include <juce_core/juce_core.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

/** Sets the access and modification times of the file itself (of a link, not what it names) to
    the given number of minutes ago. */
inline bool setFileAge (const juce::File& file, int minutesAgo)
{
    const auto when = ::time (nullptr) - (time_t) minutesAgo * 60;
    const struct timespec times[2] { { when, 0 }, { when, 0 } };
    return ::utimensat (AT_FDCWD, file.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
