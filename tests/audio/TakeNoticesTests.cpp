/*
 * Plays a scripted run of disk states to one notice object and compares the text it returns at
 * each look. The object remembers earlier looks, so the rows form one story and cannot be
 * reordered.
 */
#include <gtest/gtest.h>

#include "audio/TakeNotices.h"

TEST (TakeNotices, EachChangeOfTheDiskIsToldOnceAsItHappens)
{
    struct Look
    {
        juce::uint32 atMs;
        // Frame counts at 48000 a second. The lost count is a running total for the take, not the
        // loss since the last look.
        juce::int64 onDisk, held, lost;
        std::vector<std::pair<juce::String, juce::int64>> refused;
        juce::String told;
    };
    // The stall is timed from the last growth on disk, at 1000 ms, so 2900 is too early and 3000
    // is due. A loss is told again only after the disk has recovered, and gives the total: 49000
    // frames make 1.0 s. Refusals are told once per file: frame 154080 is 3.210 s, and the last
    // row names only the newcomer.
    const std::vector<Look> looks {
        { 0, 0, 4800, 0, {}, "" },
        { 1000, 9600, 4800, 0, {}, "" },  // the disk takes the take
        { 2900, 9600, 48000, 0, {}, "" }, // nothing for less than two seconds
        { 3000, 9600, 72000, 0, {}, "The disk is not taking the recording: 1.5 s are held in memory." },
        { 6000, 9600, 96000, 0, {}, "" }, // told once
        { 6250, 9600, 96000, 24000, {}, "The disk fell behind for longer than memory could hold the recording: 500 ms of it "
                                        "have been lost so far, and silence stands in their place." },
        { 6500, 9600, 96000, 48000, {}, "" }, // still losing
        { 6750, 19200, 9600, 48000, {}, "The disk is taking the recording again." },
        { 7000, 28800, 9600, 48000, {}, "" },
        { 7250, 38400, 9600, 49000, { { "Mix.wav", 154080 } }, "The disk fell behind for longer than memory could hold the recording: "
                                                               "1.0 s of it have been lost so far, and silence stands in their place.\n\n"
                                                               "The disk refused to write the recording (it may be full): \"Mix.wav\" "
                                                               "holds no audio from 0:03.210 on." },
        { 7500, 48000, 9600, 49000, { { "Mix.wav", 154080 } }, "" },
        { 7750, 48000, 9600, 49000, { { "Kick.wav", 48 }, { "Mix.wav", 154080 } }, "The disk refused to write the recording (it may be full): \"Kick.wav\" holds no audio from 0:00.001 on." },
    };

    TakeNotices notices;
    for (const auto& look : looks)
    {
        TakeDiskState state;
        state.recording = true;
        state.sampleRate = 48000.0;
        state.framesOnDisk = look.onDisk;
        state.framesHeld = look.held;
        state.framesLost = look.lost;
        state.refused = look.refused;
        // The clock starts at 100000, so only differences between times may matter.
        EXPECT_EQ (notices.look (state, 100000 + look.atMs), look.told) << "at " << look.atMs << " ms";
    }

    // A new take starts afresh.
    EXPECT_EQ (notices.look ({}, 200000), "");
    TakeDiskState next;
    next.recording = true;
    next.framesHeld = 4800;
    EXPECT_EQ (notices.look (next, 200000), "");
    // The stall is told again although the earlier take already reported one. The rate was left at
    // its default, and 4800 frames read as 100 ms at 48000.
    EXPECT_EQ (notices.look (next, 203000), "The disk is not taking the recording: 100 ms are held in memory.");
}
