#pragma once

#include <juce_core/juce_core.h>

/** What a fatal signal leaves for the next start: a small file naming the signal and, when the
    thread that received it was inside a hosted plug-in (RenderMarker), that plug-in's slot. */
namespace CrashReport
{
/** Installs the handler of SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: it writes the report to
    `file` with async-signal-safe calls only, then lets the signal end the process as it would
    have. The path is kept from now on; installing again replaces it. Message thread, at start. */
void install (const juce::File& file);

/** Gives the signals their default action back (tests). */
void uninstall();

/** A report as read at the next start. */
struct Report
{
    bool exists = false;
    int signal = 0;
    juce::String slotUuid, ownerUuid, pluginName, ownerName;

    bool namesPlugin() const { return slotUuid.isNotEmpty(); }
};

Report read (const juce::File& file);

/** Writes the report of `signal` to the file as the handler does (tests). */
void writeNow (const juce::File& file, int signal);
} // namespace CrashReport
