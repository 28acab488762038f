/*
 * Turns a fatal signal into a small text file of "key value" lines and parses that file back.
 * install stores the path and registers onFatalSignal, which has the report built in a stack
 * buffer, written with raw system calls, and then raises the signal again. writeNow reaches the
 * same writeReport without a signal. The keys written there and those compared in read must change
 * together.
 */
#include "app/CrashReport.h"

#include "audio/RenderMarker.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr std::array fatalSignals { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };

// Prepared on the message thread: a handler may not build a path.
char reportPath[4096] {};

/** Appends to a fixed buffer without allocating; what does not fit is cut. */
struct Line
{
    char text[1024];
    // Counts the valid bytes in text, which is neither initialised nor zero-terminated, so the
    // writer must pass this length.
    size_t used = 0;

    void add (const char* s) noexcept
    {
        while (*s != 0 && used < sizeof (text))
            text[used++] = *s++;
    }

    void add (int n) noexcept
    {
        char digits[16];
        int count = 0;
        auto value = (unsigned) (n < 0 ? -n : n);
        // Digits come out lowest first and are copied back in reverse: -42 stores '2' then '4' and
        // appends "-42". A do loop gives 0 its one digit.
        do
        {
            digits[count++] = (char) ('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < 15);
        if (n < 0)
            add ("-");
        while (count > 0 && used < sizeof (text))
            text[used++] = digits[--count];
    }
};

void writeReport (const char* path, int signal) noexcept
{
    Line report;
    report.add ("signal ");
    report.add (signal);
    report.add ("\n");
    // Outside a marker only the signal line is written; read then leaves slotUuid empty and
    // namesPlugin() is false.
    if (const auto* label = RenderMarker::inside())
    {
        report.add ("slot ");
        report.add (label->slotUuid);
        report.add ("\nowner ");
        report.add (label->ownerUuid);
        report.add ("\nplugin ");
        report.add (label->pluginName);
        report.add ("\nownerName ");
        report.add (label->ownerName);
        report.add ("\n");
    }

    const int fd = ::open (path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // write may take fewer bytes than asked, so the rest is sent from where it stopped.
    for (size_t written = 0; written < report.used;)
    {
        const auto n = ::write (fd, report.text + written, report.used - written);
        if (n <= 0)
            break;
        written += (size_t) n;
    }
    ::close (fd);
}

void onFatalSignal (int signal)
{
    const int savedErrno = errno;
    writeReport (reportPath, signal);
    errno = savedErrno;

    // The handler was reset on entry (SA_RESETHAND): the signal, raised again, ends the process
    // as it would have, once this returns (a fault) or at once (a raised one).
    ::raise (signal);
}
} // namespace

void CrashReport::install (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    // The terminating zero needs a byte too: a path of 4095 bytes fits, one of 4096 returns before
    // any handler is touched.
    if (path.size() >= sizeof (reportPath))
        return;
    std::memcpy (reportPath, path.c_str(), path.size() + 1);

    // clang-format off
    struct sigaction action {};
    // clang-format on
    action.sa_handler = onFatalSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const auto signal : fatalSignals)
        ::sigaction (signal, &action, nullptr);
}

void CrashReport::uninstall()
{
    for (const auto signal : fatalSignals)
        ::signal (signal, SIG_DFL);
}

void CrashReport::writeNow (const juce::File& file, int signal)
{
    writeReport (file.getFullPathName().toRawUTF8(), signal);
}

CrashReport::Report CrashReport::read (const juce::File& file)
{
    Report report;
    if (! file.existsAsFile() || file.getSize() > 64 * 1024)
        return report;

    // Set before parsing, so an empty file still counts as a report, with signal 0.
    report.exists = true;
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    for (const auto& line : lines)
    {
        // Splits at the first space only: "plugin Big Reverb" gives "plugin" and "Big Reverb".
        // Unknown keys are skipped.
        const auto key = line.upToFirstOccurrenceOf (" ", false, false);
        const auto value = line.fromFirstOccurrenceOf (" ", false, false);
        if (key == "signal")
            report.signal = value.getIntValue();
        else if (key == "slot")
            report.slotUuid = value;
        else if (key == "owner")
            report.ownerUuid = value;
        else if (key == "plugin")
            report.pluginName = value;
        else if (key == "ownerName")
            report.ownerName = value;
    }
    return report;
}
