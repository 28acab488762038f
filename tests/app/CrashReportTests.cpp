/*
 * Checks that a process dying of a fatal signal leaves a report naming the plug-in it was inside,
 * and still dies of that same signal. The first test forks a child for each death: the child
 * installs the handler, enters a marker scope and raises the signal, then the parent reads the
 * report file back. The second test checks the marker alone, which is kept per thread and nests.
 */
#include <gtest/gtest.h>

#include "app/CrashReport.h"
#include "audio/RenderMarker.h"

#include <csignal>

namespace
{
/** Dies of `signal` with the report handler installed, inside the plug-in `label` names when
    one is given. */
[[noreturn]] void dieOf (int signal, const juce::File& report, const RenderMarker::Label* label)
{
    CrashReport::install (report);
    const RenderMarker::Scope inside (label);
    std::raise (signal);
    // Reached only if the raise returns; the child then dies of SIGABRT, so a test expecting
    // another signal fails.
    std::abort();
}
} // namespace

TEST (CrashReportDeathTest, AFatalSignalInsideAPluginLeavesItsNameAndEndsTheProcessAsItWould)
{
    // Forked without exec: the child writes where this test reads.
    GTEST_FLAG_SET (death_test_style, "fast");
    juce::TemporaryFile temp;
    const auto report = temp.getFile();

    juce::ValueTree object ("spaceObject"), fx ("fxChain"), effect ("effect");
    object.setProperty ("uuid", "object-uuid", nullptr).setProperty ("name", "Drums", nullptr);
    effect.setProperty ("fxSlotUuid", "slot-uuid", nullptr).setProperty ("pluginName", "Faulty\nPlug-in", nullptr);
    // The label is described from the effect alone, so its owner's uuid and name can only be found
    // through these parents.
    fx.appendChild (effect, nullptr);
    object.appendChild (fx, nullptr);
    RenderMarker::Label label;
    RenderMarker::describe (label, effect, "fallback");

    for (const int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
    {
        SCOPED_TRACE (signal);
        // Without this, a child that wrote nothing could pass on the report of the signal before
        // it.
        report.deleteFile();
        EXPECT_EXIT (dieOf (signal, report, &label), ::testing::KilledBySignal (signal), "");

        const auto read = CrashReport::read (report);
        EXPECT_TRUE (read.exists);
        EXPECT_EQ (read.signal, signal);
        EXPECT_EQ (read.slotUuid, "slot-uuid");
        EXPECT_EQ (read.ownerUuid, "object-uuid");
        EXPECT_EQ (read.pluginName, "Faulty Plug-in") << "a line break cannot split a line of the report";
        EXPECT_EQ (read.ownerName, "Drums");
    }

    // Outside every plug-in call: the signal, and no plug-in to blame.
    report.deleteFile();
    EXPECT_EXIT (dieOf (SIGSEGV, report, nullptr), ::testing::KilledBySignal (SIGSEGV), "");
    const auto read = CrashReport::read (report);
    EXPECT_TRUE (read.exists);
    EXPECT_EQ (read.signal, SIGSEGV);
    EXPECT_FALSE (read.namesPlugin());

    EXPECT_FALSE (CrashReport::read (temp.getFile().getSiblingFile ("none")).exists);
}

TEST (CrashReport, TheRenderMarksOnlyTheThreadInsideAPlugin)
{
    RenderMarker::Label outer, inner;
    EXPECT_EQ (RenderMarker::inside(), nullptr);
    {
        const RenderMarker::Scope a (&outer);
        EXPECT_EQ (RenderMarker::inside(), &outer);
        // Starts as a non-null value, so the null seen after the join must have come from the
        // other thread.
        const RenderMarker::Label* seenElsewhere = &inner;
        std::thread other ([&] { seenElsewhere = RenderMarker::inside(); });
        other.join();
        EXPECT_EQ (seenElsewhere, nullptr);
        {
            const RenderMarker::Scope b (&inner);
            EXPECT_EQ (RenderMarker::inside(), &inner);
        }
        // Leaving the inner scope brings back the outer label rather than clearing the mark.
        EXPECT_EQ (RenderMarker::inside(), &outer);
    }
    EXPECT_EQ (RenderMarker::inside(), nullptr);
}
