/*
 * Turns figures about a take's disk into text for the user. While a take records, look compares
 * each state with what earlier looks remembered and returns just the news, so it needs the states
 * in order and one object per take at a time. describeLostAudio keeps no state: it groups the
 * finished take's losses by place, then lists dropped and refused ones separately. Both word
 * frames through time and duration.
 */
#include "audio/TakeNotices.h"

#include <algorithm>

namespace
{
// A rate of 0, as in a default TakeDiskState, counts as 48000 and keeps the divisions below
// finite.
double rateOf (double sampleRate) { return sampleRate > 0.0 ? sampleRate : 48000.0; }
} // namespace

juce::String TakeNotices::time (juce::int64 frame, double sampleRate)
{
    // Rounded once, before the split, so the carry reaches the minutes: frame 2879990 at 48000 is
    // 59999.79 ms, becomes 60000 and reads "1:00.000".
    const auto ms = juce::roundToInt ((double) frame / rateOf (sampleRate) * 1000.0);
    return juce::String (ms / 60000) + ":" + juce::String ((ms / 1000) % 60).paddedLeft ('0', 2) + "." + juce::String (ms % 1000).paddedLeft ('0', 3);
}

juce::String TakeNotices::duration (juce::int64 frames, double sampleRate)
{
    const auto seconds = (double) frames / rateOf (sampleRate);
    // At least 1 ms, or a loss of 10 frames at 48000 would read "0 ms".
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
        // Stays set until framesOnDisk changes, so one stall is told once. The unsigned
        // subtraction above holds even when the millisecond counter wraps.
        stalled = true;
        told.add ("The disk is not taking the recording: " + duration (state.framesHeld, state.sampleRate)
                  + " are held in memory.");
    }

    // Lost: told as it begins, and again when it begins anew after a look that lost nothing.
    if (state.framesLost > lost)
    {
        // Totals of 0, 480, 960, 960, 1440 over five looks tell at 480 and again at 1440, each
        // time with the total so far.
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
            // Remembered by name, since a refused file may still be listed at the next look.
            refusedTold.add (file);
            told.add ("The disk refused to write the recording (it may be full): \"" + file + "\" holds no audio from "
                      + time (frame, state.sampleRate) + " on.");
        }

    return told.joinIntoString ("\n\n");
}

juce::String TakeNotices::describeLostAudio (const std::vector<TakeLostAudio>& lostAudio, double sampleRate)
{
    if (lostAudio.empty())
        return {};

    // These bind the sample rate and hide the static functions of the same names, hence the
    // qualified calls inside.
    const auto time = [sampleRate] (juce::int64 frame) { return TakeNotices::time (frame, sampleRate); };
    const auto duration = [sampleRate] (juce::int64 frames) { return TakeNotices::duration (frames, sampleRate); };

    // The files of a multitrack take mostly lose the same places: each place once, with its files.
    struct Place
    {
        juce::int64 start, length;
        bool notWritten;
        juce::StringArray files;
    };
    std::vector<Place> places;
    for (const auto& loss : lostAudio)
    {
        // Just exact matches merge; ranges that merely overlap stay separate places.
        auto same = std::find_if (places.begin(), places.end(), [&loss] (const Place& p) {
            return p.start == loss.start && p.length == loss.length && p.notWritten == loss.notWritten;
        });
        if (same == places.end())
            places.push_back ({ loss.start, loss.length, loss.notWritten, { loss.fileName } });
        else
            same->files.add (loss.fileName);
    }
    // Stable, so places with the same start keep the order in which they were first met.
    std::stable_sort (places.begin(), places.end(), [] (const Place& a, const Place& b) { return a.start < b.start; });

    constexpr int placesShown = 10, filesShown = 3;
    const auto list = [&] (bool notWritten) {
        juce::String lines;
        int shown = 0, more = 0;
        for (const auto& place : places)
        {
            if (place.notWritten != notWritten)
                continue;
            // Counted after the filter by kind, so each of the two lists has its own ten places.
            if (shown == placesShown)
            {
                ++more;
                continue;
            }
            auto files = place.files.joinIntoString (", ", 0, filesShown);
            // A single file over the limit is named: 4 files show all four, 5 show three "and 2
            // more files".
            if (const auto others = place.files.size() - filesShown; others == 1)
                files << ", " << place.files[filesShown];
            else if (others > 1)
                files << " and " << others << " more files";
            lines << "\n"
                  << time (place.start) << " to " << time (place.start + place.length) << " (" << duration (place.length)
                  << "): " << files;
            ++shown;
        }
        if (more > 0)
            lines << "\n... and " << more << " more places";
        return lines;
    };

    juce::String text;
    if (const auto dropped = list (false); dropped.isNotEmpty())
        text << "The disk fell behind for longer than memory could hold the recording, so part of this take was lost. "
                "Silence stands in its place, so the files keep their length and stay aligned:\n"
             << dropped;
    if (const auto refused = list (true); refused.isNotEmpty())
        text << (text.isEmpty() ? "" : "\n\n") << "The disk refused to write part of this take (it may be full):\n"
             << refused;
    return text;
}
