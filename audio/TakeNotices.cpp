#include "audio/TakeNotices.h"

namespace
{
double rateOf (double sampleRate) { return sampleRate > 0.0 ? sampleRate : 48000.0; }
} // namespace

juce::String TakeNotices::time (juce::int64 frame, double sampleRate)
{
    const auto ms = juce::roundToInt ((double) frame / rateOf (sampleRate) * 1000.0);
    return juce::String (ms / 60000) + ":" + juce::String ((ms / 1000) % 60).paddedLeft ('0', 2) + "." + juce::String (ms % 1000).paddedLeft ('0', 3);
}

juce::String TakeNotices::duration (juce::int64 frames, double sampleRate)
{
    const auto seconds = (double) frames / rateOf (sampleRate);
    return seconds < 1.0 ? juce::String (juce::jmax (1, juce::roundToInt (seconds * 1000.0))) + " ms" : juce::String (seconds, 1) + " s";
}

juce::String TakeNotices::look (const TakeDiskState& state, juce::uint32 nowMs)
{
    if (! state.recording)
    {
        *this = {};
        return {};
    }

    juce::StringArray told;

    // Stalled: the take waits in memory and the disk has taken nothing of it for a while.
    if (state.framesOnDisk != onDisk)
    {
        if (stalled)
            told.add ("The disk is taking the recording again.");
        stalled = false;
        onDisk = state.framesOnDisk;
        progressAt = nowMs;
    }
    else if (! stalled && state.framesHeld > 0 && nowMs - progressAt >= noProgressMs)
    {
        stalled = true;
        told.add ("The disk is not taking the recording: " + duration (state.framesHeld, state.sampleRate)
                  + " are held in memory.");
    }

    // Lost: told as it begins, and again when it begins anew after a look that lost nothing.
    if (state.framesLost > lost)
    {
        if (! losing)
            told.add ("The disk fell behind for longer than memory could hold the recording: "
                      + duration (state.framesLost, state.sampleRate)
                      + " of it have been lost so far, and silence stands in their place.");
        losing = true;
    }
    else
    {
        losing = false;
    }
    lost = state.framesLost;

    for (const auto& [file, frame] : state.refused)
        if (! refusedTold.contains (file))
        {
            refusedTold.add (file);
            told.add ("The disk refused to write the recording (it may be full): \"" + file + "\" holds no audio from "
                      + time (frame, state.sampleRate) + " on.");
        }

    return told.joinIntoString ("\n\n");
}
